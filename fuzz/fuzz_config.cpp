// Reads arbitrary bytes as config.json through the settings store. Checks:
// loading logs either success or "配置加载失败: {error}，使用默认配置" with a
// reason, a failed load leaves every field at its default, loading never
// touches the file, the save folder exists afterwards unless its failure was
// logged, and whatever loaded is written back and reads back unchanged.
//
// The save folder comes from the input, and the store creates it with all
// its parents. So that no input can make folders anywhere on the machine,
// this harness defines mkdir() itself (Qt calls it through the dynamic
// linker, which takes the executable's definition first): inside the
// harness's scratch folder it is the real call, elsewhere it fails with
// EACCES, which the store must then report like any folder it cannot make.

#include "config.h"
#include "file_names.h"
#include "file_paths.h"
#include "logging.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::string& scratch_folder()
{
    static std::string folder;
    return folder;
}

// Lexical: the scratch folder holds no symbolic links.
std::string absolute_normal_path(const char* path)
{
    std::string joined = path;
    if (joined.empty() || joined[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return {};
        joined = std::string(cwd) + "/" + joined;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        const size_t end = std::min(joined.find('/', start), joined.size());
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string& part : parts)
        normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

bool inside_scratch_folder(const char* path)
{
    const std::string& root = scratch_folder();
    if (root.empty())
        return false;
    const std::string normal = absolute_normal_path(path);
    return normal.size() > root.size() && normal.compare(0, root.size(), root) == 0
           && normal[root.size()] == '/';
}

} // namespace

extern "C" int mkdir(const char* path, mode_t mode)
{
    if (!inside_scratch_folder(path)) {
        errno = EACCES;
        return -1;
    }
    return static_cast<int>(syscall(SYS_mkdir, path, mode));
}

namespace {

const QString LOADED = QStringLiteral("配置加载成功");
const QString LOAD_FAILED = QStringLiteral("配置加载失败: ");
const QString LOAD_FAILED_END = QStringLiteral("，使用默认配置");
const QString FOLDER_FAILED = QStringLiteral("保存目录创建失败: ");

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_config: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

using LogLines = QList<QPair<qlog::Level, QString>>;

struct LogRecorder
{
    LogRecorder()
    {
        qlog::set_sink([this](qlog::Level level, const QString& message) { lines.append({level, message}); });
    }
    ~LogRecorder() { qlog::set_sink({}); }

    int count(qlog::Level level, const QString& prefix) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.first == level && line.second.startsWith(prefix);
        return n;
    }
    LogLines lines;
};

QString config_path()
{
    return QString::fromStdString(scratch_folder() + "/config.json");
}

QString default_save_path()
{
    return QString::fromStdString(scratch_folder() + "/output");
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("the settings file cannot be read back");
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail("the input cannot be written to the scratch folder");
}

void empty_scratch_folder()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_folder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

bool has_defaults(const Config& config)
{
    return config.file_prefix == DEFAULT_FILE_PREFIX && config.save_path == default_save_path()
           && config.naming_mode == DEFAULT_NAMING_MODE
           && config.show_custom_text == DEFAULT_SHOW_CUSTOM_TEXT;
}

bool same_values(const Config& a, const Config& b)
{
    return a.file_prefix == b.file_prefix && a.save_path == b.save_path && a.naming_mode == b.naming_mode
           && a.show_custom_text == b.show_custom_text;
}

void check_load_log(const LogRecorder& log, const Config& config)
{
    const int loaded = log.count(qlog::Level::Info, LOADED);
    const int failed = log.count(qlog::Level::Error, LOAD_FAILED);
    expect(loaded + failed == 1, "loading logged neither or both of success and failure");
    if (failed) {
        for (const auto& line : log.lines) {
            if (line.second.startsWith(LOAD_FAILED)) {
                expect(line.second.endsWith(LOAD_FAILED_END), "the failure line lacks its ending");
                expect(line.second.size() > LOAD_FAILED.size() + LOAD_FAILED_END.size(),
                       "a failure without a reason");
            }
        }
        expect(has_defaults(config), "a failed load left a value that is not the default");
    }
    const bool folder_made = QFileInfo(disk_path(config.save_path)).isDir();
    expect(folder_made || log.count(qlog::Level::Error, FOLDER_FAILED) == 1,
           "the save folder is missing and nobody said so");
}

void check_round_trip(const Config& loaded)
{
    Config saved(config_path(), default_save_path());
    saved.file_prefix = loaded.file_prefix;
    saved.save_path = loaded.save_path;
    saved.naming_mode = loaded.naming_mode;
    saved.show_custom_text = loaded.show_custom_text;
    expect(saved.save_config(), "the loaded values cannot be saved");
    expect(read_file(config_path())
               == serialize_config(saved.file_prefix, saved.save_path, saved.naming_mode,
                                   saved.show_custom_text),
           "the saved file is not the serialized values");
    LogRecorder log;
    const Config reloaded(config_path(), default_save_path());
    expect(log.count(qlog::Level::Info, LOADED) == 1, "a saved file does not load");
    expect(same_values(reloaded, loaded), "a saved file reads back different values");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/quillane-fuzz-config-XXXXXX";
    if (!mkdtemp(folder))
        fail("no scratch folder");
    scratch_folder() = folder;
    // A relative save folder lands in the scratch folder too.
    if (chdir(folder) != 0)
        fail("cannot enter the scratch folder");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    write_file(config_path(), input);
    {
        LogRecorder log;
        const Config config(config_path(), default_save_path());
        check_load_log(log, config);
        expect(read_file(config_path()) == input, "loading changed the settings file");
        if (log.count(qlog::Level::Info, LOADED) == 1)
            check_round_trip(config);
    }
    empty_scratch_folder();
    return 0;
}
