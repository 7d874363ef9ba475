#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The settings store of config.json and the program's own constants.
extern const QString APP_NAME;
// The program's version ("1.2.0"), set once in CMakeLists.txt. The window
// title keeps its own text.
extern const QString APP_VERSION;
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

// "Quillane v1.1", with " - Zentrobel" while the custom text is shown.
QString window_title(bool show_custom_text);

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
