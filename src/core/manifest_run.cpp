/*
 * Reads, writes and compares the run record, a JSON file stored at manifest_run_path beside each
 * manifest. It holds the selections, output folder, policies, output settings, a source-list hash,
 * shards, stem exceptions, replaced manifest hashes and the manifest's own SHA-256.
 * write_manifest_run hashes the manifest already on disk, so it must run after the manifest is
 * written. load_manifest reads both files within size caps and checks that hash before parsing the
 * manifest with the record's settings. combine_manifests merges manifests of one run, letting a
 * replacing manifest take over a source's rows.
 */
#include "manifest_run.h"

#include "atomic_file.h"
#include "errors.h"
#include "file_names.h"
#include "file_paths.h"
#include "manifest_read.h"
#include "name_template.h"
#include "output_options_text.h"
#include "regular_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

// The value of the format member: serialize_manifest_run writes it and parse_manifest_run requires
// it.
const char* const MANIFEST_RUN_FORMAT = "quillane-manifest-run";

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

const char* const KEY_FORMAT = "format";
const char* const KEY_VERSION = "version";
const char* const KEY_MANIFEST_SHA256 = "manifest_sha256";
const char* const KEY_SELECTIONS = "selections";
const char* const KEY_LAYOUT = "layout";
const char* const KEY_GRID = "grid";
const char* const KEY_DETECT = "detect";
const char* const KEY_OUT = "out";
const char* const KEY_PREFIX = "prefix";
const char* const KEY_SIZE_MISMATCH = "size_mismatch";
const char* const KEY_ON_EXISTING = "on_existing";
const char* const KEY_OUTPUT = "output";
const char* const KEY_TRIM = "trim";
const char* const KEY_NAME_TEMPLATE = "name_template";
const char* const KEY_SOURCE_LIST = "source_list";
const char* const KEY_COUNT = "count";
const char* const KEY_SHA256 = "sha256";
const char* const KEY_SHARD_COUNT = "shard_count";
const char* const KEY_SHARDS = "shards";
const char* const KEY_STEMS = "stems";
const char* const KEY_REPLACES = "replaces";

// The depth cap lies above MAX_LAYOUT_NESTING because a layout sits inside selections and is
// checked again by parse_layout.
constexpr int MAX_RUN_NESTING = 8 + MAX_LAYOUT_NESTING;

// Thrown only from the parser callback in parse_json to stop parsing early, and caught there.
// Having its own type keeps it apart from the library's exceptions.
struct TooDeep
{};

