#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Preferences;
class QCoreApplication;

// The language of the user interface. The program's texts are written in
// Chinese, its source language; English comes from the translation
// quillane_en.qm that the build makes from translations/quillane_en.ts.
enum class Language { Chinese, English };

// "zh" and "en", as --lang and the preferences file write them.
QString language_code(Language language);
// Nothing for any other text.
std::optional<Language> language_from_code(const QString& code);

// The language of 视图 ▸ 语言 in the preferences: Chinese when none was
// chosen; a value that is neither "zh" nor "en" reads as Chinese, with a
// WARNING line.
Language preferred_language(const Preferences& preferences);

// What --lang on the command line asked for.
struct LanguageOption
{
    bool given = false;
    std::optional<Language> language; // set when given with a known value
    QString value;                    // as given, for the message
};

// Takes every "--lang X" and "--lang=X" out of arguments (argv as text, the
// program first; nothing after "--"), so that neither the command line nor
// the window's file argument sees them. The last one counts. A "--lang" at
// the end, without its value, is given with an empty value.
LanguageOption take_language_option(QStringList& arguments);

// The one line for an unknown --lang value (Chinese: no translation is
// loaded yet when it is shown).
QString bad_language_message(const QString& value);

// Where quillane_en.qm is: translations/ beside the executable (the build
// folder, a portable copy), or the installed data folder's translations/.
QString ui_translations_folder(const QString& program_folder);
QString ui_translations_folder();

// Loads the program's English translation (quillane_en.qm in folder) into
// app. False, with one WARNING line, when the file is missing, damaged or
// not ours: the program then stays Chinese.
bool install_english(QCoreApplication* app, const QString& folder);

// The window's translations. Loads the translations for language into app: English the program's own
// (quillane_en.qm in folder; Qt's own texts then stay English), Chinese Qt's
// own texts (qtbase_zh_CN.qm in qt_folder). A missing or damaged English
// translation leaves the program Chinese with one WARNING line. Returns the
// language the program speaks now.
Language install_language(QCoreApplication* app, Language wanted, const QString& folder,
                          const QString& qt_folder);
Language install_language(QCoreApplication* app, Language wanted);

// The language of the running program, as install_language left it.
Language current_language();

// A shape type ("正方形", the key of every per-type map) as the user reads it.
QString shape_type_text(const QString& shape_type);
