// A seeded random-event storm on the real window under Xvfb: presses, drags,
// releases, wheel turns and keys over the canvas, the palette tiles, the side
// panel and the tool bar, mixed with image, clipboard, registry, preview and
// export commands. After every step the invariants that must always hold are
// checked; the first broken one stops the run with the seed, the step and
// what the step did, so that QUILLANE_STORM_SEED and QUILLANE_STORM_STEPS
// replay it. The run is bounded by steps only, never by time, so that a seed
// replays the same steps on a slow machine as on a fast one. A destroyed selection cannot be told apart from a live one by
// looking at it, so use-after-free is left to AddressSanitizer: the sanitizer
// build is where this test earns its keep.
//
// Environment: QUILLANE_STORM_SEED (default 20260131), QUILLANE_STORM_STEPS
// (default 1500), QUILLANE_STORM_VERBOSE=1 prints every step.

#include "config.h"
#include "custom_view.h"
#include "image_processor.h"
#include "main_window.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"
#include "file_names.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <unistd.h>

// Present only in sanitizer builds: lets a sanitizer report end with the step
// that caused it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// Used when QUILLANE_STORM_SEED is unset, not a number or negative. Any fixed value makes runs
// without the variable choose the same steps each time.
constexpr quint32 DEFAULT_SEED = 20260131;
// Also feeds the QtTest timeout that main() sets: with 1500 steps it allows (750 + 300) * 1000 =
// 1,050,000 ms.
constexpr qint64 DEFAULT_STEPS = 1500;
// A cancelled load's decoder runs on in the background, and the window
// refuses a new load until it has ended; a load step waits for it this long.
constexpr int CANCELLED_LOAD_WAIT_MS = 60000;
// Exports are left out while the registered selections cover more pixels than
// this: mouse resizes at 10 % zoom grow selections to tens of thousands of
// pixels, and cutting and encoding those would take the time of many steps.
constexpr qint64 EXPORT_PIXEL_BUDGET = 8000000;
// A tile drag that has not ended after this many driver ticks is cancelled.
constexpr int DRAG_TICK_MS = 15;
// At 15 ms a tick, 400 ticks is about six seconds. Past that the hand stops its timer, and
// tile_drag's expect reports the drag as not ended.
constexpr int DRAG_GIVE_UP_TICKS = 400;

// ------------------------------------------------------------ settings

qint64 env_number(const char* name, qint64 fallback)
{
    // A missing, non-numeric or negative value all fall back. For example "-5" and "12abc" both
    // give the fallback, and "0" is kept.
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value >= 0 ? value : fallback;
}

// Run parameters read once from the environment. The storm keeps a reference to them for the whole
// run, so they must outlive it.
struct StormSettings
{
    quint32 seed = DEFAULT_SEED;
    qint64 steps = DEFAULT_STEPS;
    bool verbose = false;

    static StormSettings from_environment()
    {
        StormSettings s;
        // The cast keeps only the low 32 bits, so a seed of 4294967297 runs as seed 1.
        s.seed = static_cast<quint32>(env_number("QUILLANE_STORM_SEED", DEFAULT_SEED));
        s.steps = env_number("QUILLANE_STORM_STEPS", DEFAULT_STEPS);
        // qEnvironmentVariableIntValue yields 0 for an unset or unparsable variable, so any
        // non-zero integer turns on the per-step lines and the count tables in the summary.
        s.verbose = qEnvironmentVariableIntValue("QUILLANE_STORM_VERBOSE") != 0;
        return s;
    }
};

// ------------------------------------------------------------ crash context

// The step under way, kept in a plain buffer so that a sanitizer abort or a
// fatal signal can still print it.
char crash_context[4096] = "";
// Indexed directly by signal number, so every signal in FATAL_SIGNALS must have a number below 32.
// on_fatal_signal puts the saved action back before re-raising.
struct sigaction previous_actions[32];
// The signals whose arrival prints the step under way before the process goes down.
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Called from a signal handler or from the sanitizer's death callback. It therefore uses write(2)
// and strlen on the fixed buffer, with no allocation and no stdio. A short write is ignored, since
// nothing can be done about it at that point.
void print_crash_context()
{
    const ssize_t written = ::write(STDERR_FILENO, crash_context, std::strlen(crash_context));
    (void)written;
}

// The running signal stays blocked inside its own handler (no SA_NODEFER), so raise() only marks
// it pending. Once the handler returns, it is delivered to the previous action restored on the
// line before, usually the default one that ends the process.
void on_fatal_signal(int signal)
{
    print_crash_context();
    sigaction(signal, &previous_actions[signal], nullptr);
    raise(signal);
}

// Runs outside signal context, on every note(). The buffer is always NUL-terminated, and a text
// longer than 4095 bytes is cut short, possibly in the middle of a multi-byte UTF-8 character.
void set_crash_context(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Reserves one byte for the terminator. For example, a 5000-byte description copies 4095
    // bytes.
    const int n = std::min<int>(bytes.size(), sizeof crash_context - 1);
    std::memcpy(crash_context, bytes.constData(), static_cast<size_t>(n));
    crash_context[n] = '\0';
}

// Scoped handler set for a storm run. Construction installs the crash printers and destruction
// puts back what was there, so crashes outside run() are not blamed on a storm step.
class CrashReporter
{
public:
    CrashReporter()
    {
        // A weak undefined symbol has a null address when no sanitizer runtime supplies it. The
        // check keeps ordinary builds from calling through null.
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(print_crash_context);
        // Zeroing leaves sa_mask empty and sa_flags clear. Only the signal being handled is
        // blocked while the handler runs, and the handler stays installed after the first
        // delivery.
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = on_fatal_signal;
        for (int signal : FATAL_SIGNALS)
            sigaction(signal, &action, &previous_actions[signal]);
    }
    // Restores the saved actions and clears the callback. It also empties the context so that a
    // later crash does not print a step of a finished run.
    ~CrashReporter()
    {
        for (int signal : FATAL_SIGNALS)
            sigaction(signal, &previous_actions[signal], nullptr);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback(nullptr);
        crash_context[0] = '\0';
    }
};

// ------------------------------------------------------------ fixtures

bool write_file(const QString& path, const QByteArray& bytes)
{
    // True only if the file opened and every byte was written. An empty array writes 0 of 0 bytes
    // and so yields an empty file, which the damaged set relies on.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A PNG whose header claims width x height, with a valid header checksum and
// no image data worth the name.
QByteArray png_claiming(quint32 width, quint32 height)
{
    // Starts from a real 4x4 PNG. Bytes 16-19 and 20-23 are the IHDR width and height, stored
    // big-endian. Only those fields and the checksum are rewritten, so the image data still
    // describes 4x4 pixels.
    QByteArray png = encoded(pattern_image(4, 4), "PNG");
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first. For example, a width of 60000 (0x0000EA60) becomes the
        // bytes 00 00 EA 60.
        png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    // The checksum covers the chunk type and data, bytes 12 to 28.
    quint32 crc = 0xffffffffu;
    // Bitwise CRC-32 as PNG uses it: start with all ones, use the reflected polynomial, invert at
    // the end. It runs over the 4-byte chunk type and the 13 IHDR data bytes, offsets 12 to 28.
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<quint8>(png[i]);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise. The polynomial
        // is thus XORed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

// size is the one a load of path must produce; load_good compares against it.
struct GoodImage
{
    QString path;
    QSize size;
};

// Image files written once for the whole storm, and the save folder.
class StormFiles
{
public:
    // Returns false at the first write that fails. Images stay on disk until the object is
    // destroyed, because the temporary directory owns them.
    bool create()
    {
        if (!dir_.isValid())
            return false;
        const struct
        {
            const char* name;
            int w;
            int h;
            const char* format;
            bool alpha;
        } good[] = {
            {"alpha.png", 64, 48, "PNG", true},
            {"photo.jpg", 300, 200, "JPEG", false},
            {"plain.bmp", 120, 90, "BMP", false},
            {"large.png", 1024, 768, "PNG", false},
            {"dot.png", 1, 1, "PNG", true},
            {"tall.jpeg", 40, 700, "JPEG", false},
            {"bmp_named.jpg", 200, 150, "BMP", false},
        };
        // Entries marked alpha pass pattern_image a function of x and y with values 0 to 255. The
        // others pass an empty function and are converted to RGB32, so their encoding carries no
        // alpha channel.
        for (const auto& g : good) {
            QImage image = pattern_image(g.w, g.h,
                                         g.alpha ? [](int x, int y) { return (x * 7 + y * 3) % 256; }
                                                 : std::function<int(int, int)>());
            if (!g.alpha)
                image = image.convertToFormat(QImage::Format_RGB32);
            const QString path = dir_.filePath(QString::fromLatin1(g.name));
            if (!write_file(path, encoded(image, g.format)))
                return false;
            // The declared size is recorded, not the decoded one. A format that stored a different
            // size would therefore fail load_good's size check. bmp_named.jpg holds BMP bytes
            // under a JPEG name, so a load must go by content to pass.
            good_images << GoodImage{path, QSize(g.w, g.h)};
        }
        // The damaged files are cut from these two encodings of a 50x40 pattern.
        const QByteArray png = encoded(pattern_image(50, 40), "PNG");
        const QByteArray jpeg = encoded(pattern_image(50, 40), "JPEG");
        const struct
        {
            const char* name;
            QByteArray bytes;
        } damaged[] = {
            {"truncated.png", png.left(png.size() / 2)},
            {"truncated.jpg", jpeg.left(jpeg.size() / 3)},
            {"header_only.png", png.left(33)},
            {"text.png", QByteArray("this is not an image\n")},
            {"empty.png", QByteArray()},
            {"huge_claim.png", png_claiming(60000, 60000)},
            {"zero_claim.png", png_claiming(0, 10)},
        };
        // header_only.png keeps 33 bytes: the 8-byte signature plus the 25-byte IHDR chunk, so no
        // data chunk follows. huge_claim and zero_claim carry valid headers with extreme or zero
        // sizes.
        for (const auto& d : damaged) {
            const QString path = dir_.filePath(QString::fromLatin1(d.name));
            if (!write_file(path, d.bytes))
                return false;
            damaged_images << path;
        }
        // Three paths that name no readable file: a file that does not exist, the temporary
        // directory itself, and an empty path.
        damaged_images << dir_.filePath(QStringLiteral("missing.png")) << dir_.path() << QString();
        save_folder = dir_.filePath(QStringLiteral("out"));
        // The export target. save_folder_change removes it, recreates it or puts a file in its
        // place during the run.
        return QDir().mkpath(save_folder);
    }

    QList<GoodImage> good_images;
    QStringList damaged_images;
    QString save_folder;

private:
    // QTemporaryDir deletes the folder and everything in it when StormFiles goes away. isValid()
    // is false when the folder could not be created, which create() checks first.
    QTemporaryDir dir_;
};

// ------------------------------------------------------------ helpers

QList<QSpinBox*> all_spin_boxes(const ImageCropperWindow& w)
{
    // Collects the spin boxes of all four maps into one list. spin_box() names a box by its index
    // in this list, which stays the same as long as the maps do.
    QList<QSpinBox*> spins;
    for (const auto* map :
         {&w.shape_size_spins, &w.shape_width_spins, &w.shape_height_spins, &w.shape_corner_spins})
        spins << map->values();
    return spins;
}

// A log message without its numbers and details, for counting what ran.
QString log_kind(const QString& message)
{
    // Cuts everything from the first colon (ASCII or full-width), opening parenthesis or digit to
    // the end. For example, "loaded image (300x200)" and "loaded image 12" both count as "loaded
    // image".
    static const QRegularExpression details(QStringLiteral("[:：(0-9].*$"));
    return QString(message).remove(details).trimmed();
}

// Prints only the address, so it can name a selection that may already be destroyed without
// touching it.
QString pointer_text(const void* p)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(p), 0, 16);
}

