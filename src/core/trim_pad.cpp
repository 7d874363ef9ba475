/*
 * Trims a cut to its content and pads or centres it. The background is either transparency or a
 * colour estimated from the cut's border. trim_and_pad checks the settings and runs detection on
 * an RGBA8888 copy, while an RGBA64 cut keeps its own depth for output. It can clear the
 * background that touches the edge, crops to the content box, and when asked places the piece on a
 * padded or fixed canvas filled with the background. ContentRows supplies content one row at a
 * time to both the box search and the edge fill.
 */
#include "trim_pad.h"

#include "background_estimate.h"
#include "errors.h"
#include "image_size.h"
#include "option_text.h"
#include "region_detect.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QStringList SWITCH_NAMES = {QStringLiteral("on"), QStringLiteral("off")};
const QStringList BACKGROUND_NAMES = {QStringLiteral("keep"), QStringLiteral("transparent")};

struct CutBackground
{
    bool transparent = true;
    BackgroundEstimate estimate;
};

// The cut counts as transparent when at least half the sampled border pixels are transparent: 40
// of 80 is enough, 39 is not. Only an opaque border gets a colour estimate.
CutBackground background_of(const QImage& rgba, const TrimSettings& settings)
{
    CutBackground background;
    const BorderSample border = sample_border(rgba, settings.alpha_threshold);
    background.transparent = border.transparent * 2 >= border.pixels;
    if (!background.transparent)
        background.estimate = estimate_background(rgba, border.colour);
    return background;
}

// Content, row by row: 1 where a pixel is content.
class ContentRows
{
public:
    // Holds references to the image, the background and the settings, so all three must outlive
    // it.
    ContentRows(const QImage& rgba, const CutBackground& background, const TrimSettings& settings)
        : rgba_(rgba)
        , background_(background)
        , settings_(settings)
        , rows_(background.estimate, rgba.width())
        , colour_(size_t(rgba.width()) * 4)
    {
    }

    void row(int y, std::vector<uchar>& out)
    {
        const int w = rgba_.width();
        const uchar* p = rgba_.constScanLine(y);
        out.resize(size_t(w));
        // On a transparent background only alpha decides: a pixel is content when its alpha is
        // above the threshold.
        if (background_.transparent) {
            for (int x = 0; x < w; ++x)
                out[size_t(x)] = p[4 * x + 3] > settings_.alpha_threshold;
            return;
        }
        // rows_ fills colour_ with four bytes per pixel of row y, which are compared channel by
        // channel with the image row below.
        rows_.row(y, colour_.data());
        for (int x = 0; x < w; ++x) {
            const uchar* q = p + 4 * x;
            const uchar* b = colour_.data() + 4 * x;
            // The largest difference over the four channels decides. With tolerance 10, a pixel 11
            // away in green alone is content, as long as its alpha is above the threshold.
            const int d = std::max(std::max(std::abs(q[0] - b[0]), std::abs(q[1] - b[1])),
                                   std::max(std::abs(q[2] - b[2]), std::abs(q[3] - b[3])));
            out[size_t(x)] = q[3] > settings_.alpha_threshold && d > settings_.tolerance;
        }
    }

private:
    const QImage& rgba_;
    const CutBackground& background_;
    const TrimSettings& settings_;
    BackgroundRows rows_;
    std::vector<uchar> colour_;
};