// Passes the byte length, so the conversion does not stop at a NUL byte inside the string.
QString from_std(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string to_std(const QString& text)
{
    return text.toStdString();
}

// The message is the place, usually the JSON key or a phrase naming it, followed by a space and
// the problem.
[[noreturn]] void refuse(const QString& place, const QString& problem)
{
    throw AppError(place + QLatin1Char(' ') + problem);
}

// Returns a reference into object, valid only while object lives. A missing key is refused as
// missing at place.
const json& member(const json& object, const char* key, const QString& place)
{
    const auto found = object.find(key);
    if (found == object.end())
        refuse(place, QStringLiteral("缺失"));
    return *found;
}

// The key itself names the place in errors. A member that is present but not a string, null
// included, is refused.
QString text_member(const json& object, const char* key)
{
    const QString place = QString::fromLatin1(key);
    const json& value = member(object, key, place);
    if (!value.is_string())
        refuse(place, QStringLiteral("不是文本"));
    return from_std(value.get<std::string>());
}

// The library stores non-negative integers as unsigned and negative ones as signed, so each kind
// is checked separately. Floating values match neither kind, so 3.0 is refused. For unsigned
// values the bound hi is tested before the cast to qint64, so with hi at INT_MAX a value of 2^64 -
// 1 is refused rather than wrapped to -1.
qint64 integer_value(const json& value, const QString& place, qint64 lo, qint64 hi)
{
    const bool in_range = (value.is_number_unsigned() && value.get<quint64>() <= quint64(hi)
                           && qint64(value.get<quint64>()) >= lo)
                          || (value.is_number_integer() && !value.is_number_unsigned()
                              && value.get<qint64>() >= lo && value.get<qint64>() <= hi);
    if (!in_range)
        refuse(place, QStringLiteral("必须是 %1 到 %2 之间的整数").arg(lo).arg(hi));
    return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
}

// Only 0-9 and a-f are allowed, so uppercase hex is refused.
bool is_sha256(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// A non-string value becomes empty text and then fails the same check, so both cases give one
// message.
QString sha256_member(const json& object, const char* key, const QString& place)
{
    const json& value = member(object, key, place);
    const QString text = value.is_string() ? from_std(value.get<std::string>()) : QString();
    if (!is_sha256(text))
        refuse(place, QStringLiteral("必须是 64 位小写十六进制的 SHA-256"));
    return text;
}

// The callback sees each object or array start together with its depth. It throws TooDeep once the
// depth reaches MAX_RUN_NESTING, before the deeper input is built. Parse errors are reported by
// byte offset, and any other library exception is reported as a number out of range.
json parse_json(const QByteArray& bytes)
{
    const json::parser_callback_t limit_depth = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            && depth >= MAX_RUN_NESTING)
            throw TooDeep{};
        return true;
    };
    try {
        return json::parse(bytes.constData(), bytes.constData() + bytes.size(), limit_depth);
    } catch (const TooDeep&) {
        throw AppError(QStringLiteral("嵌套超过 %1 层").arg(MAX_RUN_NESTING));
    } catch (const json::parse_error& e) {
        throw AppError(QStringLiteral("JSON 语法错误 (第 %1 字节)").arg(e.byte));
    } catch (const json::exception&) {
        throw AppError(QStringLiteral("JSON 中有数值超出范围"));
    }
}

// Inverse of size_policy_word: tries each value in turn, and any other word is refused under
// size_mismatch.
SizePolicy size_policy_of(const QString& word)
{
    for (SizePolicy p : {SizePolicy::Place, SizePolicy::Scale, SizePolicy::Skip}) {
        if (size_policy_word(p) == word)
            return p;
    }
    refuse(QString::fromLatin1(KEY_SIZE_MISMATCH), QStringLiteral("必须是 place、scale 或 skip"));
}

ExistingPolicy existing_policy_of(const QString& word)
{
    for (ExistingPolicy p : {ExistingPolicy::Skip, ExistingPolicy::Overwrite, ExistingPolicy::Fail}) {
        if (existing_policy_word(p) == word)
            return p;
    }
    refuse(QString::fromLatin1(KEY_ON_EXISTING), QStringLiteral("必须是 skip、overwrite 或 fail"));
}

// selections must be an object with exactly one member. A layout is dumped back to text and run
// through parse_layout, so it meets the same checks as a layout file, and its errors gain a
// prefix. An empty layout is refused. grid and detect must be non-empty strings. A single member
// under any other key reaches the final refuse.
void read_selections(const json& root, ManifestRun& run)
{
    const QString place = QString::fromLatin1(KEY_SELECTIONS);
    const json& selections = member(root, KEY_SELECTIONS, place);
    if (!selections.is_object() || selections.size() != 1)
        refuse(place, QStringLiteral("必须是只有 layout、grid 或 detect 一项的对象"));
    if (selections.contains(KEY_LAYOUT)) {
        const json& layout = selections.at(KEY_LAYOUT);
        if (!layout.is_object())
            refuse(QStringLiteral("selections 的 layout"), QStringLiteral("不是对象"));
        const std::string text = layout.dump();
        try {
            run.layout = parse_layout(QByteArray(text.data(), int(text.size())));
        } catch (const AppError& e) {
            refuse(QStringLiteral("selections 的 layout:"), e.text());
        }
        if (run.layout->selections.isEmpty())
            refuse(QStringLiteral("selections 的 layout"), QStringLiteral("没有选区"));
        return;
    }
    for (const char* key : {KEY_GRID, KEY_DETECT}) {
        if (!selections.contains(key))
            continue;
        const json& value = selections.at(key);
        const QString text = value.is_string() ? from_std(value.get<std::string>()) : QString();
        if (text.isEmpty())
            refuse(QStringLiteral("selections 的 %1").arg(QLatin1String(key)), QStringLiteral("必须是非空文本"));
        (key == KEY_GRID ? run.grid : run.detect) = text;
        return;
    }
    refuse(place, QStringLiteral("必须是只有 layout、grid 或 detect 一项的对象"));
}