bool activate(QWidget& window)
{
    // Shows the window again if the close path hid it, and waits for the X server to expose it
    // before asking for activation.
    if (!window.isVisible()) {
        window.showNormal();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
    }
    // Asks the window system for activation and also sets Qt's own active window.
    // qWaitForWindowActive then waits up to five seconds. The result is whether the window became
    // active in that time.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window, 5000);
}

// ------------------------------------------------------------ invariants

// The selections known to be alive after the last check: the ones on the
// scene and the ones the undo history keeps off it. Only these are ever
// dereferenced; a history entry that names anything else names a destroyed
// selection.
using LiveSet = QSet<const ShapeItem*>;

// The logical size is the rectangle's, square-like ones stay square and a
// circle has no corner radius.
void check_geometry(const ShapeItem* shape, QStringList& broken)
{
    // The stored width and height must equal the rectangle's exactly. Any drift, even a fraction
    // of a pixel, is reported.
    const QRectF r = shape->rect();
    const QString name = QStringLiteral("%1 %2").arg(shape->shape_type, pointer_text(shape));
    if (shape->width != r.width() || shape->height != r.height())
        broken << QStringLiteral("%1 is %2x%3 but its rectangle is %4x%5")
                      .arg(name)
                      .arg(shape->width)
                      .arg(shape->height)
                      .arg(r.width())
                      .arg(r.height());
    // For the types is_square_like accepts, width and height must stay equal.
    if (is_square_like(shape->shape_type) && shape->width != shape->height)
        broken << QStringLiteral("%1 is no longer square").arg(name);
    if (shape->shape_type == SHAPE_CIRCLE && shape->corner_radius != 0)
        broken << QStringLiteral("%1 has a corner radius").arg(name);
}

// Checks both directions between the registry and the scene. Each registered selection must be on
// the scene, not a preview and listed once. Each non-preview selection on the scene must be
// registered.
void check_registry(const ImageCropperWindow& w, const QSet<const QGraphicsItem*>& on_scene,
                    QStringList& broken)
{
    QSet<const ShapeItem*> seen;
    for (const ShapeItem* shape : w.shape_manager->shapes) {
        // A registered pointer that is not on the scene may be destroyed, so it is reported by
        // address and skipped before any dereference.
        if (!on_scene.contains(shape)) {
            broken << QStringLiteral("registered selection %1 is not on the scene").arg(pointer_text(shape));
            continue;
        }
        check_geometry(shape, broken);
        if (shape->is_preview)
            broken << QStringLiteral("preview selection %1 is registered").arg(pointer_text(shape));
        if (seen.contains(shape))
            broken << QStringLiteral("selection %1 is registered twice").arg(pointer_text(shape));
        seen.insert(shape);
    }
    // The reverse direction. Previews are excluded here because check_previews accounts for them.
    for (const ShapeItem* shape : shapes_on_scene(w.scene, Qt::DescendingOrder)) {
        if (!shape->is_preview && !seen.contains(shape))
            broken
                << QStringLiteral("selection %1 is on the scene but not registered").arg(pointer_text(shape));
    }
}

// Each preview map entry must be on the scene, flagged as a preview, of its key's type and shown
// only while its box is checked. At most one preview may be held, and each preview on the scene
// must be in the map.
void check_previews(const ImageCropperWindow& w, const QSet<const QGraphicsItem*>& on_scene,
                    QStringList& broken)
{
    QSet<const ShapeItem*> held;
    for (auto it = w.preview_shapes.cbegin(); it != w.preview_shapes.cend(); ++it) {
        const ShapeItem* preview = it.value();
        // As in check_registry, an entry whose item is off the scene is only named by address,
        // never read.
        if (!on_scene.contains(preview)) {
            broken << QStringLiteral("preview map entry %1 names %2, which is not on the scene")
                          .arg(it.key(), pointer_text(preview));
            continue;
        }
        held.insert(preview);
        check_geometry(preview, broken);
        if (!preview->is_preview || preview->shape_type != it.key())
            broken << QStringLiteral("preview map entry %1 names a selection that is no %1 preview")
                          .arg(it.key());
        const QCheckBox* check = w.preview_checkboxes.value(it.key());
        if (!check || !check->isChecked())
            broken << QStringLiteral("preview of %1 is shown while its box is unchecked").arg(it.key());
    }
    if (w.preview_shapes.size() > 1)
        broken << QStringLiteral("%1 previews are held at once").arg(w.preview_shapes.size());
    for (const ShapeItem* shape : shapes_on_scene(w.scene, Qt::DescendingOrder)) {
        if (shape->is_preview && !held.contains(shape))
            broken << QStringLiteral("preview %1 is on the scene but not in the preview map")
                          .arg(pointer_text(shape));
    }
}

// Rebuilds the set of selections believed alive. It holds everything on the scene now, plus the
// history items off the scene that were already believed alive at the previous check. A history
// item off the scene must therefore have been seen at an earlier check, or it is reported and
// never dereferenced.
void check_history(const ImageCropperWindow& w, const QSet<const QGraphicsItem*>& on_scene, LiveSet& live,
                   QStringList& broken)
{
    LiveSet now_live;
    for (const ShapeItem* shape : shapes_on_scene(w.scene, Qt::DescendingOrder))
        now_live.insert(shape);
    for (int i = 0; i < w.shape_manager->operation_history.size(); ++i) {
        const HistoryEntry& entry = w.shape_manager->operation_history.at(i);
        // Only these three tags are valid history entries; any other is reported with its index.
        if (entry.tag != UNDO_ADD && entry.tag != UNDO_DELETE && entry.tag != UNDO_CLEAR_ALL)
            broken << QStringLiteral("history entry %1 has the tag \"%2\"").arg(i).arg(entry.tag);
        for (const ShapeItem* shape : entry.items) {
            // Items still on the scene are checked by check_registry, so they are skipped here.
            if (on_scene.contains(shape))
                continue;
            // Not in the previous live set, so it cannot be read without risking a freed object.
            // Only its address is reported.
            if (!live.contains(shape)) {
                broken << QStringLiteral(
                              "history entry %1 (%2) names %3, which is neither on the scene nor kept "
                              "alive off it")
                              .arg(i)
                              .arg(entry.tag, pointer_text(shape));
                continue;
            }
            // Believed alive: kept off the scene by the history. A sanitizer
            // build reports right here if it was destroyed after all.
            if (shape->scene())
                broken << QStringLiteral("history keeps %1 on another scene").arg(pointer_text(shape));
            if (shape->is_preview)
                broken << QStringLiteral("history names the preview %1").arg(pointer_text(shape));
            // Off the scene it can never see the release that ends a resize.
            if (shape->resizing)
                broken << QStringLiteral("%1 is kept off the scene in the middle of a resize")
                              .arg(pointer_text(shape));
            // The geometry rules also hold for selections kept off the scene, since undo brings
            // them back as they are.
            check_geometry(shape, broken);
            now_live.insert(shape);
        }
    }
    // Replacing the set means a selection that left both the scene and the history is dropped, and
    // later checks never touch it again.
    live = now_live;
}

// Ties the controls to whether an image is loaded. The raster and pixmap agree; exactly one pixmap
// item exists while loaded and none otherwise. Every spin box and preview box is enabled only
// while loaded, no box is checked without an image, and at most one box is checked.
void check_controls(const ImageCropperWindow& w, const QList<QGraphicsItem*>& items, QStringList& broken)
{
    const bool loaded = w.image_processor->has_image();
    // isNull() equal to loaded means the two disagree. For example, loaded with a null pixmap
    // gives true == true and is reported.
    if (w.image_processor->pixmap.isNull() == loaded)
        broken << QStringLiteral("the raster and the pixmap disagree on whether an image is loaded");
    int pixmap_items = 0;
    for (const QGraphicsItem* item : items)
        pixmap_items += item->type() == QGraphicsPixmapItem::Type ? 1 : 0;
    if (pixmap_items != (loaded ? 1 : 0))
        broken << QStringLiteral("%1 pixmap items on the scene while an image is %2loaded")
                      .arg(pixmap_items)
                      .arg(loaded ? QString() : QStringLiteral("not "));
    for (const QSpinBox* spin : all_spin_boxes(w)) {
        if (spin->isEnabled() != loaded)
            broken << QStringLiteral("a spin box is %1 while an image is %2loaded")
                          .arg(spin->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                               loaded ? QString() : QStringLiteral("not "));
    }
    int checked = 0;
    for (auto it = w.preview_checkboxes.cbegin(); it != w.preview_checkboxes.cend(); ++it) {
        if (it.value()->isEnabled() != loaded)
            broken << QStringLiteral("the %1 preview box is %2 while an image is %3loaded")
                          .arg(it.key(),
                               it.value()->isEnabled() ? QStringLiteral("enabled")
                                                       : QStringLiteral("disabled"),
                               loaded ? QString() : QStringLiteral("not "));
        if (it.value()->isChecked()) {
            ++checked;
            if (!loaded)
                broken
                    << QStringLiteral("the %1 preview box is checked while no image is loaded").arg(it.key());
        }
    }
    if (checked > 1)
        broken << QStringLiteral("%1 preview boxes are checked at once").arg(checked);
}

// Each control shows its type's configured value, and each tile draws it.
void check_configuration(const ImageCropperWindow& w, QStringList& broken)
{
    // For each type in SHAPE_TYPES, every control it has must show the configured value, and its
    // palette tile must draw the configured width and height.
    for (const QString& shape_type : SHAPE_TYPES) {
        const ShapeConfig c = w.shape_manager->shape_configs.value(shape_type);
        // Skips controls the type lacks, since QMap::value returns null for a missing key. The
        // tile, by contrast, is dereferenced unchecked, so each type must have one.
        const auto differs = [&](const QSpinBox* spin, int value, const char* what) {
            if (spin && spin->value() != value)
                broken << QStringLiteral("the %1 %2 control shows %3 but %4 is configured")
                              .arg(shape_type, QString::fromLatin1(what))
                              .arg(spin->value())
                              .arg(value);
        };
        // A size control is compared with both width and height. It can only pass while the
        // configured width equals the height.
        differs(w.shape_size_spins.value(shape_type), c.width, "size");
        differs(w.shape_size_spins.value(shape_type), c.height, "size");
        differs(w.shape_width_spins.value(shape_type), c.width, "width");
        differs(w.shape_height_spins.value(shape_type), c.height, "height");
        differs(w.shape_corner_spins.value(shape_type), c.corner_radius, "corner");
        const ShapePreview* tile = w.shape_previews.value(shape_type);
        if (tile->preview_width != c.width || tile->preview_height != c.height)
            broken << QStringLiteral("the %1 tile draws %2x%3 but %4x%5 is configured")
                          .arg(shape_type)
                          .arg(tile->preview_width)
                          .arg(tile->preview_height)
                          .arg(c.width)
                          .arg(c.height);
    }
}

QStringList broken_invariants(const ImageCropperWindow& w, LiveSet& live)
{
    // One snapshot of the scene serves every check, so all of them judge the same state.
    const QList<QGraphicsItem*> items = w.scene->items();
    // Used only for membership by address, so it may hold addresses of items that were freed after
    // the snapshot without harm.
    const QSet<const QGraphicsItem*> on_scene(items.cbegin(), items.cend());
    QStringList broken;
    check_registry(w, on_scene, broken);
    check_previews(w, on_scene, broken);
    // Runs before the later checks and updates live. Each check's broken entries are kept, not
    // only the first.
    check_history(w, on_scene, live, broken);
    check_controls(w, items, broken);
    check_configuration(w, broken);
    return broken;
}

