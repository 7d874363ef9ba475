#pragma once

#include <QString>
#include <QStringList>

// The image named on the command line, as a desktop's "open with" passes
// it: the first argument after the program's own name that is not an
// option (anything after "--" is a file), a file: URL taken as its local
// path, made absolute against the working directory. Empty when there is
// none; further files are ignored, since the window works on one image.
// Expects the arguments after QApplication has taken its own options out.
QString image_to_open(const QStringList& arguments);
