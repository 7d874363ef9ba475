// Draws the program's pictures: into the folder given as the first argument,
// nine tool bar icons, the spin box arrows and the window icon ico.png at
// 256 x 256; into the icon theme folder given as the second, the window icon
// as the desktop's application icon <n>x<n>/apps/quillane.png at the sizes
// that desktops look up.
//
// The tool bar shows its icons at 16 x 16, and at 32 x 32 on a 2x screen, so
// every tool bar icon is drawn on a 16-unit grid, once at one pixel per unit
// (name.png) and once at two (name@2x.png, which Qt takes on a 2x screen).
// Strokes are one unit wide and straight edges run along half units (2.5,
// 13.5, ...), so each edge covers whole pixels at both sizes and stays sharp.
// The spin box arrows are small triangles filled without antialiasing: pixel
// staircases, sharp at both sizes.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QVector>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

const QColor ACCENT(0x40, 0x9e, 0xff);
const QColor DARK(0x30, 0x31, 0x33);
const QColor MID(0x60, 0x62, 0x66);
const QColor PAPER(0xff, 0xff, 0xff);
// The arrows of a spin box that can step, and of one that cannot (disabled,
// or at the end of its range).
const QColor ARROW_ON(0x40, 0x9e, 0xff);
const QColor ARROW_OFF(0xc0, 0xc4, 0xcc);

constexpr int TOOL_ICON_UNITS = 16;
constexpr int WINDOW_ICON_UNITS = 64;
constexpr int WINDOW_ICON_SCALE = 4;
// A spin box arrow: 9 x 5 units, its rows 1, 3, 5, 7 and 9 pixels wide at 1x.
constexpr int ARROW_WIDTH = 9;
constexpr int ARROW_HEIGHT = 5;
// Menus, panels, launchers, software centres.
constexpr int THEME_ICON_SIZES[] = {16, 32, 48, 64, 128, 256};

QPen line_pen(const QColor& color, qreal width = 1.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// For diagonals and curves, where square ends would stick out as spikes.
QPen round_pen(const QColor& color, qreal width = 1.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void draw_polyline(QPainter& p, const QPen& pen, const QVector<QPointF>& points)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.constData(), points.size());
}

void draw_outline(QPainter& p, const QPen& pen, const QRectF& rect)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
}

void draw_folder(QPainter& p)
{
    QPainterPath body;
    body.moveTo(1.5, 2.5);
    body.lineTo(5.5, 2.5);
    body.lineTo(7.5, 4.5);
    body.lineTo(14.5, 4.5);
    body.lineTo(14.5, 13.5);
    body.lineTo(1.5, 13.5);
    body.closeSubpath();
    p.setPen(line_pen(DARK));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    // The open front of the folder, tilted forward.
    QPainterPath flap;
    flap.moveTo(1.5, 13.5);
    flap.lineTo(3.5, 7.5);
    flap.lineTo(15.5, 7.5);
    flap.lineTo(14.5, 13.5);
    p.setPen(round_pen(ACCENT));
    p.setBrush(QColor(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 50));
    p.drawPath(flap);
}

void draw_clipboard(QPainter& p)
{
    QPainterPath board;
    board.moveTo(5.5, 2.5);
    board.lineTo(2.5, 2.5);
    board.lineTo(2.5, 14.5);
    board.lineTo(13.5, 14.5);
    board.lineTo(13.5, 2.5);
    board.lineTo(10.5, 2.5);
    p.setPen(line_pen(DARK));
    p.setBrush(Qt::NoBrush);
    p.drawPath(board);
    draw_outline(p, line_pen(ACCENT), QRectF(5.5, 1.5, 5, 2));
    // A small picture on the sheet: the image waiting to be pasted.
    draw_polyline(p, round_pen(MID), {{4.5, 12.5}, {7, 9}, {9, 11}, {10, 10}, {11.5, 12.5}});
    p.setPen(Qt::NoPen);
    p.setBrush(ACCENT);
    p.drawEllipse(QRectF(9, 6, 2, 2));
}

void draw_save(QPainter& p)
{
    QPainterPath disk;
    disk.moveTo(1.5, 1.5);
    disk.lineTo(11.5, 1.5);
    disk.lineTo(14.5, 4.5);
    disk.lineTo(14.5, 14.5);
    disk.lineTo(1.5, 14.5);
    disk.closeSubpath();
    p.setPen(line_pen(DARK));
    p.setBrush(Qt::NoBrush);
    p.drawPath(disk);
    draw_polyline(p, line_pen(MID), {{4.5, 1.5}, {4.5, 5.5}, {10.5, 5.5}, {10.5, 1.5}});
    draw_outline(p, line_pen(ACCENT), QRectF(4.5, 9.5, 7, 5));
}