// Any one of the three members marks a record that has settings. read_settings then demands all
// three, so a record with only some of them fails on a missing member.
bool has_settings(const json& root)
{
    return root.contains(KEY_OUTPUT) || root.contains(KEY_TRIM) || root.contains(KEY_NAME_TEMPLATE);
}

// Each through the parser of its command-line option, so that a record
// holds nothing the command line would not take.
void read_settings(const json& root, ManifestRun& run)
{
    OutputSettings& settings = run.settings;
    const QString output = text_member(root, KEY_OUTPUT);
    const QString output_error = parse_output_options_text(output, &settings.output);
    if (!output_error.isEmpty())
        refuse(QStringLiteral("output 无效:"), output_error);

    const QString trim_place = QString::fromLatin1(KEY_TRIM);
    const json& trim = member(root, KEY_TRIM, trim_place);
    // null leaves settings.trim unset, which is the state serialize_manifest_run writes as null.
    if (!trim.is_null()) {
        if (!trim.is_string())
            refuse(trim_place, QStringLiteral("必须是文本或 null"));
        const TrimOption option = parse_trim_option(from_std(trim.get<std::string>()));
        if (!option.error.isEmpty())
            refuse(QStringLiteral("trim 无效:"), option.error);
        settings.trim = option.settings;
    }

    settings.name_template = text_member(root, KEY_NAME_TEMPLATE);
    // An empty template is kept as it is. The AppError thrown for run-time fields is caught by the
    // same handler as parse errors, so every template error gets the same prefix.
    if (!settings.name_template.isEmpty()) {
        try {
            if (NameTemplate::parse(settings.name_template).uses_run_time())
                throw AppError(QStringLiteral("含有 {date}、{time} 或 {timestamp}，重试无法写出相同的文件名"));
        } catch (const AppError& e) {
            refuse(QStringLiteral("name_template 无效:"), e.text());
        }
    }
}

void read_source_list(const json& root, ManifestRun& run)
{
    const QString place = QString::fromLatin1(KEY_SOURCE_LIST);
    const json& list = member(root, KEY_SOURCE_LIST, place);
    if (!list.is_object())
        refuse(place, QStringLiteral("不是对象"));
    // count is cast to int only after integer_value has held it within 0 to INT_MAX.
    run.source_count =
        int(integer_value(member(list, KEY_COUNT, QStringLiteral("source_list 的 count")),
                          QStringLiteral("source_list 的 count"), 0, INT_MAX));
    run.source_list_sha256 = sha256_member(list, KEY_SHA256, QStringLiteral("source_list 的 sha256"));
}

// Each index must lie in 0 to shard_count - 1 and be strictly greater than the one before it,
// which keeps the list sorted and free of duplicates. Example with shard_count 3: [0, 2] passes,
// while [2, 0] and [1, 1] are refused. An empty array passes.
void read_shards(const json& root, ManifestRun& run)
{
    run.shard_count = int(integer_value(member(root, KEY_SHARD_COUNT, QString::fromLatin1(KEY_SHARD_COUNT)),
                                        QString::fromLatin1(KEY_SHARD_COUNT), 1, 999999999));
    const QString place = QString::fromLatin1(KEY_SHARDS);
    const json& shards = member(root, KEY_SHARDS, place);
    if (!shards.is_array())
        refuse(place, QStringLiteral("不是数组"));
    for (const json& shard : shards) {
        const int index = int(integer_value(shard, place, 0, run.shard_count - 1));
        if (!run.shards.isEmpty() && index <= run.shards.constLast())
            refuse(place, QStringLiteral("必须从小到大、各不相同"));
        run.shards << index;
    }
}