// ------------------------------------------------------------ the storm

struct StormStats
{
    // Steps that ran to the end, counted after settle and before the checks.
    qint64 steps = 0;
    qint64 events = 0;   // synthetic input events sent
    qint64 commands = 0; // window commands called directly
    qint64 elapsed_ms = 0;
    // Selections added by tile drags that went through QDrag, summed over the run.
    qint64 real_drops = 0;
    qint64 loads_good = 0;
    qint64 loads_damaged = 0;
    qint64 loads_cancelled = 0; // their wait dialog was closed, which cancels them
    qint64 exports = 0;
    qint64 exports_skipped = 0;
    qint64 closes = 0;
    // Largest registry size seen after any step.
    int max_selections = 0;
    int max_history = 0;
    // Counted after each step, so a step that loads and then clears the image does not count.
    qint64 steps_with_image = 0;
    qint64 steps_with_preview = 0;
    // Filled by the log sink installed in run().
    QMap<QString, int> log_counts; // by message, numbers and details cut off
    // Tooltip labels that appeared during a step, counted by text kind.
    QMap<QString, int> tip_counts;
    QMap<QString, int> modals_closed; // by window title
    // Keyed by the action name from ACTIONS.
    QMap<QString, int> step_counts;
};

// Drives the random run against one window. run() repeats: pick a weighted action, let it send
// events or call commands, settle, then check the invariants. Actions share the held-button state,
// the pointer position and the step's description through members. All random choices come from
// rng, so the seed decides them together with the window's answers.
class Storm
{
public:
    // The random generator is seeded once from the settings and never reseeded during the run.
    Storm(ImageCropperWindow& window, QWidget& other, const StormFiles& files, const StormSettings& settings)
        : w(window)
        , other_window(other)
        , files(files)
        , settings(settings)
        , rng(settings.seed)
    {
    }

    // Runs to the step count; returns the failure report, empty when every
    // step held.
    QString run();
    StormStats stats;

private:
    // One entry of the weighted step table.
    struct Action
    {
        const char* name;
        int weight;          // while an image is loaded
        int weight_no_image; // while none is: mostly bring one in
        // Member function called for the step through a pointer to member.
        void (Storm::*run)();
    };
    static const Action ACTIONS[];

    ImageCropperWindow& w;
    QWidget& other_window;
    const StormFiles& files;
    const StormSettings& settings;
    QRandomGenerator rng;
    // Step index used by note() in the crash context.
    qint64 current_step = 0;
    // What the current step has done so far, built by note() and cleared at the start of each
    // step.
    QString description;
    // Descriptions of the latest steps, at most 12, printed with a failure.
    QStringList trail;
    // First postcondition or invariant failure. Once set, the run stops after the current step.
    QString failure;
    // Carried between checks; see check_history.
    LiveSet live;
    // Buttons believed held on the viewport across steps. A press in one step and its release
    // several steps later therefore send consistent button states.
    Qt::MouseButtons canvas_buttons = Qt::NoButton;
    // Last pointer position on the viewport. canvas_move and canvas_release continue from it.
    QPoint canvas_last;
    // Chooses where keys go and whether run() reactivates the main window before a step; only
    // other_window_active changes it.
    bool main_window_expected_active = true;
    // Every status passed to the exit hook during the run. It is never cleared, so one non-zero
    // status fails each later step.
    QList<int> exit_statuses;
    // Titles of modal windows closed during the step. The load steps inspect them.
    QStringList modal_titles_this_step;
    // Loads whose wait dialog the closer closed in this step: a cancelled
    // load, which changes nothing, is not a failed one.
    int loads_cancelled_this_step = 0;

    // Random choices.
    int between(int lo, int hi)
    {
        // Inclusive at both ends; hi must not be below lo. For example, between(-4, 4) draws
        // bounded(9), which is 0 to 8, and gives -4 to 4.
        return lo + static_cast<int>(rng.bounded(static_cast<quint32>(hi - lo + 1)));
    }
    // True for percent of the hundred values 1 to 100, so chance(55) succeeds 55 times in 100.
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    T pick(const QList<T>& list)
    {
        // The list must not be empty.
        return list.at(between(0, list.size() - 1));
    }
    Qt::KeyboardModifiers random_modifiers();
    Qt::MouseButton random_button();

    void note(const QString& text);
    void expect(bool condition, const QString& what)
    {
        // Keeps the first failure of the step and ignores later ones.
        if (!condition && failure.isEmpty())
            failure = QStringLiteral("postcondition: ") + what;
    }
    void settle();
    void close_popups_and_modals();
    const Action& choose_action();
    bool export_affordable() const;
    void recover_after_close();
    void wait_for_cancelled_load();
    QString report(qint64 step, const QString& what) const;

    // Event senders.
    void send_mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void send_wheel(QWidget* target, const QPoint& at, int delta, Qt::KeyboardModifiers modifiers);
    void send_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers,
                  const QString& text = QString());
    void click(QWidget* target, const QPoint& at, Qt::MouseButton button = Qt::LeftButton);
    void type_text(QWidget* target, const QString& text);
    QWidget* key_target();
    QPoint canvas_point();

    // Steps.
    void canvas_press();
    void canvas_move();
    void canvas_drag();
    void canvas_release();
    void canvas_double_click();
    void canvas_wheel();
    void canvas_context_menu();
    void shortcut_key();
    void escape_key();
    void typing();
    void focus_change();
    void spin_box();
    void preview_box();
    void prefix_field();
    void tool_bar_button();
    void zoom_control();
    void tile_drag();
    void tile_other_press();
    void drop_call();
    void shape_drop_event();
    void file_drop_event();
    void load_good();
    void load_damaged();
    void clipboard_paste();
    void clear_image();
    void undo();
    void clear_all();
    void clear_selected();
    void export_all();
    void save_folder_change();
    void copy_paste();
    void select_items();
    void cursor_warp();
    void wait();
    void other_window_active();
    void window_resize();
};

// With an image the weights sum to 121; without one they sum to 156. Loading a good file is then
// chosen 30 times in 156 (about 19 %) instead of 1 in 121, so the storm spends most steps with an
// image.
const Storm::Action Storm::ACTIONS[] = {
    {"canvas press", 7, 7, &Storm::canvas_press},
    {"canvas move", 7, 7, &Storm::canvas_move},
    {"canvas drag", 12, 12, &Storm::canvas_drag},
    {"canvas release", 5, 5, &Storm::canvas_release},
    {"canvas double click", 2, 2, &Storm::canvas_double_click},
    {"canvas wheel", 6, 6, &Storm::canvas_wheel},
    {"context menu", 1, 1, &Storm::canvas_context_menu},
    {"shortcut key", 14, 14, &Storm::shortcut_key},
    {"escape", 1, 1, &Storm::escape_key},
    {"typing", 4, 4, &Storm::typing},
    {"focus", 3, 3, &Storm::focus_change},
    {"spin box", 7, 7, &Storm::spin_box},
    {"preview box", 5, 5, &Storm::preview_box},
    {"prefix", 2, 2, &Storm::prefix_field},
    {"tool bar", 5, 5, &Storm::tool_bar_button},
    {"zoom control", 2, 2, &Storm::zoom_control},
    {"tile drag", 2, 2, &Storm::tile_drag},
    {"tile other press", 1, 1, &Storm::tile_other_press},
    {"drop call", 7, 7, &Storm::drop_call},
    {"shape drop event", 2, 2, &Storm::shape_drop_event},
    {"file drop event", 1, 1, &Storm::file_drop_event},
    {"load good", 1, 30, &Storm::load_good},
    {"load damaged", 1, 2, &Storm::load_damaged},
    {"clipboard paste", 1, 6, &Storm::clipboard_paste},
    {"clear image", 1, 1, &Storm::clear_image},
    {"undo", 2, 2, &Storm::undo},
    {"clear all", 1, 1, &Storm::clear_all},
    {"clear selected", 2, 2, &Storm::clear_selected},
    {"export", 2, 2, &Storm::export_all},
    {"save folder", 1, 1, &Storm::save_folder_change},
    {"copy paste", 4, 4, &Storm::copy_paste},
    {"select", 4, 4, &Storm::select_items},
    {"cursor warp", 2, 2, &Storm::cursor_warp},
    {"wait", 1, 1, &Storm::wait},
    {"other window", 1, 1, &Storm::other_window_active},
    {"window resize", 1, 1, &Storm::window_resize},
};

Qt::KeyboardModifiers Storm::random_modifiers()
{
    // 80 % no modifier, 10 % Ctrl, 5 % Shift, 5 % Alt. A single modifier at most, never a
    // combination.
    const int roll = between(1, 100);
    if (roll <= 80)
        return Qt::NoModifier;
    if (roll <= 90)
        return Qt::ControlModifier;
    if (roll <= 95)
        return Qt::ShiftModifier;
    return Qt::AltModifier;
}

Qt::MouseButton Storm::random_button()
{
    // Rolls 1-80 give the left button, 81-92 the right and 93-100 the middle.
    const int roll = between(1, 100);
    return roll <= 80 ? Qt::LeftButton : roll <= 92 ? Qt::RightButton : Qt::MiddleButton;
}

const Storm::Action& Storm::choose_action()
{
    // Picks the weight column by whether an image is loaded at the moment of choosing.
    const bool loaded = w.image_processor->has_image();
    const auto weight = [loaded](const Action& action) {
        return loaded ? action.weight : action.weight_no_image;
    };
    int total = 0;
    for (const Action& action : ACTIONS)
        total += weight(action);
    // Subtracts weights in table order until the roll reaches zero. For example, with an image a
    // roll of 8 passes "canvas press" (8 - 7 = 1) and lands on "canvas move" (1 - 7 = -6).
    int roll = between(1, total);
    for (const Action& action : ACTIONS) {
        roll -= weight(action);
        if (roll <= 0)
            return action;
    }
    return ACTIONS[0];
}

bool Storm::export_affordable() const
{
    // Sums rectangle areas over the registry. Each side is capped at 1e9 so that a product stays
    // below 1e18 and fits in qint64. For example, three 2000x2000 selections make 12,000,000
    // pixels, over the budget.
    qint64 pixels = 0;
    for (const ShapeItem* shape : w.shape_manager->shapes) {
        const QRectF r = shape->rect();
        pixels += static_cast<qint64>(std::min(r.width(), 1e9) * std::min(r.height(), 1e9));
    }
    return pixels <= EXPORT_PIXEL_BUDGET;
}