QRect box_of_content(const QImage& rgba, const CutBackground& background, const TrimSettings& settings)
{
    ContentRows content(rgba, background, settings);
    std::vector<uchar> row;
    // left starts past the last column and top at -1, so an image with no content row gives an
    // empty QRect.
    int left = rgba.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < rgba.height(); ++y) {
        content.row(y, row);
        const auto first = std::find(row.begin(), row.end(), uchar(1));
        if (first == row.end())
            continue;
        const auto last = std::find(row.rbegin(), row.rend(), uchar(1));
        left = std::min(left, int(first - row.begin()));
        // rend minus the reverse iterator is one past the index found. In a row of 10 whose last
        // content pixel is index 7, rend - last is 8, which gives 7.
        right = std::max(right, int(row.rend() - last) - 1);
        if (top < 0)
            top = y;
        bottom = y;
    }
    // A QRect built from two points includes both, so right and bottom are the last content column
    // and row.
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The background joined to the edge, 4-connected, as one bit per pixel:
// a span fill, whose stack stays small for ordinary pictures.
std::vector<bool> edge_background(const QImage& rgba, const CutBackground& background, const TrimSettings& settings)
{
    const int w = rgba.width(), h = rgba.height();
    // A bit per pixel each, so that even the largest cut stays small.
    std::vector<bool> content(size_t(w) * size_t(h), false);
    {
        ContentRows rows(rgba, background, settings);
        std::vector<uchar> row;
        for (int y = 0; y < h; ++y) {
            rows.row(y, row);
            for (int x = 0; x < w; ++x)
                content[size_t(y) * size_t(w) + size_t(x)] = row[size_t(x)] != 0;
        }
    }
    // filled marks background reached from the edge; a pixel is open while it is neither content
    // nor filled.
    std::vector<bool> filled(size_t(w) * size_t(h), false);
    const auto open = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        return !content[i] && !filled[i];
    };
    std::vector<QPoint> stack;
    const auto seed = [&](int x, int y) {
        if (open(x, y))
            stack.push_back(QPoint(x, y));
    };
    // Every non-content pixel on the four edges becomes a seed; a corner pushed twice is harmless
    // because popped points are checked again.
    for (int x = 0; x < w; ++x) {
        seed(x, 0);
        seed(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        seed(0, y);
        seed(w - 1, y);
    }
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        const int y = p.y();
        // A point can be pushed more than once before it is filled, so stale entries are dropped
        // here.
        if (!open(p.x(), y))
            continue;
        // The run is extended left and right while pixels stay open, then filled in one pass.
        int left = p.x(), right = p.x();
        while (left > 0 && open(left - 1, y))
            --left;
        while (right + 1 < w && open(right + 1, y))
            ++right;
        for (int x = left; x <= right; ++x)
            filled[size_t(y) * size_t(w) + size_t(x)] = true;
        for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            for (int x = left; x <= right; ++x) {
                // One seed per open stretch of the next row.
                if (open(x, ny) && (x == left || !open(x - 1, ny)))
                    stack.push_back(QPoint(x, ny));
            }
        }
    }
    return filled;
}

QImage blank(int w, int h, QImage::Format format, const QColor& fill)
{
    // The size is checked against MAX_IMAGE_PIXELS before allocating, and a null QImage becomes an
    // AppError.
    if (qint64(w) * h > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("裁边结果尺寸过大 (%1)").arg(size_text(w, h)));
    QImage image(w, h, format);
    if (image.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(w, h)));
    image.fill(fill);
    return image;
}

void paste(QImage& onto, const QImage& piece, const QPoint& at)
{
    // Whole row bytes are copied, so piece and onto must share a pixel format, and piece must fit
    // inside onto at at; both callers build onto from piece's format.
    const size_t bytes = size_t(piece.width()) * size_t(piece.depth() / 8);
    const size_t offset = size_t(at.x()) * size_t(onto.depth() / 8);
    for (int y = 0; y < piece.height(); ++y)
        std::memcpy(onto.scanLine(at.y() + y) + offset, piece.constScanLine(y), bytes);
}

bool in_range(int value, int lo, int hi)
{
    return value >= lo && value <= hi;
}

} // namespace

bool TrimSettings::operator==(const TrimSettings& o) const
{
    return trim == o.trim && pad == o.pad && canvas == o.canvas && transparent_background == o.transparent_background
           && tolerance == o.tolerance && alpha_threshold == o.alpha_threshold;
}

