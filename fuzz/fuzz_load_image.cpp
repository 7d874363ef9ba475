// Loads arbitrary bytes as an image file through the decoding behind
// "打开图片", the file drop and the batch (its header-size read first): the
// formats opened, the plausibility of the header, the size cap, the
// decoding, the damage reports, the conversion to RGBA and the display image. Checks: a load
// either succeeds with an RGBA raster and a display image of the same size
// within the cap, or fails with an AppError that has a text. The same bytes
// offered on the clipboard as an encoded image ("粘贴图片") must come to the
// same: the same raster, or a refusal with the same text.

#include "decode.h"
#include "errors.h"
#include "image_formats.h"
#include "image_size.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// No extension: the decoder must decide the format from the content.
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

void check_raster(const QImage& raster)
{
    expect(!raster.isNull(), "a load succeeded without a raster");
    expect(raster.format() == QImage::Format_RGBA8888, "the raster is not RGBA8888");
    expect(qint64(raster.width()) * raster.height() <= MAX_IMAGE_PIXELS, "the raster is over the cap");
}

void check_refusal(const AppError& error)
{
    expect(!error.text().isEmpty(), "a failed load without a reason");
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
    QMimeData mime;
    mime.setData(QStringLiteral("image/png"), input);
    try {
        const std::optional<QImage> pasted = decode_clipboard_image(mime);
        expect(pasted.has_value(), "an encoded image on the clipboard was taken for none");
        check_raster(*pasted);
        expect(file_load.loaded, "the paste took what the file load refused");
        expect(*pasted == file_load.image, "the paste and the file load gave different rasters");
    } catch (const AppError& e) {
        check_refusal(e);
        expect(!file_load.loaded, "the paste refused what the file load took");
        expect(e.text() == file_load.error, "the paste and the file load refused for different reasons");
    }
}

// Qt's decoders are not instrumented, so libFuzzer alone would see every
// image as the same few branches of the decoding and keep one seed of the lot.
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

// The batch reads a source's header size before it decides to decode it,
// through the same allow-list as the decoding. Checks: that read never
// parses what the program does not open (the self-referring SVG crashed
// the batch here), and what it refuses, the load refuses for the same
// reason. Counts the format and pixel layout the header announces.
std::optional<QString> check_header(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    try {
        const QSize size = read_header_size(path);
        expect(is_opened_format(format), "the header of a format the program does not open was read");
        count_outcome(QStringLiteral("%1 %2 %3 %4")
                          .arg(QString::fromLatin1(format), QString::number(reader.imageFormat()),
                               QString::number(size.width() > 64 ? 2 : size.width() > 8),
                               QString::number(size.height() > 64 ? 2 : size.height() > 8)));
        return std::nullopt;
    } catch (const AppError& e) {
        check_refusal(e);
        count_refusal(QStringLiteral("header ") + e.text());
        return e.text();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives for the whole run; Qt's image plugins need it.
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
    const std::optional<QString> header_refusal = check_header(input_path());
    Outcome outcome;
    try {
        const DecodedImage decoded = decode_for_display(input_path());
        check_raster(decoded.raster);
        expect(decoded.display.size() == decoded.raster.size(), "the display image does not match");
        outcome.loaded = true;
        outcome.image = decoded.raster;
    } catch (const AppError& e) {
        check_refusal(e);
        count_refusal(e.text());
        outcome.error = e.text();
    }
    if (header_refusal) {
        expect(!outcome.loaded, "the load took what the header read refused");
        expect(outcome.error == *header_refusal, "the header read and the load refused for different reasons");
    }
    if (size > 0) // no bytes on the clipboard is no image at all
        check_paste_agrees(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), outcome);
    return 0;
}
