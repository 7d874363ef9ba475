/*
 * Chooses and installs the user-interface language. The language comes from --lang, taken out of
 * the arguments by take_language_option, or from the preferences through preferred_language.
 * install_language then loads either the English translation from the translations folder or, for
 * Chinese, Qt's own translations. The outcome is kept in a file-level variable that
 * current_language reports, so that value means nothing until install_language has run.
 * shape_type_text maps the Chinese shape keys to their translated text.
 */
#include "language.h"

#include "app_paths.h"
#include "config.h"
#include "logging.h"
#include "preferences.h"
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include <memory>

namespace {

// Accepted both as a separate argument followed by its value and as "--lang=value".
const QString OPTION = QStringLiteral("--lang");
const QString TRANSLATIONS_FOLDER = QStringLiteral("translations");
const QString ENGLISH_FILE = QStringLiteral("quillane_en.qm");
// A translation larger than this is no file of ours (the real one is tens
// of KiB); QTranslator would map or read it whole.
constexpr qint64 MAX_TRANSLATION_BYTES = qint64(16) << 20;

// Every translation names its own language with this text, so that a file
// that loads but is not ours (or is cut short) is told apart.
const char* const PROBE_CONTEXT = "Language";
//: The name of the language of this translation, in that language.
const char* const PROBE_TEXT = QT_TRANSLATE_NOOP("Language", "简体中文");

// QT_TRANSLATE_NOOP lets the translation tools find these texts, and shape_type_text compares
// against these exact source texts.
const char* const SHAPE_TYPE_TEXTS[] = {
    QT_TRANSLATE_NOOP("ShapeType", "正方形"),
    QT_TRANSLATE_NOOP("ShapeType", "矩形"),
    QT_TRANSLATE_NOOP("ShapeType", "圆形"),
};

// Stays Chinese until an English translation is installed successfully.
Language language_now = Language::Chinese;

} // namespace

QString language_code(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<Language> language_from_code(const QString& code)
{
    if (code == QLatin1String("en"))
        return Language::English;
    if (code == QLatin1String("zh"))
        return Language::Chinese;
    return std::nullopt;
}

Language preferred_language(const Preferences& preferences)
{
    const QString code = preferences.language();
    if (code.isEmpty())
        return Language::Chinese;
    const std::optional<Language> language = language_from_code(code);
    if (!language)
        LOG_WARNING(QStringLiteral("偏好设置 view/language 的值无效，使用默认值"));
    return language.value_or(Language::Chinese);
}

LanguageOption take_language_option(QStringList& arguments)
{
    LanguageOption option;
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Index 0 is the program name and is always kept. At "--", that argument and everything
        // after it are kept as they are and scanning stops, so "prog -- --lang en" keeps "--lang
        // en".
        if (i == 0 || argument == QLatin1String("--")) {
            if (i > 0) {
                kept << arguments.mid(i);
                break;
            }
            kept << argument;
            continue;
        }
        QString value;
        if (argument == OPTION) {
            // ++i consumes the value, so "--lang en file.png" leaves only file.png. A trailing
            // "--lang" yields an empty value, which language_from_code rejects.
            value = i + 1 < arguments.size() ? arguments.at(++i) : QString();
        } else if (argument.startsWith(OPTION + QLatin1Char('='))) {
            value = argument.mid(OPTION.size() + 1);
        } else {
            kept << argument;
            continue;
        }
        option.given = true;
        option.value = value;
        // Each later occurrence overwrites the earlier ones, so "--lang zh --lang=en" yields
        // English.
        option.language = language_from_code(value);
    }
    arguments = kept;
    return option;
}

QString bad_language_message(const QString& value)
{
    return QStringLiteral("--lang 的值无效: \"%1\" (应为 en 或 zh)").arg(value);
}

QString ui_translations_folder(const QString& program_folder)
{
    const QString beside = QDir(program_folder).filePath(TRANSLATIONS_FOLDER);
    // The folder beside the executable is chosen whenever it exists, and also whenever the layout
    // is not installed. A portable copy without translations therefore still gets that path.
    if (QFileInfo(beside).isDir() || !is_installed_layout(program_folder))
        return beside;
    return QDir(installed_data_folder(program_folder)).filePath(TRANSLATIONS_FOLDER);
}

QString ui_translations_folder()
{
    return ui_translations_folder(get_base_path());
}

bool install_english(QCoreApplication* app, const QString& folder)
{
    const QString path = QDir(folder).filePath(ENGLISH_FILE);
    const QFileInfo info(path);
    // Parented to app so it is freed with the application once released. If installation fails,
    // the unique_ptr still owns it and deletes it on return.
    auto translator = std::make_unique<QTranslator>(app);
    // Only a plain file of a sane size is tried: QTranslator would read a
    // FIFO until its end.
    if (info.isFile() && info.size() <= MAX_TRANSLATION_BYTES && translator->load(path)
        && translator->translate(PROBE_CONTEXT, PROBE_TEXT) == QLatin1String("English")
        && app->installTranslator(translator.get())) {
        translator.release(); // app owns it now
        language_now = Language::English;
        return true;
    }
    LOG_WARNING(QStringLiteral("英文界面翻译加载失败，使用中文: %1").arg(QDir::toNativeSeparators(path)));
    return false;
}

Language install_language(QCoreApplication* app, Language wanted, const QString& folder, const QString& qt_folder)
{
    if (wanted == Language::English && install_english(app, folder))
        return Language::English;
    // Reached for Chinese and also when English fails, so a failed English load still gets Qt's
    // Chinese texts.
    install_qt_translations(app, qt_folder);
    language_now = Language::Chinese;
    return Language::Chinese;
}

Language install_language(QCoreApplication* app, Language wanted)
{
    return install_language(app, wanted, ui_translations_folder(), qt_translations_folder());
}

Language current_language()
{
    return language_now;
}

QString shape_type_text(const QString& shape_type)
{
    for (const char* text : SHAPE_TYPE_TEXTS) {
        if (shape_type == QString::fromUtf8(text))
            return QCoreApplication::translate("ShapeType", text);
    }
    // A type not in the table is returned unchanged.
    return shape_type;
}