// Maps a source path to a stem. Neither may be empty, and a stem may not contain a slash or a
// backslash.
void read_stems(const json& root, ManifestRun& run)
{
    const QString place = QString::fromLatin1(KEY_STEMS);
    const json& stems = member(root, KEY_STEMS, place);
    if (!stems.is_object())
        refuse(place, QStringLiteral("不是对象"));
    for (auto it = stems.begin(); it != stems.end(); ++it) {
        const QString source = from_std(it.key());
        const QString stem = it.value().is_string() ? from_std(it.value().get<std::string>()) : QString();
        if (source.isEmpty() || stem.isEmpty() || stem.contains(QLatin1Char('/'))
            || stem.contains(QLatin1Char('\\')))
            refuse(place, QStringLiteral("中有无效的项: \"%1\"").arg(source));
        run.stems.insert(source, stem);
    }
}

void read_replaces(const json& root, ManifestRun& run)
{
    const QString place = QString::fromLatin1(KEY_REPLACES);
    const json& replaces = member(root, KEY_REPLACES, place);
    if (!replaces.is_array())
        refuse(place, QStringLiteral("不是数组"));
    for (const json& value : replaces) {
        const QString sha = value.is_string() ? from_std(value.get<std::string>()) : QString();
        if (!is_sha256(sha))
            refuse(place, QStringLiteral("中的每一项必须是 64 位小写十六进制的 SHA-256"));
        run.replaces << sha;
    }
    // Sorting and removing duplicates make the stored list independent of the order and repeats in
    // the file.
    run.replaces.sort();
    run.replaces.removeDuplicates();
}

// Reads at most limit + 1 bytes, which is enough to detect an oversized file without reading all
// of it. Example: with limit 10, an 11-byte file yields 11 bytes and is refused.
QByteArray read_bounded(const QString& path, qint64 limit)
{
    QFile file;
    const QString problem = open_regular_file(file, disk_path(path));
    if (!problem.isEmpty())
        throw AppError(problem);
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取文件: %1").arg(file.errorString()));
    if (bytes.size() > limit)
        throw AppError(QStringLiteral("文件过大 (超过 %1 字节)").arg(limit));
    return bytes;
}

// Short wording of the selections for run_difference messages. With neither a layout nor a grid,
// it names detect.
QString selections_text(const ManifestRun& run)
{
    if (run.layout)
        return QStringLiteral("布局 (%1 个选区)").arg(run.layout->selections.size());
    if (!run.grid.isEmpty())
        return QStringLiteral("--grid %1").arg(run.grid);
    return QStringLiteral("--detect %1").arg(run.detect);
}

// "--format jpeg --trim pad=4", or 默认.
QString settings_text(const OutputSettings& settings)
{
    QStringList words;
    for (const OutputOptionItem& item : output_option_items(settings.output))
        words << QStringLiteral("--") + item.name + (item.value.isEmpty() ? QString() : QLatin1Char(' ') + item.value);
    if (settings.trim)
        words << QStringLiteral("--trim ") + format_trim_option(*settings.trim);
    if (!settings.name_template.isEmpty())
        words << QStringLiteral("--name ") + settings.name_template;
    return words.isEmpty() ? QStringLiteral("默认") : words.join(QLatin1Char(' '));
}

} // namespace

// The return after the switch covers a value outside the listed enumerators.
QString size_policy_word(SizePolicy policy)
{
    switch (policy) {
    case SizePolicy::Place:
        return QStringLiteral("place");
    case SizePolicy::Scale:
        return QStringLiteral("scale");
    case SizePolicy::Skip:
        return QStringLiteral("skip");
    }
    return QStringLiteral("place");
}

QString existing_policy_word(ExistingPolicy policy)
{
    switch (policy) {
    case ExistingPolicy::Skip:
        return QStringLiteral("skip");
    case ExistingPolicy::Overwrite:
        return QStringLiteral("overwrite");
    case ExistingPolicy::Fail:
        return QStringLiteral("fail");
    }
    return QStringLiteral("skip");
}