void draw_undo(QPainter& p)
{
    QPainterPath bow;
    bow.moveTo(3.5, 6.5);
    bow.lineTo(9.5, 6.5);
    bow.cubicTo(12.5, 6.5, 14.5, 8.5, 14.5, 10.5);
    bow.cubicTo(14.5, 12.5, 12.5, 14.5, 9.5, 14.5);
    bow.lineTo(6.5, 14.5);
    p.setPen(round_pen(DARK));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bow);
    draw_polyline(p, round_pen(ACCENT), {{6.5, 2.5}, {2.5, 6.5}, {6.5, 10.5}});
}

void draw_trash(QPainter& p)
{
    draw_polyline(p, line_pen(DARK), {{1.5, 3.5}, {14.5, 3.5}});
    draw_polyline(p, line_pen(DARK), {{5.5, 3.5}, {5.5, 1.5}, {10.5, 1.5}, {10.5, 3.5}});
    draw_polyline(p, line_pen(DARK), {{3.5, 3.5}, {3.5, 14.5}, {12.5, 14.5}, {12.5, 3.5}});
    draw_polyline(p, line_pen(ACCENT), {{6.5, 6.5}, {6.5, 11.5}});
    draw_polyline(p, line_pen(ACCENT), {{9.5, 6.5}, {9.5, 11.5}});
}

void draw_x(QPainter& p)
{
    // A dashed selection frame with a cross: remove the selected selection.
    QPen dashed = line_pen(DARK);
    dashed.setCapStyle(Qt::FlatCap);
    dashed.setDashPattern({2, 1});
    draw_outline(p, dashed, QRectF(1.5, 1.5, 13, 13));
    draw_polyline(p, round_pen(ACCENT, 1.5), {{5, 5}, {11, 11}});
    draw_polyline(p, round_pen(ACCENT, 1.5), {{11, 5}, {5, 11}});
}

QPolygonF gear_outline(const QPointF& centre, int teeth, qreal outer, qreal inner)
{
    // Each tooth is a flat top between two flanks; the angles are fractions of one tooth's pitch.
    const qreal pitch = 2 * M_PI / teeth;
    const qreal stops[] = {-0.30, -0.16, 0.16, 0.30};
    const qreal radii[] = {inner, outer, outer, inner};
    QPolygonF polygon;
    for (int t = 0; t < teeth; ++t) {
        for (int i = 0; i < 4; ++i) {
            const qreal angle = (t + stops[i]) * pitch - M_PI / 2;
            polygon << centre + QPointF(radii[i] * qCos(angle), radii[i] * qSin(angle));
        }
    }
    return polygon;
}

