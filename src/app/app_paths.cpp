/*
 * Works out where the program keeps its settings file, default save folder and log, and where it
 * finds its resource folder. current_path_inputs gathers facts about the process into a
 * PathInputs, and paths_for turns them into an AppPaths without touching the disk. app_paths
 * caches that result on its first call. Portable mode is chosen only when the program folder is
 * writable and is not an installed bin/ folder; every other case uses XDG-style user folders.
 * make_user_folders and run_mode_message act only on installed-mode paths.
 */
#include "app_paths.h"

#include "config.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifndef QUILLANE_DATA_FROM_BIN
// This is relative to the executable's folder, and a build may define it otherwise.
#define QUILLANE_DATA_FROM_BIN "../share/quillane"
#endif

namespace {

const QString RESOURCE_FOLDER = QStringLiteral("res");
// The folder name under the user's folders.
const QString USER_FOLDER = QStringLiteral("quillane");

// An XDG variable counts only when it holds an absolute path.
QString xdg_folder(const QString& value, const QString& home, const QString& fallback)
{
    // A relative value is dropped rather than resolved against the working directory, so
    // XDG_CONFIG_HOME=cfg falls back to home/.config.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir(home).filePath(fallback));
}

QString joined(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

} // namespace

QString installed_data_folder(const QString& program_folder)
{
    // cleanPath folds the "..", so /usr/bin becomes /usr/share/quillane.
    return QDir::cleanPath(QDir(program_folder).filePath(QStringLiteral(QUILLANE_DATA_FROM_BIN)));
}

AppPaths paths_for(const PathInputs& inputs)
{
    AppPaths paths;
    // A writable folder that still looks like an installed tree stays in installed mode, so a user
    // who can write to /usr/bin never gets files beside the executable.
    if (inputs.program_folder_writable && !inputs.installed_layout) {
        paths.mode = RunMode::Portable;
        paths.config_file = joined(inputs.program_folder, QStringLiteral("config.json"));
        paths.default_save_path = joined(inputs.program_folder, QStringLiteral("output"));
        paths.log_file = QStringLiteral("app.log");
        return paths;
    }
    // With no home, the fallbacks land under the root folder, for example
    // /.config/quillane/config.json.
    const QString home = inputs.home.isEmpty() ? QDir::rootPath() : inputs.home;
    const QString config_home = xdg_folder(inputs.xdg_config_home, home, QStringLiteral(".config"));
    const QString state_home = xdg_folder(inputs.xdg_state_home, home, QStringLiteral(".local/state"));
    const QString pictures = xdg_folder(inputs.pictures, home, QStringLiteral("Pictures"));
    paths.mode = RunMode::Installed;
    paths.config_file = joined(QDir(config_home).filePath(USER_FOLDER), QStringLiteral("config.json"));
    // The save folder is named by APP_NAME, while the config and log folders use USER_FOLDER.
    paths.default_save_path = joined(pictures, APP_NAME);
    paths.log_file = joined(QDir(state_home).filePath(USER_FOLDER), QStringLiteral("app.log"));
    return paths;
}

bool folder_is_writable(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // Removed again when the probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillane-probe-XXXXXX")));
    // open() creates a file under a fresh unique name, so no existing file is touched; success
    // means a file could be made there.
    return probe.open();
}

bool is_installed_layout(const QString& program_folder)
{
    // Both tests are needed: a res/ beside the executable, as in a build or a portable copy, wins
    // even when an installed tree exists above it.
    return !QFileInfo(QDir(program_folder).filePath(RESOURCE_FOLDER)).isDir()
           && QFileInfo(QDir(installed_data_folder(program_folder)).filePath(RESOURCE_FOLDER)).isDir();
}

QString resource_folder(const QString& program_folder)
{
    if (is_installed_layout(program_folder))
        return QDir(installed_data_folder(program_folder)).filePath(RESOURCE_FOLDER);
    return QDir(program_folder).filePath(RESOURCE_FOLDER);
}

PathInputs current_path_inputs()
{
    PathInputs inputs;
    inputs.program_folder = get_base_path();
    inputs.program_folder_writable = folder_is_writable(inputs.program_folder);
    inputs.installed_layout = is_installed_layout(inputs.program_folder);
    inputs.xdg_config_home = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    inputs.xdg_state_home = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    inputs.home = QDir::homePath();
    inputs.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return inputs;
}

const AppPaths& app_paths()
{
    // Because this is a function-local static, the inputs are read and the mode fixed only once.
    // Later changes to environment variables or folder permissions have no effect for the rest of
    // the run.
    static const AppPaths paths = paths_for(current_path_inputs());
    return paths;
}

void make_user_folders(const AppPaths& paths)
{
    if (paths.mode != RunMode::Installed)
        return;
    // mkpath also makes missing parents, and its result is not checked here.
    QDir().mkpath(QFileInfo(paths.config_file).absolutePath());
    QDir().mkpath(QFileInfo(paths.log_file).absolutePath());
}

QString run_mode_message(const AppPaths& paths)
{
    if (paths.mode != RunMode::Installed)
        return {};
    return QStringLiteral("以安装模式运行，配置文件: %1，默认保存目录: %2，日志文件: %3")
        .arg(paths.config_file, paths.default_save_path, paths.log_file);
}