QString trim_settings_problem(const TrimSettings& s)
{
    // The checks run in this order and the first failure is returned, so when both pad and canvas
    // are out of range, the pad is reported.
    if (!in_range(s.pad, 0, MAX_TRIM_LENGTH))
        return QStringLiteral("留边应为 0 到 %1 像素").arg(MAX_TRIM_LENGTH);
    if (s.canvas.isValid()
        && (!in_range(s.canvas.width(), 1, MAX_TRIM_LENGTH) || !in_range(s.canvas.height(), 1, MAX_TRIM_LENGTH)))
        return QStringLiteral("画布应为 1 到 %1 像素").arg(MAX_TRIM_LENGTH);
    // An invalid canvas means no canvas; only a valid canvas together with a pad above 0 is
    // refused.
    if (s.canvas.isValid() && s.pad > 0)
        return QStringLiteral("留边与画布只能选一个");
    if (!in_range(s.tolerance, 0, MAX_DETECT_LEVEL) || !in_range(s.alpha_threshold, 0, MAX_DETECT_LEVEL))
        return QStringLiteral("透明阈值和容差应为 0 到 %1").arg(MAX_DETECT_LEVEL);
    return QString();
}

QRect content_box(const QImage& cut, const TrimSettings& settings)
{
    if (cut.isNull())
        return QRect();
    const QImage rgba = cut.format() == QImage::Format_RGBA8888 ? cut : cut.convertToFormat(QImage::Format_RGBA8888);
    return box_of_content(rgba, background_of(rgba, settings), settings);
}

QImage trim_and_pad(const QImage& cut, const TrimSettings& settings)
{
    const QString problem = trim_settings_problem(settings);
    if (!problem.isEmpty())
        throw AppError(QStringLiteral("裁边参数无效：%1").arg(problem));
    if (cut.isNull())
        throw AppError(QStringLiteral("没有图片"));
    // An RGBA64 cut stays at 16 bits in work for the output, while detection runs on the 8-bit
    // rgba copy; any other format becomes RGBA8888, which then serves as both.
    const bool wide = cut.format() == QImage::Format_RGBA64;
    QImage work = wide || cut.format() == QImage::Format_RGBA8888 ? cut : cut.convertToFormat(QImage::Format_RGBA8888);
    const QImage rgba = wide ? work.convertToFormat(QImage::Format_RGBA8888) : work;
    if (work.isNull() || rgba.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(cut.width(), cut.height())));
    const CutBackground background = background_of(rgba, settings);

    // Clearing is needed only on an opaque background, since a transparent one is already clear.
    const bool clear = settings.transparent_background && !background.transparent;
    if (clear) {
        const std::vector<bool> filled = edge_background(rgba, background, settings);
        const int w = work.width();
        for (int y = 0; y < work.height(); ++y) {
            uchar* row = work.scanLine(y);
            for (int x = 0; x < w; ++x) {
                if (!filled[size_t(y) * size_t(w) + size_t(x)])
                    continue;
                // In RGBA64 each channel is a 16-bit word, so alpha is word 4x + 3 of the row.
                if (wide)
                    reinterpret_cast<quint16*>(row)[4 * x + 3] = 0;
                else
                    row[4 * x + 3] = 0;
            }
        }
    }

    QRect box = work.rect();
    if (settings.trim) {
        // The box comes from rgba, which keeps its original alpha. The cleared pixels were
        // background, not content, so the box is the same as it would be after clearing.
        box = box_of_content(rgba, background, settings);
        if (box.isEmpty())
            throw AppError(QStringLiteral("选区内没有内容，无法裁到内容"));
    }
    // Using the full rect avoids a copy when there is nothing to crop.
    const QImage piece = box == work.rect() ? work : work.copy(box);
    if (piece.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(box.width(), box.height())));

    const quint32 c = background.estimate.colour;
    // estimate.colour packs red in the top byte down to alpha in the lowest; a transparent or
    // cleared background is filled with transparent black.
    const QColor fill = background.transparent || clear
                            ? QColor(0, 0, 0, 0)
                            : QColor(int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
    if (settings.canvas.isValid()) {
        const QSize canvas = settings.canvas;
        if (piece.width() > canvas.width() || piece.height() > canvas.height())
            throw AppError(QStringLiteral("内容 (%1) 大于画布 (%2)")
                               .arg(size_text(piece.width(), piece.height()),
                                    size_text(canvas.width(), canvas.height())));
        QImage out = blank(canvas.width(), canvas.height(), piece.format(), fill);
        // The piece is centred with integer halves: a 45-pixel piece on a 100-pixel canvas starts
        // at 27, leaving 28 on the far side.
        paste(out, piece, QPoint((canvas.width() - piece.width()) / 2, (canvas.height() - piece.height()) / 2));
        return out;
    }
    if (settings.pad > 0) {
        // Sizes are computed in 64 bits, so the area test cannot overflow before it rejects the
        // result.
        const qint64 w = qint64(piece.width()) + 2 * qint64(settings.pad);
        const qint64 h = qint64(piece.height()) + 2 * qint64(settings.pad);
        if (w * h > MAX_IMAGE_PIXELS)
            throw AppError(QStringLiteral("裁边结果尺寸过大 (%1)").arg(size_text(w, h)));
        QImage out = blank(int(w), int(h), piece.format(), fill);
        paste(out, piece, QPoint(settings.pad, settings.pad));
        return out;
    }
    return piece;
}