void draw_setting(QPainter& p)
{
    p.setPen(round_pen(DARK));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(gear_outline(QPointF(8, 8), 8, 7, 5));
    p.setPen(round_pen(ACCENT));
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

void draw_faq(QPainter& p)
{
    p.setPen(round_pen(DARK));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    QPainterPath hook;
    hook.moveTo(6, 6.5);
    hook.cubicTo(6, 5, 7, 4.5, 8, 4.5);
    hook.cubicTo(9.2, 4.5, 10, 5.3, 10, 6.3);
    hook.cubicTo(10, 7.8, 8, 8, 8, 9.5);
    p.setPen(round_pen(ACCENT));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(ACCENT);
    p.drawEllipse(QPointF(8, 11.75), 0.85, 0.85);
}

void draw_exit(QPainter& p)
{
    draw_polyline(p, line_pen(DARK),
                  {{9.5, 4.5}, {9.5, 1.5}, {1.5, 1.5}, {1.5, 13.5}, {9.5, 13.5}, {9.5, 10.5}});
    draw_polyline(p, line_pen(ACCENT), {{5.5, 7.5}, {14, 7.5}});
    draw_polyline(p, round_pen(ACCENT), {{11.5, 4.5}, {14.5, 7.5}, {11.5, 10.5}});
}

// The window icon, on a 64-unit grid: a photo with a dashed square and a
// dashed circle cut out of it, the program's own work.
void draw_photo(QPainter& p, const QRectF& card)
{
    QPainterPath frame;
    frame.addRoundedRect(card, 6, 6);
    QLinearGradient sky(card.topLeft(), card.bottomLeft());
    sky.setColorAt(0, QColor(0xec, 0xf5, 0xff));
    sky.setColorAt(1, QColor(0xd9, 0xec, 0xff));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawPath(frame);

    p.save();
    p.setClipPath(frame);
    p.setBrush(QColor(0xf5, 0xc2, 0x4c));
    // The sun stays clear of the selections, whose tint would turn it grey.
    p.drawEllipse(QPointF(card.right() - 11, card.top() + 10), 5, 5);
    QPainterPath hills;
    hills.moveTo(card.left(), card.bottom() - 14);
    hills.lineTo(card.left() + 18, card.bottom() - 30);
    hills.lineTo(card.left() + 32, card.bottom() - 17);
    hills.lineTo(card.left() + 42, card.bottom() - 25);
    hills.lineTo(card.right(), card.bottom() - 10);
    hills.lineTo(card.right(), card.bottom());
    hills.lineTo(card.left(), card.bottom());
    hills.closeSubpath();
    p.setBrush(QColor(0xa0, 0xcf, 0xff));
    p.drawPath(hills);
    p.restore();

    p.setPen(QPen(MID, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

void draw_selection_handles(QPainter& p, const QRectF& box)
{
    p.setPen(QPen(ACCENT, 1.5));
    p.setBrush(PAPER);
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        p.drawRect(QRectF(corner - QPointF(2.5, 2.5), QSizeF(5, 5)));
}

void draw_window_icon(QPainter& p)
{
    draw_photo(p, QRectF(4, 8, 56, 48));

    const QColor tint(ACCENT.red(), ACCENT.green(), ACCENT.blue(), 60);
    QPen dashed(ACCENT, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({2, 1.33});

    const QRectF square(10, 16, 26, 26);
    p.setPen(dashed);
    p.setBrush(tint);
    p.drawRect(square);

    const QRectF circle(32, 26, 24, 24);
    p.drawEllipse(circle);

    draw_selection_handles(p, square);
}

// The slanted edges pass a quarter unit above the pixel centres, never
// through one, so the fill without antialiasing is an exact, symmetric
// staircase at 1x and 2x: rows 1, 3, .., 9 pixels wide at 1x, 2, 4, .., 18
// at 2x.
void draw_arrow(QPainter& p, const QColor& color, bool up)
{
    const qreal lift = 0.25;
    const qreal half_base = ARROW_HEIGHT + lift;
    QPolygonF shape(QVector<QPointF>{{ARROW_WIDTH / 2.0, -lift},
                                     {ARROW_WIDTH / 2.0 + half_base, ARROW_HEIGHT},
                                     {ARROW_WIDTH / 2.0 - half_base, ARROW_HEIGHT}});
    if (!up) {
        for (QPointF& point : shape)
            point.setY(ARROW_HEIGHT - point.y());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(shape);
}

struct Icon
{
    const char* file;
    QSize units;
    // Pixels per unit of file; a double-size file name@2x.png is drawn
    // besides when with_double is set.
    int scale;
    bool with_double;
    bool antialias;
    std::function<void(QPainter&)> draw;
};

QImage render(const Icon& icon, qreal scale)
{
    QImage image((QSizeF(icon.units) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, icon.antialias);
    p.scale(scale, scale);
    icon.draw(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool write(const QImage& image, const QString& path)
{
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <resource folder> [<icon theme folder>]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QSize tool(TOOL_ICON_UNITS, TOOL_ICON_UNITS);
    const QSize arrow(ARROW_WIDTH, ARROW_HEIGHT);
    const Icon icons[] = {
        {"clipboard.png", tool, 1, true, true, draw_clipboard},
        {"exit.png", tool, 1, true, true, draw_exit},
        {"faq.png", tool, 1, true, true, draw_faq},
        {"folder.png", tool, 1, true, true, draw_folder},
        {"ico.png", QSize(WINDOW_ICON_UNITS, WINDOW_ICON_UNITS), WINDOW_ICON_SCALE, false, true,
         draw_window_icon},
        {"save.png", tool, 1, true, true, draw_save},
        {"setting.png", tool, 1, true, true, draw_setting},
        {"trash.png", tool, 1, true, true, draw_trash},
        {"undo.png", tool, 1, true, true, draw_undo},
        {"x.png", tool, 1, true, true, draw_x},
        {"spin_up.png", arrow, 1, true, false, [](QPainter& p) { draw_arrow(p, ARROW_ON, true); }},
        {"spin_down.png", arrow, 1, true, false, [](QPainter& p) { draw_arrow(p, ARROW_ON, false); }},
        {"spin_up_off.png", arrow, 1, true, false, [](QPainter& p) { draw_arrow(p, ARROW_OFF, true); }},
        {"spin_down_off.png", arrow, 1, true, false, [](QPainter& p) { draw_arrow(p, ARROW_OFF, false); }},
    };
    int failures = 0;
    for (const Icon& icon : icons) {
        const QString path = out.filePath(QString::fromLatin1(icon.file));
        if (!write(render(icon, icon.scale), path))
            ++failures;
        if (icon.with_double
            && !write(render(icon, 2 * icon.scale), QString(path).replace(".png", "@2x.png")))
            ++failures;
    }
    if (argc == 3) {
        const QDir theme(QString::fromLocal8Bit(argv[2]));
        for (int size : THEME_ICON_SIZES) {
            const Icon icon{"quillane.png", QSize(WINDOW_ICON_UNITS, WINDOW_ICON_UNITS), 1, false, true,
                            draw_window_icon};
            const QString path = theme.filePath(QStringLiteral("%1x%1/apps/quillane.png").arg(size));
            if (!write(render(icon, qreal(size) / WINDOW_ICON_UNITS), path))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
