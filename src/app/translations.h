#pragma once

#include <QString>

class QCoreApplication;

// The folder of Qt's own translations on this system.
QString qt_translations_folder();

// Makes Qt's own texts (message box buttons, the file dialogs) Chinese with
// Qt's translation of itself, qtbase_zh_CN.qm in folder: the program speaks
// Chinese whatever the system's language. The translator belongs to app.
// False, with a WARNING line, when the file is missing or not a translation;
// Qt's texts then stay English.
bool install_qt_translations(QCoreApplication* app, const QString& folder = qt_translations_folder());