TrimOption parse_trim_option(const QString& text)
{
    TrimOption out;
    // Blank or whitespace-only text keeps the default settings and gives no error.
    if (text.trimmed().isEmpty())
        return out;
    TrimSettings& s = out.settings;
    OptionReader reader(QStringLiteral("裁边参数"), text,
                        {QStringLiteral("trim"), QStringLiteral("pad"), QStringLiteral("canvas"),
                         QStringLiteral("background"), QStringLiteral("tolerance"), QStringLiteral("threshold")});
    // trim is on unless the text says off, and the background is kept unless it says transparent;
    // values not given keep the TrimSettings defaults.
    s.trim = reader.word(QStringLiteral("trim"), SWITCH_NAMES, SWITCH_NAMES.at(0)) == SWITCH_NAMES.at(0);
    s.pad = reader.whole(QStringLiteral("pad"), 0, MAX_TRIM_LENGTH, s.pad);
    s.canvas = reader.pair(QStringLiteral("canvas"), 1, MAX_TRIM_LENGTH, s.canvas);
    s.transparent_background =
        reader.word(QStringLiteral("background"), BACKGROUND_NAMES, BACKGROUND_NAMES.at(0)) == BACKGROUND_NAMES.at(1);
    s.tolerance = reader.whole(QStringLiteral("tolerance"), 0, MAX_DETECT_LEVEL, s.tolerance);
    s.alpha_threshold = reader.whole(QStringLiteral("threshold"), 0, MAX_DETECT_LEVEL, s.alpha_threshold);
    // The pad and canvas clash is checked only when every value was read without error.
    if (reader.ok() && reader.has(QStringLiteral("pad")) && reader.has(QStringLiteral("canvas")))
        reader.fail(QStringLiteral("pad 与 canvas 只能给出一个"));
    out.error = reader.error();
    return out;
}

QString format_trim_option(const TrimSettings& s)
{
    // A valid canvas is written in place of pad, for example
    // trim=on,canvas=800x600,background=keep followed by tolerance and threshold, which
    // parse_trim_option reads back.
    const QString size = !s.canvas.isValid()
                             ? QStringLiteral("pad=%1").arg(s.pad)
                             : QStringLiteral("canvas=%1x%2").arg(s.canvas.width()).arg(s.canvas.height());
    return QStringLiteral("trim=%1,%2,background=%3,tolerance=%4,threshold=%5")
        .arg(s.trim ? SWITCH_NAMES.at(0) : SWITCH_NAMES.at(1), size,
             BACKGROUND_NAMES.at(s.transparent_background ? 1 : 0))
        .arg(s.tolerance)
        .arg(s.alpha_threshold);
}