// Popups that run no loop of their own (a line edit's context menu) are
// closed here as well, so that no step starts with one open: it would take
// the next keys, as it does for a user.
void Storm::settle()
{
    // Events first, so that anything a step posted has run. Then any popup or modal it opened is
    // closed. Last, the deleteLater objects are destroyed, so the invariant checks never see an
    // object that is already scheduled for deletion.
    QCoreApplication::processEvents();
    close_popups_and_modals();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Any modal window or popup a step opens is closed as soon as it shows: from
// a timer while its loop runs, and from settle() after each step.
void Storm::close_popups_and_modals()
{
    // Closes up to four stacked popups per call, so one that refuses to close cannot hold the
    // loop.
    for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    // Only the topmost modal per call. The 10 ms timer calls again while a modal loop runs, and
    // settle() calls after each step, so nested modals go one by one.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal_titles_this_step << modal->windowTitle();
        ++stats.modals_closed[modal->windowTitle()];
        // reject() ends a dialog's exec() with a rejected result. Other modal widgets are simply
        // closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

// The crash context follows the description, so that a crash halfway through
// a step still names what the step had done so far.
void Storm::note(const QString& text)
{
    // Joins the parts with "; " and rebuilds the crash text each time. The replay count is
    // current_step + 1 because steps count from zero: a crash in step 41 needs 42 steps to repeat.
    description += (description.isEmpty() ? QString() : QStringLiteral("; ")) + text;
    set_crash_context(
        QStringLiteral("\n*** storm ended abnormally in step %1: %2\n*** replay: QUILLANE_STORM_SEED=%3 "
                       "QUILLANE_STORM_STEPS=%4 tst_storm_x11 storm\n")
            .arg(current_step)
            .arg(description)
            .arg(settings.seed)
            .arg(current_step + 1));
}

QString Storm::report(qint64 step, const QString& what) const
{
    // Same replay line as the crash context, with the last steps appended. The seed argument fills
    // both %2 places.
    return QStringLiteral(
               "%1\n  seed %2, step %3: %4\n  last steps:\n    %5\n  replay: QUILLANE_STORM_SEED=%2 "
               "QUILLANE_STORM_STEPS=%6 tst_storm_x11 storm")
        .arg(what)
        .arg(settings.seed)
        .arg(step)
        .arg(description, trail.join(QStringLiteral("\n    ")))
        .arg(step + 1);
}

void Storm::recover_after_close()
{
    // The window is hidden only when the close path ran with the exit hook in place of the process
    // exit. Anything else leaves it visible, and this returns at once.
    if (w.isVisible())
        return;
    ++stats.closes;
    // Counts the close and resets the quit state before bringing the window back, so that the
    // following steps act on the window as usual.
    reset_quit_state();
    main_window_expected_active = true;
    activate(w);
}

QString Storm::run()
{
    CrashReporter crash_reporter;
    // Saved so the hook can be put back after the run, even when the run stops early.
    const auto saved_exit_hook = ImageCropperWindow::exit_hook;
    // Records the status instead of ending the process, so that Escape and Ctrl+Q can be pressed
    // again and again.
    ImageCropperWindow::exit_hook = [this](int status) { exit_statuses << status; };
    // Stands in for the open-file dialog. Rolls 1-5 answer a good file, 6-8 a damaged path and
    // 9-10 an empty path. The answer is noted so a failure shows which file was opened.
    w.choose_image_file = [this](QWidget*) {
        const int roll = between(1, 10);
        const QString path = roll <= 5   ? pick(files.good_images).path
                             : roll <= 8 ? pick(files.damaged_images)
                                         : QString();
        note(QStringLiteral("open dialog answers \"%1\"").arg(path));
        return path;
    };
    // A 10 ms timer keeps firing inside any nested loop a step enters, such as a dialog's exec or
    // QDrag::exec, and closes what shows there.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [this] { close_popups_and_modals(); });
    closer.start();
    // Counts every log message by kind. It also counts the messages that start with the
    // cancellation prefix, which load_good and load_damaged read.
    qlog::set_sink([this](qlog::Level, const QString& message) {
        ++stats.log_counts[log_kind(message)];
        if (message.startsWith(QStringLiteral("图片加载已取消")))
            ++loads_cancelled_this_step;
    });

    QElapsedTimer clock;
    clock.start();
    for (qint64 step = 0; step < settings.steps; ++step) {
        // Regains activation that a previous step lost, but not while a modal is up, since
        // activating the main window then would fight the modal.
        if (main_window_expected_active && QApplication::activeWindow() != &w
            && !QApplication::activeModalWidget())
            activate(w);
        const Action& action = choose_action();
        current_step = step;
        description.clear();
        note(QString::fromLatin1(action.name));
        modal_titles_this_step.clear();
        loads_cancelled_this_step = 0;
        // Snapshot of the tooltips, so that only tips created by this step are counted.
        const QList<QLabel*> tips_before = w.active_tooltips;
        (this->*action.run)();
        // The window is settled and, if needed, brought back before the checks, so they see the
        // state the step leaves behind.
        settle();
        recover_after_close();
        for (QLabel* tip : w.active_tooltips) {
            if (!tips_before.contains(tip))
                ++stats.tip_counts[log_kind(tip->text())];
        }
        ++stats.steps;
        ++stats.step_counts[QString::fromLatin1(action.name)];
        if (settings.verbose)
            std::fprintf(stderr, "storm step %lld: %s\n", static_cast<long long>(step),
                         qPrintable(description));
        trail << QStringLiteral("%1: %2").arg(step).arg(description);
        // Keeps the latest 12 descriptions for the failure report.
        if (trail.size() > 12)
            trail.removeFirst();
        // The invariants are checked after every step. A broken one replaces any postcondition
        // failure of the same step.
        const QStringList broken = broken_invariants(w, live);
        if (!broken.isEmpty())
            failure = broken.join(QStringLiteral("\n  "));
        // Any non-zero status ever recorded fails the step, including one recorded in an earlier
        // step.
        if (std::any_of(exit_statuses.cbegin(), exit_statuses.cend(), [](int status) { return status != 0; }))
            failure = QStringLiteral("the close path ended with a status other than 0");
        stats.max_selections =
            std::max(stats.max_selections, static_cast<int>(w.shape_manager->shapes.size()));
        stats.max_history =
            std::max(stats.max_history, static_cast<int>(w.shape_manager->operation_history.size()));
        stats.steps_with_image += w.image_processor->has_image() ? 1 : 0;
        stats.steps_with_preview += w.preview_shapes.isEmpty() ? 0 : 1;
        if (!failure.isEmpty()) {
            // The failure text is wrapped with the seed, the step and the trail before the loop
            // ends.
            failure = report(step, failure);
            break;
        }
    }
    stats.elapsed_ms = clock.elapsed();
    // Removes the sink and stops the closer. It also puts back an open dialog that answers with no
    // file and restores the exit hook, so nothing of the storm outlives run().
    qlog::set_sink({});
    closer.stop();
    w.choose_image_file = [](QWidget*) { return QString(); };
    ImageCropperWindow::exit_hook = saved_exit_hook;
    return failure;
}

// ------------------------------------------------------------ event senders

void Storm::send_mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // Delivered synchronously with sendEvent straight to the widget, without passing through the X
    // server. The global position comes from the widget, so handlers that read it see a consistent
    // value.
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
    ++stats.events;
}

void Storm::send_wheel(QWidget* target, const QPoint& at, int delta, Qt::KeyboardModifiers modifiers)
{
    // Vertical angle delta only, with no pixel delta. By Qt's convention 120 is one notch of a
    // standard wheel, so the values 15 and -15 send an eighth of a notch.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    ++stats.events;
}

// Through QTest so that shortcuts see the key first, as with a real keyboard.
void Storm::send_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // Without text, QTest::keyClick is used. With text, a press and a release carry it, so
    // characters without their own key code still reach the widget as typed text.
    if (text.isEmpty()) {
        QTest::keyClick(target, key, modifiers);
    } else {
        QTest::sendKeyEvent(QTest::Press, target, key, text, modifiers);
        QTest::sendKeyEvent(QTest::Release, target, key, text, modifiers);
    }
    ++stats.events;
}

void Storm::click(QWidget* target, const QPoint& at, Qt::MouseButton button)
{
    // Press with the button held, then release with nothing held, always without modifiers.
    send_mouse(target, QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
    send_mouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
}

void Storm::type_text(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        // Qt's codes for letters and digits equal their upper-case ASCII values, so 'a' gives
        // 0x41, which is Qt::Key_A, with the text "a". Characters from 0x80 up go as Key_unknown
        // with their text.
        const ushort u = c.toUpper().unicode();
        const Qt::Key key = u < 0x80 ? static_cast<Qt::Key>(u) : Qt::Key_unknown;
        send_key(target, key, Qt::NoModifier, QString(c));
    }
}

// Where a key goes: the main window's focus widget while that window is meant
// to be active, else the other window. Closing a dialog lets the X server give
// the focus to whatever lies under the pointer, so the main window is made
// active again first; the target then does not depend on that timing.
QWidget* Storm::key_target()
{
    // Keys go to the other window while that one is meant to be active.
    if (!main_window_expected_active)
        return &other_window;
    if (QApplication::activeWindow() != &w)
        activate(w);
    // Falls back to the window itself when no widget in it has focus.
    return w.focusWidget() ? w.focusWidget() : &w;
}

// Half the time near an edge, a corner or the inside of a selection, so that
// handles and moves are hit; otherwise anywhere over the viewport and a
// little beyond it.
QPoint Storm::canvas_point()
{
    // region() is taken from a random selection on the scene, previews included.
    QWidget* viewport = w.view->viewport();
    const QList<ShapeItem*> shapes = shapes_on_scene(w.scene, Qt::DescendingOrder);
    if (!shapes.isEmpty() && chance(55)) {
        const ShapeItem* shape = pick(shapes);
        const QRectF r = shape->region();
        // The random fraction is drawn while the list is built, so each call uses the same number
        // of draws whatever is picked. For example, a region 100x80 at (20, 30) with fx 1 and fy
        // 0.5 aims at scene point (120, 70), then adds up to 4 px each way.
        const qreal fx = pick(QList<qreal>{0.0, 0.5, 1.0, rng.generateDouble()});
        const qreal fy = pick(QList<qreal>{0.0, 0.5, 1.0, rng.generateDouble()});
        const QPoint at = w.view->mapFromScene(QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()));
        return at + QPoint(between(-4, 4), between(-4, 4));
    }
    // Reaches 10 px past each edge, so presses and moves just outside the viewport occur too.
    return QPoint(between(-10, viewport->width() + 10), between(-10, viewport->height() + 10));
}

// ------------------------------------------------------------ canvas steps

void Storm::canvas_press()
{
    // Adds the button to those already held, so the press carries every button still down from
    // earlier steps.
    const Qt::MouseButton button = random_button();
    canvas_last = canvas_point();
    canvas_buttons |= button;
    const Qt::KeyboardModifiers modifiers = random_modifiers();
    note(QStringLiteral("press %1 at (%2, %3) mods %4")
             .arg(button)
             .arg(canvas_last.x())
             .arg(canvas_last.y())
             .arg(modifiers));
    send_mouse(w.view->viewport(), QEvent::MouseButtonPress, canvas_last, button, canvas_buttons, modifiers);
}

// Moves with the buttons still held, or hovering when none is.
void Storm::canvas_move()
{
    // A random walk of 1 to 6 steps of up to 40 px each, starting from the last position. The
    // buttons field carries whatever is held, and the event's own button is NoButton, as Qt
    // requires for moves.
    const int moves = between(1, 6);
    note(QStringLiteral("%1 moves with buttons %2 from (%3, %4)")
             .arg(moves)
             .arg(canvas_buttons)
             .arg(canvas_last.x())
             .arg(canvas_last.y()));
    for (int i = 0; i < moves; ++i) {
        canvas_last += QPoint(between(-40, 40), between(-40, 40));
        send_mouse(w.view->viewport(), QEvent::MouseMove, canvas_last, Qt::NoButton, canvas_buttons,
                   Qt::NoModifier);
    }
}