// Example: /out/cuts.csv gives /out/cuts.csv.run.json.
QString manifest_run_path(const QString& manifest_path)
{
    return manifest_path + QStringLiteral(".run.json");
}

// A NUL byte follows each path, so the boundaries between paths are part of the hash: ["ab", "c"]
// and ["a", "bc"] hash differently. Order also changes the result. toHex gives lowercase, which
// is_sha256 accepts.
QString source_list_sha256(const QStringList& sorted_sources)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& path : sorted_sources) {
        // A path may hold a line end but never a NUL.
        hash.addData(path.toUtf8());
        hash.addData("\0", 1);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Keeps only the stems that differ from the path's completeBaseName, which stem_of uses as the
// fallback. For /a/b.tar.gz that default is b.tar.
QMap<QString, QString> stem_exceptions(const QList<PlannedSource>& planned)
{
    QMap<QString, QString> stems;
    for (const PlannedSource& source : planned) {
        if (source.stem != QFileInfo(source.path).completeBaseName())
            stems.insert(source.path, source.stem);
    }
    return stems;
}

QString stem_of(const ManifestRun& run, const QString& source)
{
    return run.stems.value(source, QFileInfo(source).completeBaseName());
}

// ordered_json keeps insertion order, so members are written in the order they are set below. The
// dump indents by 4, keeps non-ASCII text as it is, replaces invalid UTF-8 instead of throwing,
// and ends with a newline. Default settings omit the three settings members and write version 1,
// which parse_manifest_run then requires.
QByteArray serialize_manifest_run(const ManifestRun& run)
{
    ordered_json root = ordered_json::object();
    // The defaults are written as version 1 was, so that their files stay
    // as they were and earlier versions still read them.
    const bool version_1 = run.settings.is_default();
    root[KEY_FORMAT] = MANIFEST_RUN_FORMAT;
    root[KEY_VERSION] = version_1 ? 1 : MANIFEST_RUN_VERSION;
    root[KEY_MANIFEST_SHA256] = to_std(run.manifest_sha256);
    ordered_json selections = ordered_json::object();
    if (run.layout)
        selections[KEY_LAYOUT] = ordered_json::parse(serialize_layout(*run.layout).toStdString());
    else if (!run.grid.isEmpty())
        selections[KEY_GRID] = to_std(run.grid);
    else
        selections[KEY_DETECT] = to_std(run.detect);
    root[KEY_SELECTIONS] = std::move(selections);
    root[KEY_OUT] = to_std(run.out_dir);
    root[KEY_PREFIX] = to_std(run.prefix);
    root[KEY_SIZE_MISMATCH] = to_std(size_policy_word(run.size_policy));
    root[KEY_ON_EXISTING] = to_std(existing_policy_word(run.on_existing));
    if (!version_1) {
        root[KEY_OUTPUT] = to_std(output_options_text(run.settings.output));
        root[KEY_TRIM] = run.settings.trim ? ordered_json(to_std(format_trim_option(*run.settings.trim)))
                                           : ordered_json(nullptr);
        root[KEY_NAME_TEMPLATE] = to_std(run.settings.name_template);
    }
    ordered_json list = ordered_json::object();
    list[KEY_COUNT] = run.source_count;
    list[KEY_SHA256] = to_std(run.source_list_sha256);
    root[KEY_SOURCE_LIST] = std::move(list);
    root[KEY_SHARD_COUNT] = run.shard_count;
    ordered_json shards = ordered_json::array();
    for (int shard : run.shards)
        shards.push_back(shard);
    root[KEY_SHARDS] = std::move(shards);
    ordered_json stems = ordered_json::object();
    // QMap iterates in key order, so stems come out sorted by source path.
    for (auto it = run.stems.cbegin(); it != run.stems.cend(); ++it)
        stems[to_std(it.key())] = to_std(it.value());
    root[KEY_STEMS] = std::move(stems);
    ordered_json replaces = ordered_json::array();
    for (const QString& sha : run.replaces)
        replaces.push_back(to_std(sha));
    root[KEY_REPLACES] = std::move(replaces);
    const std::string text = root.dump(4, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    return QByteArray(text.data(), int(text.size()));
}

ManifestRun parse_manifest_run(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw AppError(QStringLiteral("文件以 UTF-8 BOM 开头"));
    const json root = parse_json(bytes);
    if (!root.is_object())
        throw AppError(QStringLiteral("文件内容不是 JSON 对象"));
    if (text_member(root, KEY_FORMAT) != QLatin1String(MANIFEST_RUN_FORMAT))
        refuse(QString::fromLatin1(KEY_FORMAT),
               QStringLiteral("必须是 \"%1\"").arg(QLatin1String(MANIFEST_RUN_FORMAT)));
    const json& version = member(root, KEY_VERSION, QString::fromLatin1(KEY_VERSION));
    // The members say which version the file must be: 2 holds the output
    // settings, 1 does not.
    const bool settings = has_settings(root);
    // Example: a file with settings members and version 1 is refused as needing
    // MANIFEST_RUN_VERSION. A version that is neither known value makes the message list both. A
    // non-integer version, such as the string "1" or 1.0, names only the wanted one.
    const qint64 wanted = settings ? MANIFEST_RUN_VERSION : 1;
    if (!version.is_number_integer() || version.get<qint64>() != wanted) {
        // A version no reader knows is told as such; a known one that
        // does not fit the members, as the one they need.
        const bool unknown = version.is_number_integer() && version.get<qint64>() != 1
                             && version.get<qint64>() != MANIFEST_RUN_VERSION;
        refuse(QString::fromLatin1(KEY_VERSION),
               QStringLiteral("必须是 %1 (文件为 %2)")
                   .arg(unknown ? QStringLiteral("1 或 %1").arg(MANIFEST_RUN_VERSION) : QString::number(wanted),
                        from_std(version.dump())));
    }
    // Members are read in this order, so a record with several problems reports the first one met.
    ManifestRun run;
    run.manifest_sha256 = sha256_member(root, KEY_MANIFEST_SHA256, QString::fromLatin1(KEY_MANIFEST_SHA256));
    read_selections(root, run);
    run.out_dir = text_member(root, KEY_OUT);
    if (run.out_dir.isEmpty() || !QDir::isAbsolutePath(run.out_dir))
        refuse(QString::fromLatin1(KEY_OUT), QStringLiteral("必须是绝对路径"));
    run.prefix = text_member(root, KEY_PREFIX);
    if (has_forbidden_prefix_chars(run.prefix))
        refuse(QString::fromLatin1(KEY_PREFIX), QStringLiteral("含有文件名中不允许的字符"));
    run.size_policy = size_policy_of(text_member(root, KEY_SIZE_MISMATCH));
    run.on_existing = existing_policy_of(text_member(root, KEY_ON_EXISTING));
    // Without settings members, run.settings keeps its default, the state in which
    // serialize_manifest_run writes version 1.
    if (settings)
        read_settings(root, run);
    read_source_list(root, run);
    read_shards(root, run);
    read_stems(root, run);
    read_replaces(root, run);
    return run;
}

// run is taken by value so its manifest_sha256 can be set from the manifest on disk, which must be
// complete before this call. The record is then saved atomically beside the manifest. Every error,
// including a failure to read the manifest, is rethrown naming the run record path.
void write_manifest_run(const QString& manifest_path, ManifestRun run)
{
    const QString path = manifest_run_path(manifest_path);
    try {
        QFile file;
        const QString problem = open_regular_file(file, disk_path(manifest_path));
        if (!problem.isEmpty())
            throw AppError(QStringLiteral("%1: %2").arg(manifest_path, problem));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A false result or a device error both stop the write, so no record is saved with the
        // hash of a partial read.
        if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
            throw AppError(QStringLiteral("%1: %2").arg(manifest_path, file.errorString()));
        run.manifest_sha256 = QString::fromLatin1(hash.result().toHex());
        save_file_atomically(path, serialize_manifest_run(run));
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("无法写入运行记录 %1: %2").arg(path, e.text()));
    }
}

// Reads the manifest and its run record, each within its own size cap. The manifest's SHA-256 is
// compared with the record's before the CSV is parsed, so an edited or truncated manifest is
// reported as a mismatch rather than as a parse error. parse_manifest then checks the option
// columns against the record's settings. Every error gains the manifest path.
LoadedManifest load_manifest(const QString& path)
{
    const QString run_path = manifest_run_path(path);
    try {
        LoadedManifest loaded;
        loaded.path = path;
        const QByteArray bytes = read_bounded(path, MAX_MANIFEST_BYTES);
        QByteArray run_bytes;
        try {
            run_bytes = read_bounded(run_path, MAX_MANIFEST_RUN_BYTES);
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("没有可用的运行记录 %1 (%2；只有命令行 --manifest 写出的清单带有运行记录)")
                               .arg(run_path, e.text()));
        }
        try {
            loaded.run = parse_manifest_run(run_bytes);
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("运行记录 %1 无效: %2").arg(run_path, e.text()));
        }
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (sha != loaded.run.manifest_sha256)
            throw AppError(QStringLiteral("清单与运行记录 %1 不符 (清单被改动、截断或换过)").arg(run_path));
        loaded.records = parse_manifest(bytes, loaded.run.settings);
        return loaded;
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("无法读取清单 %1: %2").arg(path, e.text()));
    }
}

