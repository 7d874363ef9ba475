/*
 * Stores the user's interface preferences in an INI file through QSettings. user() builds the
 * process-wide instance on the per-user preferences file. The constructor leaves settings_ null
 * when that file is not a regular file or is too large; every reader then returns its default and
 * every writer logs an error. Flags, texts and path lists each go through one shared reader that
 * checks the stored value before use, and each setter writes and syncs at once.
 */
#include "preferences.h"

#include "logging.h"
#include "recent_files.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

// The part before the slash becomes the INI section, for example [canvas] with
// keep_selections=true.
const char* const KEEP_SELECTIONS = "canvas/keep_selections";
const char* const WRITE_MANIFEST = "export/write_manifest";
const char* const UNDO_GEOMETRY = "edit/undo_geometry";
const char* const FIT_ON_OPEN = "view/fit_on_open";
const char* const SHOW_EXPORT_NUMBERS = "view/show_export_numbers";
const char* const GRID_OPTIONS = "generators/grid";
const char* const DETECT_OPTIONS = "generators/detect";
const char* const EXPORT_NAME_TEMPLATE = "export/name_template";
const char* const OUTPUT_OPTIONS = "export/output_options";
const char* const LANGUAGE = "view/language";
const char* const RECENT_IMAGES = "recent/images";
const char* const RECENT_LAYOUTS = "recent/layouts";
// Option texts are short; anything longer is no text of ours.
constexpr int MAX_OPTION_TEXT = 1000;

} // namespace

// A preferences file larger than this is no file of ours.
constexpr qint64 MAX_PREFERENCES_BYTES = qint64(1) << 20;

Preferences& Preferences::user()
{
    // The QSettings object only works out the per-user file path. Preferences then opens that path
    // itself, so the checks in its constructor apply.
    static Preferences preferences{QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quillane"),
                                             QStringLiteral("preferences"))
                                       .fileName()};
    return preferences;
}

Preferences::Preferences(const QString& path)
    : path_(path)
{
    // QSettings reads whatever is there: a FIFO would block the start for
    // ever and a huge file would be read whole. Such a file is left alone
    // and the preferences keep their defaults for the run.
    const QFileInfo info(path);
    // A missing file passes this check, and the first sync writes it.
    if (info.exists() && (!info.isFile() || info.size() > MAX_PREFERENCES_BYTES)) {
        LOG_WARNING(QStringLiteral("偏好设置文件无效，使用默认值: %1").arg(path));
        return;
    }
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

Preferences::~Preferences() = default;

bool Preferences::flag(const char* key) const
{
    if (!settings_)
        return false;
    const QVariant value = settings_->value(QLatin1String(key));
    // An absent key gives an invalid QVariant, which reads as off without a warning.
    if (!value.isValid())
        return false;
    // The INI file holds text; anything but a clear true or false is a
    // damaged value, read as off.
    const QString text = value.toString().trimmed().toLower();
    // Case and surrounding spaces are ignored, so " TRUE " reads as on.
    if (text == QLatin1String("true"))
        return true;
    if (text != QLatin1String("false"))
        LOG_WARNING(QStringLiteral("偏好设置 %1 的值无效，使用默认值").arg(QLatin1String(key)));
    return false;
}

void Preferences::set_flag(const char* key, bool on)
{
    // A bool stored through QSettings reads back as the text true or false, which flag accepts.
    set_value(key, on);
}

QString Preferences::text(const char* key) const
{
    if (!settings_)
        return QString();
    const QString value = settings_->value(QLatin1String(key)).toString();
    // An overlong value reads as if unset, so callers fall back to their defaults; unlike flag,
    // this logs no warning.
    return value.size() <= MAX_OPTION_TEXT ? value : QString();
}

void Preferences::set_value(const char* key, const QVariant& value)
{
    if (!settings_) {
        LOG_ERROR(QStringLiteral("偏好设置保存失败: %1").arg(path_));
        return;
    }
    settings_->setValue(QLatin1String(key), value);
    // Syncing after every change writes it at once. A failed write shows in status() and is
    // logged, but the caller is not told.
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        LOG_ERROR(QStringLiteral("偏好设置保存失败: %1").arg(settings_->fileName()));
}

bool Preferences::keep_selections() const
{
    return flag(KEEP_SELECTIONS);
}

void Preferences::set_keep_selections(bool on)
{
    set_flag(KEEP_SELECTIONS, on);
}

bool Preferences::write_manifest() const
{
    return flag(WRITE_MANIFEST);
}

void Preferences::set_write_manifest(bool on)
{
    set_flag(WRITE_MANIFEST, on);
}

bool Preferences::undo_geometry() const
{
    return flag(UNDO_GEOMETRY);
}

void Preferences::set_undo_geometry(bool on)
{
    set_flag(UNDO_GEOMETRY, on);
}

bool Preferences::fit_on_open() const
{
    return flag(FIT_ON_OPEN);
}

void Preferences::set_fit_on_open(bool on)
{
    set_flag(FIT_ON_OPEN, on);
}

bool Preferences::show_export_numbers() const
{
    return flag(SHOW_EXPORT_NUMBERS);
}

void Preferences::set_show_export_numbers(bool on)
{
    set_flag(SHOW_EXPORT_NUMBERS, on);
}

QString Preferences::grid_options() const
{
    return text(GRID_OPTIONS);
}

void Preferences::set_grid_options(const QString& text)
{
    set_value(GRID_OPTIONS, text);
}

QString Preferences::detect_options() const
{
    return text(DETECT_OPTIONS);
}

void Preferences::set_detect_options(const QString& text)
{
    set_value(DETECT_OPTIONS, text);
}

QString Preferences::export_name_template() const
{
    return text(EXPORT_NAME_TEMPLATE);
}

void Preferences::set_export_name_template(const QString& text)
{
    set_value(EXPORT_NAME_TEMPLATE, text);
}

QString Preferences::output_options() const
{
    return text(OUTPUT_OPTIONS);
}

void Preferences::set_output_options(const QString& text)
{
    set_value(OUTPUT_OPTIONS, text);
}

QStringList Preferences::path_list(const char* key) const
{
    if (!settings_)
        return {};
    const QVariant value = settings_->value(QLatin1String(key));
    if (!value.isValid())
        return {};
    // One path reads back as a plain text; anything else is no list of ours.
    if (value.type() != QVariant::StringList && value.type() != QVariant::String) {
        LOG_WARNING(QStringLiteral("偏好设置 %1 的值无效，使用默认值").arg(QLatin1String(key)));
        return {};
    }
    // toStringList turns a plain text into a one-element list, so both accepted types yield a
    // list, which is then passed through cleaned_recent_list.
    return cleaned_recent_list(value.toStringList());
}

QString Preferences::language() const
{
    // Returns the raw code; preferred_language decides how an empty or unknown code reads.
    return text(LANGUAGE);
}

void Preferences::set_language(const QString& code)
{
    set_value(LANGUAGE, code);
}

QStringList Preferences::recent_images() const
{
    return path_list(RECENT_IMAGES);
}

void Preferences::set_recent_images(const QStringList& paths)
{
    set_value(RECENT_IMAGES, paths);
}

QStringList Preferences::recent_layouts() const
{
    return path_list(RECENT_LAYOUTS);
}

void Preferences::set_recent_layouts(const QStringList& paths)
{
    set_value(RECENT_LAYOUTS, paths);
}

QString Preferences::file_name() const
{
    // The path given at construction, even when the file was refused and settings_ is null.
    return path_;
}
