#include "config.h"

#include "app_paths.h"
#include "atomic_file.h"
#include "file_names.h"
#include "file_paths.h"
#include "logging.h"
#include "regular_file.h"
#include "version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

const QString APP_NAME = QStringLiteral("Quillane");
const QString APP_VERSION = QStringLiteral(QUILLANE_VERSION);
const QString FORUM_URL = QStringLiteral("https://forum.example.com");

namespace {

const char* const KEY_FILE_PREFIX = "file_prefix";
const char* const KEY_SAVE_PATH = "save_path";
const char* const KEY_NAMING_MODE = "naming_mode";
const char* const KEY_SHOW_CUSTOM_TEXT = "show_custom_text";

QString base_path_from_proc()
{
    // Works before (and without) a QCoreApplication.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QString();
}

} // namespace

QString get_base_path()
{
    if (QCoreApplication::instance())
        return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString from_proc = base_path_from_proc();
    return QDir::toNativeSeparators(from_proc.isEmpty() ? QDir::currentPath() : from_proc);
}

QString resource_file(const QString& name)
{
    return QDir(resource_folder(get_base_path())).filePath(name);
}

const QString& DEFAULT_SAVE_PATH()
{
    return app_paths().default_save_path;
}

const QString& CONFIG_FILE()
{
    return app_paths().config_file;
}

QString window_title(bool show_custom_text)
{
    QString title = APP_NAME + QStringLiteral(" v1.1");
    if (show_custom_text)
        title += QStringLiteral(" - ") + DEFAULT_FILE_PREFIX;
    return title;
}

Config& Config::instance()
{
    static Config config(CONFIG_FILE(), DEFAULT_SAVE_PATH());
    return config;
}

Config::Config(const QString& config_file, const QString& default_save_path)
    : config_file_(config_file)
    , default_save_path_(default_save_path)
{
    _load_config();
}

void Config::reset_to_defaults()
{
    file_prefix = DEFAULT_FILE_PREFIX;
    save_path = default_save_path_;
    naming_mode = DEFAULT_NAMING_MODE;
    show_custom_text = DEFAULT_SHOW_CUSTOM_TEXT;
}

namespace {

using json = nlohmann::ordered_json;

// Reads one string member; a member of another type keeps the default.
void read_string(const json& object, const char* key, QString& field)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (!it->is_string()) {
        LOG_WARNING(QStringLiteral("配置项 %1 类型错误，使用默认值").arg(QString::fromUtf8(key)));
        return;
    }
    field = QString::fromStdString(it->get<std::string>());
}

void read_bool(const json& object, const char* key, bool& field)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (!it->is_boolean()) {
        LOG_WARNING(QStringLiteral("配置项 %1 类型错误，使用默认值").arg(QString::fromUtf8(key)));
        return;
    }
    field = it->get<bool>();
}

// Far beyond any settings file this program writes (a few hundred bytes).
constexpr qint64 MAX_CONFIG_BYTES = qint64(1) << 20;
constexpr int MAX_CONFIG_DEPTH = 64;

json parse_config_bytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw std::runtime_error("文件以 UTF-8 BOM 开头");
    // Refused while parsing, before the document holds it: an ordered
    // document copies its members whenever it grows, recursing once per
    // level, so 100,000 nested arrays followed by one more member overflow
    // the stack.
    const auto limit_depth = [](int depth, json::parse_event_t event, json&) {
        const bool opens =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= MAX_CONFIG_DEPTH)
            throw std::runtime_error("JSON 嵌套超过 " + std::to_string(MAX_CONFIG_DEPTH) + " 层");
        return true;
    };
    json parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size(), limit_depth);
    if (!parsed.is_object())
        throw std::runtime_error("顶层不是 JSON 对象");
    return parsed;
}

// The settings file's bytes. Only a regular file is opened (a FIFO would
// block the start for ever) and only so much is read.
QByteArray read_config_bytes(const QString& path)
{
    QFile file;
    const QString refusal = open_regular_file(file, path);
    if (!refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    if (file.size() > MAX_CONFIG_BYTES)
        throw std::runtime_error("文件过大 (超过 1 MiB)");
    // The file may still grow between the size check and the read.
    const QByteArray bytes = file.read(MAX_CONFIG_BYTES + 1);
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    if (bytes.size() > MAX_CONFIG_BYTES)
        throw std::runtime_error("文件过大 (超过 1 MiB)");
    return bytes;
}

} // namespace

void Config::_load_config()
{
    reset_to_defaults();
    if (QFileInfo::exists(disk_path(config_file_))) {
        try {
            const json parsed = parse_config_bytes(read_config_bytes(disk_path(config_file_)));
            read_string(parsed, KEY_FILE_PREFIX, file_prefix);
            read_string(parsed, KEY_SAVE_PATH, save_path);
            read_string(parsed, KEY_NAMING_MODE, naming_mode);
            read_bool(parsed, KEY_SHOW_CUSTOM_TEXT, show_custom_text);
            LOG_INFO(QStringLiteral("配置加载成功"));
        } catch (const std::exception& e) {
            reset_to_defaults();
            LOG_ERROR(QStringLiteral("配置加载失败: %1，使用默认配置").arg(QString::fromUtf8(e.what())));
        }
    } else {
        LOG_INFO(QStringLiteral("配置文件不存在，自动生成默认配置文件"));
        save_config();
    }
    // A folder that cannot be made does not stop the program: the export
    // checks for it and reports it when it is needed.
    const QString reason = make_folder(save_path);
    if (!reason.isEmpty())
        LOG_ERROR(QStringLiteral("保存目录创建失败: %1: %2").arg(save_path, reason));
}

QByteArray serialize_config(const QString& file_prefix, const QString& save_path,
                            const QString& naming_mode, bool show_custom_text)
{
    json object = json::object();
    object[KEY_FILE_PREFIX] = file_prefix.toStdString();
    object[KEY_SAVE_PATH] = save_path.toStdString();
    object[KEY_NAMING_MODE] = naming_mode.toStdString();
    object[KEY_SHOW_CUSTOM_TEXT] = show_custom_text;
    // Lone surrogates cannot be encoded as UTF-8; replace them rather than throw.
    const std::string text = object.dump(4, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

bool Config::save_config()
{
    const QByteArray bytes = serialize_config(file_prefix, save_path, naming_mode, show_custom_text);
    if (const auto error = write_file_atomically(disk_path(config_file_), bytes)) {
        LOG_ERROR(QStringLiteral("配置保存失败: %1").arg(error->reason));
        return false;
    }
    LOG_INFO(QStringLiteral("配置保存成功"));
    return true;
}
