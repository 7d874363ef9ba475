#pragma once

#include <QString>

// The path as the disk knows it. Qt takes any path that starts with ':' for
// one inside the program's compiled-in resources, never a file on disk; a
// relative path of that kind names the same file with "./" before it. Every
// check and write of a user-given path goes through this.
QString disk_path(const QString& path);

// Creates folder and its missing parents. Returns an empty string on success,
// otherwise the reason it failed.
QString make_folder(const QString& folder);