// Compares fields in a fixed order and returns a message for the first difference, or empty text
// when the two records describe the same run. manifest_sha256, shards, stems and replaces are not
// compared, so manifests of different shards, or retries, of one run compare equal.
QString run_difference(const ManifestRun& a, const ManifestRun& b)
{
    const bool same_selections = a.layout.has_value() == b.layout.has_value()
                                 && (!a.layout || *a.layout == *b.layout) && a.grid == b.grid
                                 && a.detect == b.detect;
    if (!same_selections) {
        if (a.layout && b.layout)
            return QStringLiteral("布局不同");
        return QStringLiteral("选区不同 (%1 与 %2)").arg(selections_text(a), selections_text(b));
    }
    if (a.out_dir != b.out_dir)
        return QStringLiteral("输出文件夹不同 (%1 与 %2)").arg(a.out_dir, b.out_dir);
    if (a.prefix != b.prefix)
        return QStringLiteral("--prefix 不同 (\"%1\" 与 \"%2\")").arg(a.prefix, b.prefix);
    if (a.size_policy != b.size_policy)
        return QStringLiteral("--size-mismatch 不同 (%1 与 %2)")
            .arg(size_policy_word(a.size_policy), size_policy_word(b.size_policy));
    if (a.on_existing != b.on_existing)
        return QStringLiteral("--on-existing 不同 (%1 与 %2)")
            .arg(existing_policy_word(a.on_existing), existing_policy_word(b.on_existing));
    if (a.settings != b.settings)
        return QStringLiteral("输出设置不同 (%1 与 %2)").arg(settings_text(a.settings), settings_text(b.settings));
    if (a.source_count != b.source_count)
        return QStringLiteral("源图片列表不同 (%1 个与 %2 个源图片)").arg(a.source_count).arg(b.source_count);
    // Reached only when the counts are equal, so one count is named.
    if (a.source_list_sha256 != b.source_list_sha256)
        return QStringLiteral("源图片列表不同 (同为 %1 个源图片，路径不同)").arg(a.source_count);
    if (a.shard_count != b.shard_count)
        return QStringLiteral("--shard 的份数不同 (%1 与 %2)").arg(a.shard_count).arg(b.shard_count);
    return {};
}