void Storm::canvas_drag()
{
    // Mostly left-button drags, so that selections are moved and resized.
    const Qt::MouseButton button = chance(90) ? Qt::LeftButton : random_button();
    const Qt::KeyboardModifiers modifiers = chance(85) ? Qt::NoModifier : random_modifiers();
    const QPoint from = canvas_point();
    const QPoint travel(between(-250, 250), between(-250, 250));
    const int moves = between(2, 10);
    // In 8 % of drags the button stays down. A later release, press or double click then meets a
    // held button.
    const bool release = chance(92);
    note(QStringLiteral("drag %1 from (%2, %3) by (%4, %5) in %6 moves%7")
             .arg(button)
             .arg(from.x())
             .arg(from.y())
             .arg(travel.x())
             .arg(travel.y())
             .arg(moves)
             .arg(release ? QString() : QStringLiteral(", button kept down")));
    QWidget* viewport = w.view->viewport();
    canvas_buttons |= button;
    send_mouse(viewport, QEvent::MouseButtonPress, from, button, canvas_buttons, modifiers);
    for (int i = 1; i <= moves; ++i) {
        // Points along the straight line. QPoint division rounds. For example, with travel (250,
        // -100) in 4 moves, the first point is from + (63, -25) and the last is exactly from +
        // travel.
        canvas_last = from + travel * i / moves;
        send_mouse(viewport, QEvent::MouseMove, canvas_last, Qt::NoButton, canvas_buttons, modifiers);
    }
    if (release) {
        canvas_buttons &= ~button;
        send_mouse(viewport, QEvent::MouseButtonRelease, canvas_last, button, canvas_buttons, modifiers);
    }
}

void Storm::canvas_release()
{
    // Releases the left, right or middle button, the first held in that order. With none held, it
    // releases a random button that was never pressed.
    const Qt::MouseButton button = canvas_buttons ? (canvas_buttons & Qt::LeftButton    ? Qt::LeftButton
                                                     : canvas_buttons & Qt::RightButton ? Qt::RightButton
                                                                                        : Qt::MiddleButton)
                                                  : random_button();
    canvas_buttons &= ~button;
    // Half the time the release lands away from the last move.
    if (chance(50))
        canvas_last = canvas_point();
    note(QStringLiteral("release %1 at (%2, %3)").arg(button).arg(canvas_last.x()).arg(canvas_last.y()));
    send_mouse(w.view->viewport(), QEvent::MouseButtonRelease, canvas_last, button, canvas_buttons,
               Qt::NoModifier);
}

// Sends the order Qt delivers for a double click: press, release, double-click, release.
void Storm::canvas_double_click()
{
    canvas_last = canvas_point();
    note(QStringLiteral("double click at (%1, %2)").arg(canvas_last.x()).arg(canvas_last.y()));
    QWidget* viewport = w.view->viewport();
    send_mouse(viewport, QEvent::MouseButtonPress, canvas_last, Qt::LeftButton, Qt::LeftButton,
               Qt::NoModifier);
    send_mouse(viewport, QEvent::MouseButtonRelease, canvas_last, Qt::LeftButton, Qt::NoButton,
               Qt::NoModifier);
    send_mouse(viewport, QEvent::MouseButtonDblClick, canvas_last, Qt::LeftButton, Qt::LeftButton,
               Qt::NoModifier);
    send_mouse(viewport, QEvent::MouseButtonRelease, canvas_last, Qt::LeftButton, Qt::NoButton,
               Qt::NoModifier);
    // Every held button is forgotten, although only the left one was released.
    canvas_buttons = Qt::NoButton;
}

void Storm::canvas_wheel()
{
    const QPoint at = canvas_point();
    const int turns = between(1, 4);
    const int delta = pick(QList<int>{120, -120, 240, -240, 15, -15});
    // Ctrl in 60 % of turns, otherwise the usual modifier odds, which can also give Ctrl.
    const Qt::KeyboardModifiers modifiers = chance(60) ? Qt::ControlModifier : random_modifiers();
    note(QStringLiteral("%1 wheel turns of %2 mods %3 at (%4, %5)")
             .arg(turns)
             .arg(delta)
             .arg(modifiers)
             .arg(at.x())
             .arg(at.y()));
    for (int i = 0; i < turns; ++i)
        send_wheel(w.view->viewport(), at, delta, modifiers);
}

void Storm::canvas_context_menu()
{
    // The event is sent directly to the widget. A popup menu it opens is closed by settle() or by
    // the closer's timer.
    QList<QWidget*> targets = {w.view->viewport(), w.prefix_input, w.tool_bar};
    for (QSpinBox* spin : all_spin_boxes(w))
        targets << spin;
    QWidget* target = pick(targets);
    const QPoint at(between(0, std::max(0, target->width() - 1)),
                    between(0, std::max(0, target->height() - 1)));
    note(QStringLiteral("context menu on %1").arg(QString::fromLatin1(target->metaObject()->className())));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    ++stats.events;
}

// ------------------------------------------------------------ keyboard

