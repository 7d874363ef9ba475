#pragma once

#include <QString>

// Where the program keeps its files. Run from a folder it may write to (the
// build folder, an unpacked folder) it is portable: config.json and output/
// beside the executable, app.log in the working directory. Installed (a
// folder it may not write to, or an installed tree such as /usr/bin with
// its icons under ../share/quillane) it uses the user's folders instead and
// never writes into the program folder.

enum class RunMode { Portable, Installed };

// What the decision depends on, gathered once from the process.
struct PathInputs
{
    QString program_folder; // absolute
    bool program_folder_writable = true;
    bool installed_layout = false;
    // The variables as set; empty when unset.
    QString xdg_config_home;
    QString xdg_state_home;
    QString home;
    // QStandardPaths' pictures folder; may be empty.
    QString pictures;
};

struct AppPaths
{
    RunMode mode = RunMode::Portable;
    QString config_file;       // native separators
    QString default_save_path; // native separators
    // Portable: "app.log", in the working directory.
    QString log_file;
};

// The folder of the installed icons relative to the executable's folder,
// as installed by CMake (bin/ and share/quillane/ under one prefix).
QString installed_data_folder(const QString& program_folder);

// The paths for these inputs. XDG variables that are empty or relative are
// ignored, as the XDG base directory rules say: ~/.config, ~/.local/state.
AppPaths paths_for(const PathInputs& inputs);

// Whether a file can be made in folder: one is created and removed again.
// Unlike access(2), this also sees read-only mounts and ACLs.
bool folder_is_writable(const QString& folder);

// Whether program_folder is the bin/ of an installed tree: no res/ beside
// it, and the installed icons where the install puts them.
bool is_installed_layout(const QString& program_folder);

// The folder with the icons: res/ beside the executable when it is there,
// otherwise the installed one when that is there, otherwise res/ beside the
// executable (missing icons are left out silently).
QString resource_folder(const QString& program_folder);

// The inputs of this process. Needs no QCoreApplication.
PathInputs current_path_inputs();
// The paths of this process, decided at the first call.
const AppPaths& app_paths();

// In installed mode, makes the folders of the settings file and the log;
// a folder that cannot be made shows up in the messages of the writes that
// need it.
void make_user_folders(const AppPaths& paths);

// The start-up line that says where an installed program keeps its files;
// empty in portable mode, whose start-up log stays as it always was.
QString run_mode_message(const AppPaths& paths);