// Inputs with the same manifest hash are taken once, keeping the first copy, and each distinct
// manifest must match the first by run_difference.
CombinedManifests combine_manifests(const QList<LoadedManifest>& manifests)
{
    if (manifests.isEmpty())
        throw AppError(QStringLiteral("没有清单"));
    QList<const LoadedManifest*> distinct;
    QSet<QString> seen;
    for (const LoadedManifest& m : manifests) {
        if (seen.contains(m.run.manifest_sha256))
            continue;
        seen.insert(m.run.manifest_sha256);
        distinct << &m;
    }
    const LoadedManifest& first = *distinct.constFirst();
    for (const LoadedManifest* m : distinct) {
        const QString difference = run_difference(first.run, m->run);
        if (!difference.isEmpty())
            throw AppError(
                QStringLiteral("清单 %1 与 %2 不是同一次运行: %3").arg(m->path, first.path, difference));
    }

    // Which manifest each source's rows come from.
    QHash<QString, int> owner;
    // When a source has rows in two manifests, exactly one must list the other's hash in replaces,
    // and that one becomes the owner. Example: retry B replaces [hash of A] and both hold rows for
    // x.png, so x.png's rows come from B only. If neither or both replace the other, merging
    // stops. Several rows of one source within one manifest keep their owner.
    for (int k = 0; k < distinct.size(); ++k) {
        const LoadedManifest& m = *distinct.at(k);
        for (const CutRecord& record : m.records) {
            auto it = owner.find(record.source);
            if (it == owner.end()) {
                owner.insert(record.source, k);
                continue;
            }
            if (it.value() == k)
                continue;
            const LoadedManifest& held = *distinct.at(it.value());
            const bool new_replaces_held = m.run.replaces.contains(held.run.manifest_sha256);
            const bool held_replaces_new = held.run.replaces.contains(m.run.manifest_sha256);
            if (new_replaces_held == held_replaces_new)
                throw AppError(QStringLiteral("源图片 %1 在清单 %2 与 %3 中都有记录，且两份清单互不替代 "
                                              "(同一分份给了两次?)")
                                   .arg(record.source, held.path, m.path));
            if (new_replaces_held)
                it.value() = k;
        }
    }

    // The merged record starts from the first run and rebuilds the per-manifest members.
    // manifest_sha256 stays empty here, and write_manifest_run sets it from the written file.
    CombinedManifests combined;
    combined.manifests = distinct.size();
    combined.run = first.run;
    combined.run.manifest_sha256.clear();
    combined.run.shards.clear();
    combined.run.stems.clear();
    combined.run.replaces.clear();
    QSet<int> shards;
    for (int k = 0; k < distinct.size(); ++k) {
        const LoadedManifest& m = *distinct.at(k);
        for (int shard : m.run.shards)
            shards.insert(shard);
        // replaces gains each merged manifest's own hash and every hash it replaced, so the merged
        // record lists all of them.
        combined.run.replaces << m.run.manifest_sha256 << m.run.replaces;
        for (const CutRecord& record : m.records) {
            // Only the owner's rows are kept, so all of a source's rows come from one manifest.
            if (owner.value(record.source) == k)
                combined.records.append(record);
        }
        for (auto it = m.run.stems.cbegin(); it != m.run.stems.cend(); ++it) {
            // Stems are kept for any source that has rows in some input.
            if (owner.contains(it.key()))
                combined.run.stems.insert(it.key(), it.value());
        }
    }
    combined.run.shards = QList<int>(shards.cbegin(), shards.cend());
    std::sort(combined.run.shards.begin(), combined.run.shards.end());
    combined.run.replaces.sort();
    combined.run.replaces.removeDuplicates();
    // Sorting by source and then by n puts each source's n 0 record first. stable_sort keeps rows
    // with equal source and n in their merged order.
    std::stable_sort(combined.records.begin(), combined.records.end(), [](const CutRecord& a, const CutRecord& b) {
        return a.source != b.source ? a.source < b.source : a.n < b.n;
    });
    return combined;
}

// Returns the sorted sources that have at least one failed record; a source with several failed
// cuts appears once.
QStringList failed_sources(const QList<CutRecord>& records)
{
    QStringList sources;
    for (const CutRecord& record : records) {
        if (record.status == CutStatus::Failed)
            sources << record.source;
    }
    sources.sort();
    sources.removeDuplicates();
    return sources;
}