void Storm::shortcut_key()
{
    // Seventeen keys, each equally likely.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } keys[] = {
        {Qt::Key_W, Qt::NoModifier, "W"},           {Qt::Key_A, Qt::NoModifier, "A"},
        {Qt::Key_S, Qt::NoModifier, "S"},           {Qt::Key_D, Qt::NoModifier, "D"},
        {Qt::Key_Delete, Qt::NoModifier, "Delete"}, {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"}, {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
        {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"}, {Qt::Key_Q, Qt::ControlModifier, "Ctrl+Q"},
        {Qt::Key_0, Qt::ControlModifier, "Ctrl+0"}, {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},         {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},       {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
    };
    const auto& k = keys[between(0, static_cast<int>(std::size(keys)) - 1)];
    QWidget* target = key_target();
    // Ctrl+S is skipped under the same pixel budget as the export step. The skip happens after
    // key_target, which may already have reactivated the main window.
    if (k.key == Qt::Key_S && k.modifiers == Qt::ControlModifier && !export_affordable()) {
        ++stats.exports_skipped;
        note(QStringLiteral("Ctrl+S left out: selections over the export budget"));
        return;
    }
    note(QStringLiteral("key %1 to %2")
             .arg(QString::fromLatin1(k.name), QString::fromLatin1(target->metaObject()->className())));
    send_key(target, k.key, k.modifiers);
}

// The close path with the process exit swapped: it must report status 0.
void Storm::escape_key()
{
    // The target is computed first, since key_target may make the main window active. Whether the
    // window is active is read after that.
    QWidget* target = key_target();
    const bool active = QApplication::activeWindow() == &w;
    // An active main window must add exactly one exit status, and it must be 0.
    const int exits_before = exit_statuses.size();
    note(QStringLiteral("Escape to %1 (main window %2active)")
             .arg(QString::fromLatin1(target->metaObject()->className()),
                  active ? QString() : QStringLiteral("in")));
    const auto class_of = [](const QObject* o) {
        return o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("none");
    };
    // The focus and modal state before the key, captured for the failure message.
    const QString state =
        QStringLiteral("popup %1, modal %2, focus window %3, focus %4, visible %5")
            .arg(class_of(QApplication::activePopupWidget()), class_of(QApplication::activeModalWidget()),
                 class_of(QGuiApplication::focusWindow()), class_of(QApplication::focusWidget()),
                 QString::number(w.isVisible()));
    send_key(target, Qt::Key_Escape, Qt::NoModifier);
    // No expectation when the main window was not active, for example when the key went to the
    // other window.
    if (active)
        expect(exit_statuses.size() == exits_before + 1 && exit_statuses.last() == 0,
               QStringLiteral(
                   "Escape in the active window did not end the program with status 0 (before the key: ")
                   + state + QLatin1Char(')'));
}

void Storm::typing()
{
    // Digits, letters, characters that file names reject, a CJK character and a full-width space.
    // The text typed into spin boxes, the prefix field or the canvas thus meets characters that do
    // not parse or are not allowed in file names.
    static const QString alphabet = QStringLiteral("0123456789000-+ abxyzWASD/:*?\"<>|\\中　.");
    QString text;
    // Between 1 and 6 characters, each drawn on its own.
    for (int i = between(1, 6); i > 0; --i)
        text += alphabet.at(between(0, alphabet.size() - 1));
    QWidget* target = key_target();
    note(QStringLiteral("type \"%1\" into %2")
             .arg(text, QString::fromLatin1(target->metaObject()->className())));
    type_text(target, text);
}

void Storm::focus_change()
{
    QList<QWidget*> targets = {w.view, w.prefix_input, w.zoom_slider};
    for (QSpinBox* spin : all_spin_boxes(w))
        targets << spin;
    for (QCheckBox* check : w.preview_checkboxes)
        targets << check;
    QWidget* target = pick(targets);
    note(QStringLiteral("focus %1").arg(QString::fromLatin1(target->metaObject()->className())));
    // Focus is moved without any event that names a reason other than the mouse.
    target->setFocus(Qt::MouseFocusReason);
}

// ------------------------------------------------------------ side panel

void Storm::spin_box()
{
    const QList<QSpinBox*> spins = all_spin_boxes(w);
    QSpinBox* spin = pick(spins);
    const QString name = QStringLiteral("spin box %1").arg(spins.indexOf(spin));
    // Five equally likely ways to change a spin box.
    switch (between(0, 4)) {
    case 0: {
        // One random value from 1 to 2000 is drawn each time while the list is built, even when a
        // fixed value is picked.
        const QString digits = QString::number(pick(
            QList<int>{0, 1, 7, 50, 51, 99, 100, 101, 201, 600, 700, 1023, 1025, 99999, between(1, 2000)}));
        note(QStringLiteral("%1: select all, type %2").arg(name, digits));
        spin->setFocus(Qt::MouseFocusReason);
        // Ctrl+A selects the current text, so the typed digits replace it.
        send_key(spin, Qt::Key_A, Qt::ControlModifier);
        type_text(spin, digits);
        // Only half the edits are committed with Return.
        if (chance(50))
            send_key(spin, Qt::Key_Return, Qt::NoModifier);
        break;
    }
    case 1: {
        const Qt::Key key = pick(QList<Qt::Key>{Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown});
        note(QStringLiteral("%1: key %2").arg(name).arg(key));
        spin->setFocus(Qt::MouseFocusReason);
        send_key(spin, key, Qt::NoModifier);
        break;
    }
    case 2:
        note(QStringLiteral("%1: wheel").arg(name));
        send_wheel(spin, spin->rect().center(), chance(50) ? 120 : -120, Qt::NoModifier);
        break;
    case 3: {
        // The arrow buttons sit at the right end, one above the other.
        const QPoint at(spin->width() - 5, chance(50) ? 4 : spin->height() - 4);
        note(QStringLiteral("%1: click arrow at (%2, %3)").arg(name).arg(at.x()).arg(at.y()));
        click(spin, at);
        break;
    }
    default:
        note(QStringLiteral("%1: Backspace twice").arg(name));
        spin->setFocus(Qt::MouseFocusReason);
        // End, then two Backspaces, removes the last two characters of the text. A one-digit value
        // is left empty.
        send_key(spin, Qt::Key_End, Qt::NoModifier);
        send_key(spin, Qt::Key_Backspace, Qt::NoModifier);
        send_key(spin, Qt::Key_Backspace, Qt::NoModifier);
        break;
    }
}

void Storm::preview_box()
{
    const QString shape_type = pick(SHAPE_TYPES);
    QCheckBox* check = w.preview_checkboxes.value(shape_type);
    // Clicks reach disabled boxes too. Three times in four the box is clicked near its left end;
    // otherwise it gets focus and a Space.
    if (chance(75)) {
        note(QStringLiteral("click the %1 preview box (%2, %3)")
                 .arg(shape_type, check->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                      check->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked")));
        click(check, QPoint(8, check->height() / 2));
    } else {
        note(QStringLiteral("Space on the %1 preview box").arg(shape_type));
        check->setFocus(Qt::TabFocusReason);
        send_key(check, Qt::Key_Space, Qt::NoModifier);
    }
}

void Storm::prefix_field()
{
    // Prefixes with a slash, characters file names reject, blanks only, CJK text, markup and a
    // dot-dot.
    static const QStringList texts = {
        QStringLiteral("cut"),  QStringLiteral("a/b"),      QStringLiteral("x:y*z"), QStringLiteral("  "),
        QStringLiteral("中文"), QStringLiteral("<b>x</b>"), QStringLiteral("..")};
    // A name too long for the file system now and then: every export fails.
    const QString text = chance(5) ? QString(300, QLatin1Char('n')) : pick(texts);
    note(QStringLiteral("prefix: select all, type \"%1\"").arg(text));
    w.prefix_input->setFocus(Qt::MouseFocusReason);
    send_key(w.prefix_input, Qt::Key_A, Qt::ControlModifier);
    type_text(w.prefix_input, text);
}

// ------------------------------------------------------------ tool bar and zoom

void Storm::tool_bar_button()
{
    // Separators have no button, so they are left out of the pick.
    QList<QAction*> actions;
    for (QAction* action : w.tool_bar->actions()) {
        if (!action->isSeparator())
            actions << action;
    }
    QAction* action = pick(actions);
    // The export action is recognised by its text and is held to the same pixel budget as
    // export_all.
    if (action->text() == QStringLiteral("全部导出") && !export_affordable()) {
        ++stats.exports_skipped;
        note(QStringLiteral("全部导出 left out: selections over the export budget"));
        return;
    }
    QWidget* button = w.tool_bar->widgetForAction(action);
    note(QStringLiteral("tool bar \"%1\"").arg(action->text()));
    // Clicks the center of the tool button that stands for the action.
    click(button, button->rect().center());
}

void Storm::zoom_control()
{
    // Three buttons and the slider keys, each a quarter of the time.
    switch (between(0, 3)) {
    case 0:
        note(QStringLiteral("zoom in button"));
        click(w.zoom_in_btn, w.zoom_in_btn->rect().center());
        break;
    case 1:
        note(QStringLiteral("zoom out button"));
        click(w.zoom_out_btn, w.zoom_out_btn->rect().center());
        break;
    case 2:
        note(QStringLiteral("reset button"));
        click(w.reset_btn, w.reset_btn->rect().center());
        break;
    default: {
        // Keys that move the slider by a page or to either end.
        const Qt::Key key = pick(QList<Qt::Key>{Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End});
        note(QStringLiteral("slider key %1").arg(key));
        w.zoom_slider->setFocus(Qt::MouseFocusReason);
        send_key(w.zoom_slider, key, Qt::NoModifier);
        break;
    }
    }
}

// ------------------------------------------------------------ palette

// A left press on a tile runs QDrag::exec, which under xcb waits for the
// pointer. A timer inside that loop plays the hand: moves to a target, then a
// release or Escape; if the drag is still going long after, Escape again.
void Storm::tile_drag()
{
    const QString shape_type = pick(SHAPE_TYPES);
    ShapePreview* tile = w.shape_previews.value(shape_type);
    QWindow* handle = w.windowHandle();
    // A point at least 5 px inside the tile, so the tile must be at least 10 px in each direction.
    const QPoint start_local(between(5, tile->width() - 5), between(5, tile->height() - 5));
    const QPoint start = tile->mapToGlobal(start_local);
    QWidget* viewport = w.view->viewport();
    const bool to_canvas = chance(80);
    // 80 % of drags aim at a canvas point; the rest aim anywhere over the main window, outside the
    // canvas included.
    const QPoint target = to_canvas ? viewport->mapToGlobal(canvas_point())
                                    : w.mapToGlobal(QPoint(between(0, w.width()), between(0, w.height())));
    const int moves = between(2, 8);
    const bool drop = chance(80);
    note(QStringLiteral("tile drag %1 to (%2, %3) in %4 moves, then %5")
             .arg(shape_type)
             .arg(target.x())
             .arg(target.y())
             .arg(moves)
             .arg(drop ? QStringLiteral("release") : QStringLiteral("Escape")));

    // The registry size before the drag, so the selections it added can be counted.
    const int shapes_before = w.shape_manager->shapes.size();
    int tick = 0;
    QTimer hand;
    hand.setInterval(DRAG_TICK_MS);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        ++tick;
        // std::min stops the travel at the target after the last move. For example, from (100,
        // 400) to (500, 200) in 4 moves, tick 2 is at (300, 300).
        const QPoint global = start + (target - start) * std::min(tick, moves) / moves;
        const QPoint local = w.mapFromGlobal(global);
        if (tick <= moves) {
            QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            // Moves, the release and the Escapes go to the main window's QWindow, not to a widget.
            QApplication::sendEvent(handle, &move);
        } else if (tick == moves + 1 && drop) {
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(handle, &release);
        } else if (tick == moves + 1 || tick % 50 == 0) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(handle, &escape);
        }
        // Past the limit the hand stops, and the expect after the press reports the drag as stuck.
        if (tick > DRAG_GIVE_UP_TICKS)
            hand.stop();
        ++stats.events;
    });
    hand.start();
    // The press does not return until the drag ends, so the hand's ticks all run inside it.
    send_mouse(tile, QEvent::MouseButtonPress, start_local, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The drag has ended by now; stopping keeps the hand from firing on later steps.
    hand.stop();
    // Ends the press on the tile itself, since the drag's release went to the window handle.
    send_mouse(tile, QEvent::MouseButtonRelease, start_local, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    expect(tick <= DRAG_GIVE_UP_TICKS, QStringLiteral("a tile drag did not end on release or Escape"));
    // Zero after an Escape, a release outside the canvas or a refused drop.
    const int added = w.shape_manager->shapes.size() - shapes_before;
    stats.real_drops += added;
    note(QStringLiteral("%1 selection(s) added").arg(added));
}

// Right and middle presses on a tile start no drag.
void Storm::tile_other_press()
{
    // A right or middle click in the middle of a random tile.
    ShapePreview* tile = w.shape_previews.value(pick(SHAPE_TYPES));
    const Qt::MouseButton button = chance(50) ? Qt::RightButton : Qt::MiddleButton;
    note(QStringLiteral("press %1 on the %2 tile").arg(button).arg(tile->shape_type));
    click(tile, tile->rect().center(), button);
}

void Storm::drop_call()
{
    // In 5 % of calls one of three fixed strings goes in place of a type from SHAPE_TYPES: an
    // empty one, one made of other characters and one with a trailing space.
    static const QStringList odd_types = {QString(), QStringLiteral("三角形"), QStringLiteral("正方形 ")};
    const QString shape_type = chance(95) ? pick(SHAPE_TYPES) : pick(odd_types);
    // The handler takes scene coordinates, so the viewport point is mapped first.
    const QPointF at = w.view->mapToScene(canvas_point());
    note(QStringLiteral("drop handler \"%1\" at (%2, %3)").arg(shape_type).arg(at.x()).arg(at.y()));
    // Called directly, skipping drag events and their acceptance, so the handler alone must refuse
    // bad types.
    w._handle_shape_drop(shape_type, at);
    ++stats.commands;
}

// A drop on the canvas carrying any text: the view takes shape drags only.
void Storm::shape_drop_event()
{
    // Prefix forms with a type, an empty type, extra colon parts and plain text with no prefix.
    static const QStringList texts = {QStringLiteral("shape:正方形"), QStringLiteral("shape:矩形"),
                                      QStringLiteral("shape:圆形"),   QStringLiteral("shape:"),
                                      QStringLiteral("shape:圆形:x"), QStringLiteral("shape:a:b"),
                                      QStringLiteral("hello")};
    // Lives on the stack through both events; no drag leave is sent.
    QMimeData mime;
    mime.setText(pick(texts));
    const QPoint at = canvas_point();
    note(QStringLiteral("drop event \"%1\" on the viewport at (%2, %3)")
             .arg(mime.text())
             .arg(at.x())
             .arg(at.y()));
    QWidget* viewport = w.view->viewport();
    // Enter, then drop with no move between them.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    stats.events += 2;
}

void Storm::file_drop_event()
{
    QList<QUrl> urls;
    // One to three URLs: a good file in 50 %, a damaged path in 30 % and a remote address in 20 %.
    // Only the first is named in the note.
    for (int i = between(1, 3); i > 0; --i) {
        const int roll = between(1, 10);
        urls << (roll <= 5   ? QUrl::fromLocalFile(pick(files.good_images).path)
                 : roll <= 8 ? QUrl::fromLocalFile(pick(files.damaged_images))
                             : QUrl(QStringLiteral("https://example.org/a.png")));
    }
    QMimeData mime;
    mime.setUrls(urls);
    note(QStringLiteral("file drop of %1 on the window").arg(urls.first().toString()));
    // Sent to the main window at a fixed point, not to the canvas.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    stats.events += 2;
}

// ------------------------------------------------------------ commands

void Storm::wait_for_cancelled_load()
{
    // Nothing to wait for unless a cancelled load is still running.
    if (!w.cancelled_load_running())
        return;
    note(QStringLiteral("wait for a cancelled load to end"));
    // Waits up to 60 s; if the load still runs, the step fails.
    expect(QTest::qWaitFor([this] { return !w.cancelled_load_running(); }, CANCELLED_LOAD_WAIT_MS),
           QStringLiteral("a cancelled load did not end"));
}

void Storm::load_good()
{
    const GoodImage image = pick(files.good_images);
    wait_for_cancelled_load();
    // Read after the wait, so a cancelled load that ends during the wait cannot skew the
    // comparison.
    const QSize size_before = w.image_processor->image.size();
    note(QStringLiteral("load %1").arg(QFileInfo(image.path).fileName()));
    w._load_image(image.path);
    ++stats.commands;
    // A cancellation logged during the call means the closer closed the wait dialog. The image
    // must then keep its earlier size.
    if (loads_cancelled_this_step > 0) {
        // On a slow machine the load outlived its delay, and the closer
        // closed its wait dialog: that cancels the load.
        ++stats.loads_cancelled;
        note(QStringLiteral("the load was cancelled"));
        expect(w.image_processor->image.size() == size_before,
               QStringLiteral("a cancelled load changed the image"));
        return;
    }
    ++stats.loads_good;
    // A good file must load at the size it was written with, drop every selection and open no
    // dialog.
    expect(w.image_processor->has_image() && w.image_processor->image.size() == image.size,
           QStringLiteral("a good image did not load at its size"));
    expect(w.shape_manager->shapes.isEmpty(), QStringLiteral("selections stayed registered after a load"));
    expect(modal_titles_this_step.isEmpty(), QStringLiteral("a good image load opened a dialog"));
}

void Storm::load_damaged()
{
    const QString path = pick(files.damaged_images);
    // Both snapshots are taken before the wait, and the wait must not change them either. The
    // selection list is copied and compared pointer by pointer.
    const QSize size_before = w.image_processor->image.size();
    const QList<ShapeItem*> shapes_before = w.shape_manager->shapes;
    wait_for_cancelled_load();
    note(QStringLiteral("load damaged \"%1\"").arg(path));
    w._load_image(path);
    ++stats.commands;
    // Lets any box the load left open be closed and recorded before the titles are read.
    settle();
    if (loads_cancelled_this_step > 0) {
        ++stats.loads_cancelled;
        note(QStringLiteral("the load was cancelled"));
    } else {
        ++stats.loads_damaged;
        // Without cancellation, a modal with exactly this title must have been closed during the
        // step.
        expect(modal_titles_this_step.contains(QStringLiteral("错误")),
               QStringLiteral("a damaged image gave no \"错误\" box"));
    }
    expect(w.image_processor->image.size() == size_before && w.shape_manager->shapes == shapes_before,
           QStringLiteral("a failed load changed the image or the selections"));
}

void Storm::clipboard_paste()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // 50 % an image of random size, 20 % text, 10 % unreadable image data, 20 % an empty
    // clipboard.
    const int roll = between(1, 10);
    QSize expected;
    if (roll <= 5) {
        // Sizes start at 1x1, so expected is valid exactly when an image was placed.
        expected = QSize(between(1, 400), between(1, 300));
        clipboard->setImage(pattern_image(expected.width(), expected.height()));
        note(QStringLiteral("clipboard image %1x%2").arg(expected.width()).arg(expected.height()));
    } else if (roll <= 7) {
        const QString text = pick(QStringList{QStringLiteral("just text"), QStringLiteral("a\x01/b:c"),
                                              QStringLiteral("中文前缀"), QStringLiteral("150")});
        clipboard->setText(text);
        note(QStringLiteral("clipboard text \"%1\"").arg(text));
    } else if (roll <= 8) {
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-qt-image"), QByteArray("garbage"));
        // QClipboard takes ownership of the mime data, so it is not deleted here.
        clipboard->setMimeData(mime);
        note(QStringLiteral("clipboard with an unreadable image"));
    } else {
        clipboard->clear();
        note(QStringLiteral("clipboard cleared"));
    }
    const QSize size_before = w.image_processor->image.size();
    // The clipboard is changed every time, but pasted only 70 % of the time, so a later paste, or
    // Ctrl+V, can meet an older content.
    if (chance(70)) {
        note(QStringLiteral("paste image"));
        w._paste_image();
        ++stats.commands;
        // With an image the loaded image must take its size; otherwise the image must keep its
        // size, and the latest tip must be the no-image message.
        expect(expected.isValid() ? w.image_processor->image.size() == expected
                                  : w.image_processor->image.size() == size_before,
               QStringLiteral("pasting from the clipboard gave the wrong image"));
        if (!expected.isValid())
            expect(last_tip(w) == QStringLiteral("剪贴板中无图片"),
                   QStringLiteral("a paste without an image did not say so"));
    }
}

void Storm::clear_image()
{
    note(QStringLiteral("clear image"));
    w._clear_image();
    ++stats.commands;
    // After clearing, no image, no registered selection and no copy buffer may remain.
    expect(!w.image_processor->has_image() && w.shape_manager->shapes.isEmpty() && !w.copied_shape_data,
           QStringLiteral("clearing left an image, a selection or the copy buffer"));
}

// Mostly through the command, sometimes through Ctrl+Z; often several in a row
// so that deletions and clears are undone too, not only the latest drop.
void Storm::undo()
{
    // One undo twice as often as two, three or five in a row.
    const int times = pick(QList<int>{1, 1, 2, 3, 5});
    for (int i = 0; i < times; ++i) {
        const int history = w.shape_manager->operation_history.size();
        note(QStringLiteral("undo with %1 entries").arg(history));
        w._undo_last_shape();
        ++stats.commands;
        // Each call must remove exactly one entry, or none from an empty history. For example, 3
        // entries must become 2, and 0 stay 0.
        expect(w.shape_manager->operation_history.size() == std::max(0, history - 1),
               QStringLiteral("an undo did not take exactly one entry"));
    }
}

void Storm::clear_all()
{
    note(QStringLiteral("clear all with %1 registered").arg(w.shape_manager->shapes.size()));
    w._clear_all_shapes();
    ++stats.commands;
    // Only the registry is checked here; where the removed selections went is left to the history
    // check.
    expect(w.shape_manager->shapes.isEmpty(), QStringLiteral("clear all left selections registered"));
}

void Storm::clear_selected()
{
    note(QStringLiteral("clear selected"));
    // No postcondition of its own; the invariant checks judge the result.
    w._clear_selected_shape();
    ++stats.commands;
}

void Storm::export_all()
{
    // Left out when the registered selections cover more pixels than the budget; counted as
    // skipped.
    if (!export_affordable()) {
        ++stats.exports_skipped;
        note(QStringLiteral("export left out: selections over the export budget"));
        return;
    }
    note(QStringLiteral("export %1 selection(s) to %2")
             .arg(w.shape_manager->shapes.size())
             .arg(QFileInfo(w.config.save_path).exists() ? QStringLiteral("the folder")
                                                         : QStringLiteral("a missing folder")));
    // Called directly, so no key or button is involved.
    w._export_all();
    ++stats.commands;
    ++stats.exports;
    // Nothing is checked when the save path is missing or is a file.
    const QFileInfo folder(w.config.save_path);
    if (folder.isDir()) {
        // The lookahead pattern matches names that do not end in .png, so only those stay in the
        // list. For example, "storm_1.png" is dropped and "storm_1.png.part" is kept, failing the
        // step. Hidden and system entries are listed as well.
        const QStringList leftovers = QDir(folder.filePath())
                                          .entryList(QDir::Files | QDir::Hidden | QDir::System)
                                          .filter(QRegularExpression(QStringLiteral("^(?!.*\\.png$)")));
        expect(leftovers.isEmpty(), QStringLiteral("the export left files behind: ") + leftovers.join(", "));
    }
}

// The save folder comes and goes, or a file stands in its way; the export
// step then has to report it. The folder is also emptied now and then so
// that a long run does not fill the disk.
void Storm::save_folder_change()
{
    const QString folder = files.save_folder;
    // Both removals run: removeRecursively clears a folder, and QFile::remove clears a file that
    // stands in its place. Whichever one exists is gone afterwards.
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    const int roll = between(1, 10);
    // Rolls 1-6 recreate an empty folder, 7-9 leave it missing and 10 puts a file in its place.
    if (roll <= 6) {
        QDir().mkpath(folder);
        note(QStringLiteral("save folder emptied"));
    } else if (roll <= 9) {
        note(QStringLiteral("save folder removed"));
    } else {
        write_file(folder, QByteArray("in the way"));
        note(QStringLiteral("a file stands where the save folder was"));
    }
    // Mostly prefix-only naming, otherwise the default mode.
    w.config.naming_mode = chance(85) ? NAMING_PREFIX_ONLY : DEFAULT_NAMING_MODE;
}

void Storm::copy_paste()
{
    // Copy 40 % and paste 60 %, so pastes also meet an empty copy buffer.
    if (chance(40)) {
        note(QStringLiteral("copy"));
        w._copy_selected_shape();
    } else {
        note(QStringLiteral("paste"));
        w._paste_copied_shape();
    }
    ++stats.commands;
}

// Clicking selects as well; this reaches several at once, previews included.
void Storm::select_items()
{
    const QList<ShapeItem*> shapes = shapes_on_scene(w.scene, Qt::DescendingOrder);
    // One time in five, and always when the scene holds no selection, everything is deselected.
    if (chance(20) || shapes.isEmpty()) {
        note(QStringLiteral("clear the scene selection"));
        w.scene->clearSelection();
        return;
    }
    int count = 0;
    for (ShapeItem* shape : shapes) {
        // Each item is selected or deselected independently, with a 40 % chance of being selected.
        const bool selected = chance(40);
        shape->setSelected(selected);
        count += selected ? 1 : 0;
    }
    note(QStringLiteral("select %1 of %2 selections").arg(count).arg(shapes.size()));
}

void Storm::cursor_warp()
{
    // 80 % over the canvas, otherwise any point from 0 to 1599 across and 0 to 999 down.
    const QPoint at = chance(80) ? w.view->viewport()->mapToGlobal(canvas_point())
                                 : QPoint(between(0, 1599), between(0, 999));
    note(QStringLiteral("pointer to (%1, %2)").arg(at.x()).arg(at.y()));
    QCursor::setPos(at);
    // The warp makes the X server send real motion events; reading the
    // pointer back is a round trip after which they are on their way, and
    // the short wait delivers them within this step rather than at a random
    // later one.
    QCursor::pos();
    QTest::qWait(20);
}

void Storm::wait()
{
    // Lets timers, tooltips and background loads run for a while with no input.
    const int ms = pick(QList<int>{20, 100, 350, 1400});
    note(QStringLiteral("wait %1 ms").arg(ms));
    QTest::qWait(ms);
}

void Storm::other_window_active()
{
    // Switches away only while the main window is meant to be active. Otherwise, and in the other
    // half of the cases, it goes back.
    if (chance(50) && main_window_expected_active) {
        note(QStringLiteral("another window becomes active"));
        main_window_expected_active = false;
        activate(other_window);
    } else {
        note(QStringLiteral("the main window becomes active again"));
        // The flag is set before the activation, so key_target follows it even if the activation
        // is slow.
        main_window_expected_active = true;
        activate(w);
    }
}

void Storm::window_resize()
{
    // Width 700 to 1500, height 500 to 950.
    const QSize size(between(700, 1500), between(500, 950));
    note(QStringLiteral("resize window to %1x%2").arg(size.width()).arg(size.height()));
    w.resize(size);
    // The X server answers later; wait, so that the next steps see the new
    // layout whatever the timing (a size below the window's minimum never comes).
    if (!QTest::qWaitFor([&] { return w.size() == size; }, 1000))
        note(QStringLiteral("the window kept %1x%2").arg(w.width()).arg(w.height()));
}

// ------------------------------------------------------------ the test

// Qt's warnings while it lives.
class WarningRecorder
{
public:
    // The handler must be a plain function pointer, so the lambda captures nothing and reaches the
    // recorder through the static pointer. Only one recorder may exist at a time.
    WarningRecorder()
    {
        recorder = this;
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Only warnings are kept. Other message types go to neither the list nor the
                // previous handler while the recorder lives.
                if (type == QtWarningMsg)
                    recorder->warnings << text;
            });
    }
    ~WarningRecorder()
    {
        // Puts back the handler that was in place before.
        qInstallMessageHandler(previous_);
        recorder = nullptr;
    }
    QStringList warnings;

private:
    static WarningRecorder* recorder;
    QtMessageHandler previous_;
};
WarningRecorder* WarningRecorder::recorder = nullptr;

