#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Program-wide constants.
extern const QString APP_NAME;
// The program's version ("1.2.0"), set once in CMakeLists.txt. The window
// title keeps its own text.
extern const QString APP_VERSION;
constexpr int DEFAULT_SHAPE_WIDTH = 200;
constexpr int MIN_SHAPE_SIZE = 1;
// The largest size and corner radius the numeric fields take.
constexpr int MAX_SHAPE_SIZE = 99999;
constexpr int MAX_CORNER_RADIUS = 100;
extern const QString SHAPE_SQUARE; // "正方形"
extern const QString SHAPE_RECT;   // "矩形"
extern const QString SHAPE_CIRCLE; // "圆形"
extern const QStringList SHAPE_TYPES;
// The English names of the shape types in files and options, in the order
// of SHAPE_TYPES: "square", "rectangle", "circle".
extern const QStringList SHAPE_NAMES;
QString shape_name(const QString& shape_type);     // "正方形" -> "square"; empty when unknown
QString shape_type_from_name(const QString& name); // "circle" -> "圆形"; empty when unknown
// The plain text a palette drag carries: this prefix, then the shape type.
extern const QString SHAPE_DRAG_PREFIX;
extern const QString DEFAULT_FILE_PREFIX;
// Naming modes: "prefix_with_datetime" (the default) and "prefix_only".
extern const QString NAMING_WITH_DATETIME;
extern const QString NAMING_PREFIX_ONLY;
extern const QString DEFAULT_NAMING_MODE;
constexpr bool DEFAULT_SHOW_CUSTOM_TEXT = true;
// The community forum opened by the hidden help dialogs.
extern const QString FORUM_URL;

// The folder that holds the running executable, absolute.
QString get_base_path();
// A file of the resource folder: res/ beside the executable, or the
// installed icons of an installed program (app_paths.h).
QString resource_file(const QString& name);
// Decided once at start, with native separators: beside the executable in
// portable mode, in the user's folders in installed mode (app_paths.h).
const QString& DEFAULT_SAVE_PATH();
const QString& CONFIG_FILE();

// Square-like types keep width == height; corner-capable types may be rounded.
bool is_square_like(const QString& shape_type);
bool is_corner_capable(const QString& shape_type);

// The characters a file-name prefix may not hold: \ / : * ? " < > | and U+0000..U+001F.
bool is_forbidden_prefix_char(QChar c);
bool has_forbidden_prefix_chars(const QString& text);
QString remove_forbidden_prefix_chars(const QString& text);
// The prefix that a typed text stands for: trimmed, or the default when blank.
QString prefix_in_use(const QString& text);

// "Quillane v1.1", with " - Zentrobel" while the custom text is shown.
QString window_title(bool show_custom_text);

// The path as the disk knows it. Qt takes any path that starts with ':' for
// one inside the program's compiled-in resources, never a file on disk; a
// relative path of that kind names the same file with "./" before it. Every
// check and write of a user-given path goes through this.
QString disk_path(const QString& path);

// Creates folder and its missing parents. Returns an empty string on success,
// otherwise the reason it failed.
QString make_folder(const QString& folder);

class Config
{
public:
    // The single instance of the process; the first call loads CONFIG_FILE.
    static Config& instance();

    // A store bound to another file, for tests and tools; loads at once.
    Config(const QString& config_file, const QString& default_save_path);

    QString file_prefix;
    QString save_path;
    QString naming_mode;
    bool show_custom_text = DEFAULT_SHOW_CUSTOM_TEXT;

    // Writes the four fields atomically; false (and an ERROR line) on failure.
    bool save_config();

    const QString& config_file() const { return config_file_; }

private:
    void _load_config();
    void reset_to_defaults();

    QString config_file_;
    QString default_save_path_;
};

// The exact bytes of the settings file for these values.
QByteArray serialize_config(const QString& file_prefix, const QString& save_path,
                            const QString& naming_mode, bool show_custom_text);
