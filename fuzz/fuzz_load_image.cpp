// Loads arbitrary bytes as an image file through the image holder, the path
// behind "打开图片" and the file drop: the formats opened, the plausibility
// of the header, the size cap, the decoding, the damage reports, the
// conversion to RGBA and the display pixmap. Checks: a load either succeeds
// with an RGBA raster and a pixmap of the same size within the cap, or fails
// with an AppError that has a text and leaves both fields as they were. The
// same bytes offered on the clipboard as an encoded image ("粘贴图片") must
// come to the same: the same raster, or a refusal with the same text.

#include "errors.h"
#include "image_formats.h"
#include "image_processor.h"

#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_load_image: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

std::string& scratch_folder()
{
    static std::string folder;
    return folder;
}

// No extension: the holder must decide the format from the content.
QString input_path()
{
    return QString::fromStdString(scratch_folder() + "/input");
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail("the input cannot be written to the scratch folder");
}

// What the holder shows before the load, so that a failure can be seen to keep it.
const QImage& earlier_image()
{
    static const QImage image = [] {
        QImage i(2, 2, QImage::Format_RGBA8888);
        i.fill(QColor(10, 20, 30, 40));
        return i;
    }();
    return image;
}

void check_loaded(const ImageProcessor& holder, const QPixmap& shown)
{
    expect(holder.has_image(), "a load succeeded without a raster");
    expect(holder.image.format() == QImage::Format_RGBA8888, "the raster is not RGBA8888");
    expect(qint64(holder.image.width()) * holder.image.height() <= MAX_IMAGE_PIXELS,
           "the raster is over the cap");
    expect(!holder.pixmap.isNull() && holder.pixmap.size() == holder.image.size(),
           "the pixmap does not match");
    expect(shown.cacheKey() == holder.pixmap.cacheKey(), "the returned pixmap is not the holder's");
}

void check_kept(const ImageProcessor& holder, const QPixmap& earlier_pixmap, const AppError& error)
{
    expect(!error.text().isEmpty(), "a failed load without a reason");
    expect(holder.image == earlier_image(), "a failed load changed the raster");
    expect(holder.pixmap.cacheKey() == earlier_pixmap.cacheKey(), "a failed load changed the pixmap");
}

// A holder showing the earlier image, as the window's would.
void show_earlier_image(ImageProcessor& holder)
{
    holder.image = earlier_image();
    holder.pixmap = QPixmap::fromImage(earlier_image());
}

// The outcome of the file load: the raster, or the text of the refusal.
struct Outcome
{
    bool loaded = false;
    QImage image;
    QString error;
};

void check_paste_agrees(const QByteArray& input, const Outcome& file_load)
{
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), input);
    QGuiApplication::clipboard()->setMimeData(mime);
    ImageProcessor holder;
    show_earlier_image(holder);
    const QPixmap earlier_pixmap = holder.pixmap;
    try {
        const std::optional<QPixmap> pasted = holder.load_from_clipboard();
        expect(pasted.has_value(), "an encoded image on the clipboard was taken for none");
        check_loaded(holder, *pasted);
        expect(file_load.loaded, "the paste took what the file load refused");
        expect(holder.image == file_load.image, "the paste and the file load gave different rasters");
    } catch (const AppError& e) {
        check_kept(holder, earlier_pixmap, e);
        expect(!file_load.loaded, "the paste refused what the file load took");
        expect(e.text() == file_load.error, "the paste and the file load refused for different reasons");
    }
    QGuiApplication::clipboard()->clear();
}

// Qt's decoders are not instrumented, so libFuzzer alone would see every
// image as the same few branches of the holder and keep one seed of the lot.
// These counters, which libFuzzer reads as extra coverage, tell it apart
// what the decoders did: the format and pixel layout announced by the header,
// and the text of each refusal.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t outcome_counters[1024];

void count_outcome(const QString& outcome)
{
    ++outcome_counters[qHash(outcome) % sizeof outcome_counters];
}

// Without the numbers, which would make every claimed size a new outcome.
void count_refusal(const QString& text)
{
    count_outcome(QString(text).remove(QRegularExpression(QStringLiteral("[0-9]"))));
}

void count_header(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // The size of another format can already be a parse (of an SVG that
    // shows itself, for ever).
    if (!is_opened_format(reader.format())) {
        count_outcome(QStringLiteral("not opened ") + QString::fromLatin1(reader.format()));
        return;
    }
    const QSize size = reader.size();
    count_outcome(QStringLiteral("%1 %2 %3 %4")
                      .arg(QString::fromLatin1(reader.format()), QString::number(reader.imageFormat()),
                           QString::number(size.width() > 64 ? 2 : size.width() > 8),
                           QString::number(size.height() > 64 ? 2 : size.height() > 8)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives for the whole run; a pixmap needs it.
    new QGuiApplication(*argc, *argv);
    // Should anything paint (the SVG reader did, before SVGs were refused),
    // the first painter loads the font set once for the process; done here,
    // it is not taken for a leak of one input.
    QGuiApplication::font();
    char folder[] = "/tmp/quillane-fuzz-image-XXXXXX";
    if (!mkdtemp(folder))
        fail("no scratch folder");
    scratch_folder() = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write_file(input_path(), QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    ImageProcessor holder;
    show_earlier_image(holder);
    const QPixmap earlier_pixmap = holder.pixmap;
    count_header(input_path());
    Outcome outcome;
    try {
        const QPixmap shown = holder.load_from_file(input_path());
        check_loaded(holder, shown);
        outcome.loaded = true;
        outcome.image = holder.image;
    } catch (const AppError& e) {
        check_kept(holder, earlier_pixmap, e);
        count_refusal(e.text());
        outcome.error = e.text();
    }
    if (size > 0) // no bytes on the clipboard is no image at all
        check_paste_agrees(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), outcome);
    return 0;
}