// The figures of a run, the ones a long run is documented with first.
void print_summary(const StormSettings& settings, const StormStats& s)
{
    // At least one millisecond, so the rates never divide by zero.
    const double seconds = std::max<qint64>(1, s.elapsed_ms) / 1000.0;
    QStringList modals;
    for (auto it = s.modals_closed.cbegin(); it != s.modals_closed.cend(); ++it)
        modals << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    qInfo(
        "storm seed %u: %lld steps in %.1f s (%.1f steps/s), %lld events and %lld commands (%.1f/s); "
        "%lld real tile drops, %lld good, %lld damaged and %lld cancelled loads, %lld exports (%lld left out), "
        "%lld closes; "
        "at most %d selections and %d history entries; modal windows closed: %s",
        settings.seed, static_cast<long long>(s.steps), seconds, s.steps / seconds,
        static_cast<long long>(s.events), static_cast<long long>(s.commands),
        (s.events + s.commands) / seconds, static_cast<long long>(s.real_drops),
        static_cast<long long>(s.loads_good), static_cast<long long>(s.loads_damaged),
        static_cast<long long>(s.loads_cancelled), static_cast<long long>(s.exports), static_cast<long long>(s.exports_skipped),
        static_cast<long long>(s.closes), s.max_selections, s.max_history,
        qPrintable(modals.join(QStringLiteral(", "))));
    qInfo("steps with an image: %lld, with a preview: %lld", static_cast<long long>(s.steps_with_image),
          static_cast<long long>(s.steps_with_preview));
    // The count tables are printed only in verbose runs.
    if (!settings.verbose)
        return;
    const QList<QPair<const char*, const QMap<QString, int>*>> tables = {
        {"log", &s.log_counts}, {"tip", &s.tip_counts}, {"step", &s.step_counts}};
    for (const auto& table : tables) {
        for (auto it = table.second->cbegin(); it != table.second->cend(); ++it)
            qInfo("  %s %6d  %s", table.first, it.value(), qPrintable(it.key()));
    }
}

// One way to break the window's state behind its back, for the checker's own
// test; it returns what undoes the damage before the window is destroyed.
using Breakage = std::function<std::function<void()>(ImageCropperWindow&)>;

} // namespace

// Lets a Breakage be stored in a QtTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Breakage)

class TestStormX11 : public QObject
{
    Q_OBJECT

public:
    // Where the hidden help dialogs' browser would open a page.
    Q_INVOKABLE void swallow_url(const QUrl&) {}

private slots:
    // Each test function below creates its own window and checks under the real xcb platform.
    void initTestCase();
    void invariant_checker_catches_broken_states_data();
    void invariant_checker_catches_broken_states();
    void shape_drag_leaving_the_canvas_warns_nothing();
    void selection_taken_away_mid_resize_moves_again_after_undo();
    void storm();
};

void TestStormX11::initTestCase()
{
    // The storm depends on real X behaviour, such as QDrag's loop, pointer warps and focus, so any
    // other platform fails at once.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The hidden help dialogs open the forum in a browser; never here.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "swallow_url");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "swallow_url");
}

void TestStormX11::invariant_checker_catches_broken_states_data()
{
    // Each row damages a working window and names a text the report must contain. The empty text
    // of the healthy row means nothing may be reported.
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<QString>("expected");
    // The repair for rows that leave nothing to undo.
    const auto nothing = [] {};
    // Requires a registered selection; the test body drops two before any breakage.
    const auto first = [](ImageCropperWindow& w) { return w.shape_manager->shapes.first(); };

    QTest::newRow("healthy") << Breakage([=](ImageCropperWindow&) { return nothing; }) << QString();
    QTest::newRow("registered but off the scene") << Breakage([=](ImageCropperWindow& w) {
        w.scene->removeItem(first(w)); // the registry still names it and frees it
        return nothing;
    }) << QStringLiteral("is not on the scene");
    QTest::newRow("on the scene but unregistered") << Breakage([=](ImageCropperWindow& w) {
        // The selection stays on the scene but leaves the registry.
        w.shape_manager->shapes.removeFirst();
        return nothing;
    }) << QStringLiteral("on the scene but not registered");
    QTest::newRow("preview registered") << Breakage([=](ImageCropperWindow& w) {
        // Needs a held preview; the test body checks the square's box first.
        w.shape_manager->shapes << w.preview_shapes.first();
        return nothing;
    }) << QStringLiteral("is registered");
    QTest::newRow("history names an unknown selection") << Breakage([=](ImageCropperWindow& w) {
        // Freed by the registry, which deletes off-scene selections it names.
        w.shape_manager->operation_history.append({UNDO_DELETE, {new ShapeItem(SHAPE_RECT, 10)}, {}, {}, false, {}});
        return nothing;
    }) << QStringLiteral("neither on the scene nor kept alive");
    QTest::newRow("kept off the scene mid-resize") << Breakage([=](ImageCropperWindow& w) {
        // Taken off both the scene and the registry, then marked as resizing.
        ShapeItem* shape = first(w);
        w.scene->removeItem(shape);
        w.shape_manager->remove_shape(shape);
        shape->resizing = true;
        return nothing;
    }) << QStringLiteral("in the middle of a resize");
    QTest::newRow("preview held off the scene") << Breakage([=](ImageCropperWindow& w) {
        ShapeItem* preview = w.preview_shapes.first();
        w.scene->removeItem(preview);
        // The repair empties the map and deletes the detached preview before the window is
        // destroyed.
        return std::function<void()>([&w, preview] {
            w.preview_shapes.clear();
            delete preview;
        });
    }) << QStringLiteral("which is not on the scene");
    QTest::newRow("spin box enabled without an image") << Breakage([=](ImageCropperWindow& w) {
        w._clear_image();
        // The image is cleared first, so an enabled spin box is out of place.
        w.shape_size_spins.first()->setEnabled(true);
        return nothing;
    }) << QStringLiteral("a spin box is enabled while an image is not loaded");
    QTest::newRow("box checked without an image") << Breakage([=](ImageCropperWindow& w) {
        w._clear_image();
        // Blocks the box's signals, so only its checked state changes and no handler runs.
        const QSignalBlocker blocker(w.preview_checkboxes.first());
        w.preview_checkboxes.first()->setChecked(true);
        return nothing;
    }) << QStringLiteral("checked while no image is loaded");
    QTest::newRow("two boxes checked") << Breakage([=](ImageCropperWindow& w) {
        // The square's box is already checked by the test body, so checking the circle's makes
        // two.
        QCheckBox* circle = w.preview_checkboxes.value(SHAPE_CIRCLE);
        const QSignalBlocker blocker(circle);
        circle->setChecked(true);
        return nothing;
    }) << QStringLiteral("2 preview boxes are checked at once");
    QTest::newRow("pixmap left after the image") << Breakage([=](ImageCropperWindow& w) {
        // Clears the processor behind the window's back, so its pixmap item stays on the scene.
        w.image_processor->clear();
        return nothing;
    }) << QStringLiteral("1 pixmap items on the scene while an image is not loaded");
    QTest::newRow("size and rectangle differ") << Breakage([=](ImageCropperWindow& w) {
        // Changes the rectangle but not the stored 100-wide size, so the rectangle and the size
        // disagree.
        first(w)->setRect(0, 0, 50, 60);
        return nothing;
    }) << QStringLiteral("but its rectangle is 50x60");
    QTest::newRow("control and configuration differ") << Breakage([=](ImageCropperWindow& w) {
        // The expected text needs the rectangle's height control to show 100 at this point.
        w.shape_manager->shape_configs[SHAPE_RECT].height = 77;
        return nothing;
    }) << QStringLiteral("height control shows 100 but 77 is configured");
}

// The storm's checker must see each of these, or a passing storm means little.
void TestStormX11::invariant_checker_catches_broken_states()
{
    // Builds the same starting state for every row: a 300x200 image, a square and a rectangle, and
    // the square's preview.
    QFETCH(Breakage, breakage);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(pattern_image(300, 200).save(path));
    ImageCropperWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w._load_image(path);
    w._handle_shape_drop(SHAPE_SQUARE, QPointF(60, 60));
    w._handle_shape_drop(SHAPE_RECT, QPointF(200, 120));
    w.preview_checkboxes.value(SHAPE_SQUARE)->setChecked(true);
    LiveSet live;
    // The untouched window must pass. This first call also fills live for the check after the
    // breakage.
    QCOMPARE(broken_invariants(w, live), QStringList());

    const std::function<void()> repair = breakage(w);
    const QString broken = broken_invariants(w, live).join(QLatin1Char('\n'));
    // The repair runs before any comparison. A failing QCOMPARE returns from the function at once,
    // and the window must be in a state it can be destroyed from by then.
    repair();
    if (expected.isEmpty())
        QCOMPARE(broken, QString());
    else
        QVERIFY2(broken.contains(expected), qPrintable(broken));
}

// Each tile drag that left the canvas again, or was cancelled over it, used
// to make Qt warn "QGraphicsView::dragLeaveEvent: drag leave received before
// drag enter": the view takes shape drags in its own dragEnterEvent, without
// QGraphicsView's, so QGraphicsView's dragLeaveEvent found no drag to end.
void TestStormX11::shape_drag_leaving_the_canvas_warns_nothing()
{
    // The enter must be accepted first, so the leave meets a drag the view took.
    ImageCropperWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QMimeData mime;
    mime.setText(QStringLiteral("shape:") + SHAPE_SQUARE);
    QWidget* viewport = w.view->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());

    // Installed after the enter, so only warnings raised by the leave are counted.
    WarningRecorder recorder;
    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport, &leave);
    QVERIFY2(recorder.warnings.isEmpty(), qPrintable(recorder.warnings.join(QLatin1Char('\n'))));
}

// A selection taken off the scene while its resize is under way (Delete with
// the button still down) loses the mouse without a release. It used to keep
// resizing = true, its handle and ItemIsMovable = false, so that once undo
// brought it back a drag from its inside could not move it.
void TestStormX11::selection_taken_away_mid_resize_moves_again_after_undo()
{
    // A 400x300 image with one square dropped at its center.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(pattern_image(400, 300).save(path));
    ImageCropperWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w._load_image(path);
    w._handle_shape_drop(SHAPE_SQUARE, QPointF(200, 150));
    QCOMPARE(w.shape_manager->shapes.size(), 1);
    ShapeItem* square = w.shape_manager->shapes.first();
    QWidget* viewport = w.view->viewport();
    // Maps scene points to the viewport. Moves carry NoButton as the event's button and the held
    // buttons separately.
    const auto mouse = [&](QEvent::Type type, const QPointF& scene_at, Qt::MouseButtons buttons) {
        const QPoint at = w.view->mapFromScene(scene_at);
        QMouseEvent event(type, at, viewport->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };

    // Three pixels inside the right edge, to catch a resize handle rather than the inside.
    const QPointF right_edge(square->region().right() - 3, square->region().center().y());
    mouse(QEvent::MouseButtonPress, right_edge, Qt::LeftButton);
    QVERIFY(square->resizing);
    // Removes the selection while the button is still down.
    w._clear_selected_shape();
    // The release arrives after the square has left the scene.
    mouse(QEvent::MouseButtonRelease, right_edge, Qt::NoButton);
    w._undo_last_shape();
    QCOMPARE(square->scene(), w.scene);

    // A drag from the inside must now move the square without resizing it.
    const QRectF rect_before = square->rect();
    const QPointF pos_before = square->pos();
    const QPointF inside = square->region().center();
    mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    for (int dx = 10; dx <= 40; dx += 10)
        mouse(QEvent::MouseMove, inside + QPointF(dx, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inside + QPointF(40, 0), Qt::NoButton);
    QCOMPARE(square->rect(), rect_before);
    QVERIFY(square->pos() != pos_before);
}

void TestStormX11::storm()
{
    // Files are written before the window exists, and the save folder is created with them.
    const StormSettings settings = StormSettings::from_environment();
    StormFiles files;
    QVERIFY(files.create());

    ImageCropperWindow window(test_settings(), test_preferences());
    // Exports go to the storm's own folder with a fixed prefix.
    window.config.save_path = files.save_folder;
    window.config.naming_mode = NAMING_PREFIX_ONLY;
    window.config.file_prefix = QStringLiteral("storm");
    window.prefix_input->setText(QStringLiteral("storm"));
    // The window sits at the origin and the other window well away from it, so the two do not
    // start out overlapping.
    window.move(0, 0);
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(200, 150);
    other.move(1350, 800);
    other.show();
    // The storm starts only once the main window is active.
    QVERIFY(activate(window));

    Storm storm(window, other, files, settings);
    const QString failure = storm.run();
    // The summary is printed whether or not the run failed.
    print_summary(settings, storm.stats);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(storm.stats.steps > 0);
}

int main(int argc, char* argv[])
{
    // QtTest ends a test function after five minutes; a long storm needs
    // about a tenth of a second a step, more in the sanitizer build.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        // The default allows (steps / 2 + 300) seconds: 1500 steps give 1,050 s, and 20,000 steps
        // give 10,300 s. A timeout set by the caller is left alone.
        const qint64 steps = env_number("QUILLANE_STORM_STEPS", DEFAULT_STEPS);
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((steps / 2 + 300) * 1000));
    }
    // Like the program: no forced 96 dpi, which QTEST_MAIN would set.
    QApplication app(argc, argv);
    // QApplication is created directly, so QtTest's own main and its dpi setting are not used.
    TestStormX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storm_x11.moc"
