/*
 * Runs the program without its window. parse_command_line turns the arguments into CliOptions, and
 * run_command_line sends them to help, version, manifest merging or a BatchCommand. option_rows is
 * the one table of options: it feeds the parser, --help, the value checks of parse_failure_text
 * and the allowed-option checks of the retry and merge modes. BatchCommand builds a BatchJob from
 * a layout, grid or detection settings, or from earlier manifests. It then runs run_batch, writing
 * one JSON line per cut to standard output and messages to standard error, and turns the summary
 * into the exit status. The signal handlers share flags with the running batch.
 */
#include "cli.h"

#include "cut.h"

#include "atomic_file.h"
#include "batch_sources.h"
#include "cli_output.h"
#include "config.h"
#include "errors.h"
#include "file_names.h"
#include "file_paths.h"
#include "manifest_run.h"
#include "merge_command.h"
#include "name_template.h"
#include "native_names.h"
#include "reason_text.h"
#include "selection.h"
#include "shapes.h"
#include "shard_env.h"
#include "version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

// Long option names as QCommandLineParser knows them, without dashes. The same strings are used to
// look options up and, with dashes added, in messages.
const QString OPT_BATCH = QStringLiteral("batch");
const QString OPT_RETRY_FAILED = QStringLiteral("retry-failed");
const QString OPT_MERGE_MANIFESTS = QStringLiteral("merge-manifests");
const QString OPT_LAYOUT = QStringLiteral("layout");
const QString OPT_GRID = QStringLiteral("grid");
const QString OPT_DETECT = QStringLiteral("detect");
const QString OPT_TRIM = QStringLiteral("trim");
const QString OPT_OUT = QStringLiteral("out");
const QString OPT_FILES_FROM = QStringLiteral("files-from");
const QString OPT_JOBS = QStringLiteral("jobs");
const QString OPT_ON_EXISTING = QStringLiteral("on-existing");
const QString OPT_SIZE_MISMATCH = QStringLiteral("size-mismatch");
const QString OPT_SHARD = QStringLiteral("shard");
const QString OPT_MANIFEST = QStringLiteral("manifest");
const QString OPT_PREFIX = QStringLiteral("prefix");
const QString OPT_NAME = QStringLiteral("name");
const QString OPT_COCO = QStringLiteral("coco");
const QString OPT_YOLO = QStringLiteral("yolo");
const QString OPT_QUIET = QStringLiteral("quiet");
const QString OPT_HELP = QStringLiteral("help");
const QString OPT_VERSION = QStringLiteral("version");
// Taken out before the options are read (language.h); listed for --help.
const QString OPT_LANG = QStringLiteral("lang");

struct OptionRow
{
    // A one-character name is shown with a single dash and a longer one with two. option_outside
    // treats the last name of a row as the option's own.
    QStringList names;
    QString value_name; // empty: a switch
    const char* description; // translated when shown
};

// The options in the order --help lists them.
const QList<OptionRow>& option_rows()
{
    static const QList<OptionRow> rows = {
        {{OPT_BATCH}, {}, QT_TRANSLATE_NOOP("CommandLine", "批量导出：用布局裁切每个源图片")},
        {{OPT_RETRY_FAILED},
         {},
         QT_TRANSLATE_NOOP("CommandLine", "重试：只重新处理清单 (作为 FILE 给出) 中失败的源图片，沿用原来的布局与选项")},
        {{OPT_MERGE_MANIFESTS},
         QStringLiteral("OUT"),
         QT_TRANSLATE_NOOP("CommandLine", "把同一次运行的各份清单 (作为 FILE 给出) 合并为一份 OUT，并显示总数")},
        {{OPT_LAYOUT}, QStringLiteral("L"), QT_TRANSLATE_NOOP("CommandLine", "布局文件 (保存选区布局… 写出的 JSON)")},
        {{OPT_GRID},
         QStringLiteral("G"),
         QT_TRANSLATE_NOOP("CommandLine", "代替布局：在每个源图片上生成网格选区，如 rows=3,cols=4,gap=8 (见 README)")},
        {{OPT_DETECT},
         QStringLiteral("D"),
         QT_TRANSLATE_NOOP("CommandLine", "代替布局：在每个源图片上自动识别选区，如 background=border,min-area=16 (见 README)")},
        {{OPT_TRIM},
         QStringLiteral("T"),
         QT_TRANSLATE_NOOP("CommandLine", "把每个裁切结果裁到内容并留边，如 pad=4 或 canvas=64x64,background=transparent (见 "
                                          "docs/detection.md)")},
        {{OPT_OUT}, QStringLiteral("DIR"), QT_TRANSLATE_NOOP("CommandLine", "输出文件夹，不存在时创建")},
        {{OPT_FILES_FROM},
         QStringLiteral("LIST"),
         QT_TRANSLATE_NOOP("CommandLine", "从列表文件读取源图片路径，每行一个；- 表示标准输入")},
        {{OPT_JOBS}, QStringLiteral("N"), QT_TRANSLATE_NOOP("CommandLine", "同时处理的源图片数 (默认: CPU 核数)")},
        {{OPT_ON_EXISTING},
         QStringLiteral("skip|overwrite|fail"),
         QT_TRANSLATE_NOOP("CommandLine", "输出文件已存在时：跳过 (默认，重新运行即可续做)、覆盖或停止")},
        {{OPT_SIZE_MISMATCH},
         QStringLiteral("place|scale|skip"),
         QT_TRANSLATE_NOOP("CommandLine", "源图片尺寸与布局不同时：原位裁切 (默认)、按比例缩放或跳过")},
        {{OPT_SHARD},
         QStringLiteral("I/N"),
         QT_TRANSLATE_NOOP("CommandLine", "只处理排序后源图片列表的第 I 份 (共 N 份，0 <= I < N)；auto 或 auto/N 从 Slurm、"
                        "Kubernetes 或 GNU parallel 的环境变量读取 (见 docs/scheduler.md)")},
        {{OPT_MANIFEST},
         QStringLiteral("FILE"),
         QT_TRANSLATE_NOOP("CommandLine", "把清单 (CSV) 写到 FILE，运行记录写到 FILE.run.json (供 --retry-failed、--merge-manifests 读取)")},
        {{OPT_PREFIX},
         QStringLiteral("P"),
         QT_TRANSLATE_NOOP("CommandLine", "文件名前缀：P_源文件名_序号.png (默认无前缀：源文件名_序号.png)")},
        {{OPT_NAME},
         QStringLiteral("TEMPLATE"),
         QT_TRANSLATE_NOOP("CommandLine", "命名模板，如 {name}/{stem}：/ 分出子文件夹 (见 docs/names-and-datasets.md)")},
        {{OPT_COCO}, QStringLiteral("FILE"), QT_TRANSLATE_NOOP("CommandLine", "把选区框写成一个 COCO JSON 文件")},
        {{OPT_YOLO},
         QStringLiteral("DIR"),
         QT_TRANSLATE_NOOP("CommandLine", "把选区框写成 YOLO 标注：每个源图片一个 .txt，类别在 classes.txt")},
        {{OPT_QUIET}, {}, QT_TRANSLATE_NOOP("CommandLine", "不显示进度 (错误仍会显示)")},
        {{OPT_LANG}, QStringLiteral("en|zh"), QT_TRANSLATE_NOOP("CommandLine", "界面语言：zh 中文 (默认) 或 en 英文")},
        {{QStringLiteral("h"), OPT_HELP}, {}, QT_TRANSLATE_NOOP("CommandLine", "显示帮助")},
        {{QStringLiteral("v"), OPT_VERSION}, {}, QT_TRANSLATE_NOOP("CommandLine", "显示版本")},
    };
    // The output options come from output_option_help. An option added there is parsed, listed in
    // --help and checked like the rows above, without any change to this table.
    static const QList<OptionRow> all = [] {
        QList<OptionRow> with_output = rows;
        // The output options go before --help and --version.
        int at = with_output.size() - 2;
        // at grows with each insert, so the output options keep their own order. With N rows they
        // take positions N-2 onward, which leaves --help and --version at the end of the list.
        for (const OutputOptionHelp& help : output_option_help())
            with_output.insert(at++, OptionRow{{help.name}, help.value_name, help.description});
        return with_output;
    }();
    return all;
}

void add_options(QCommandLineParser& parser)
{
    // Qt's own options (-platform, -reverse, ...) are single-dash words; read
    // as long options they can never be taken for -h or -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The parser receives the description untranslated. --help is printed by command_line_help,
    // which translates each row itself.
    for (const OptionRow& row : option_rows())
        parser.addOption(QCommandLineOption(row.names, QString::fromUtf8(row.description), row.value_name));
}

// Tells whether the named option expects a value. A name that is in no row, such as one of Qt's
// own options, counts as a switch.
bool takes_value(const QString& name)
{
    for (const OptionRow& row : option_rows()) {
        if (row.names.contains(name))
            return !row.value_name.isEmpty();
    }
    return false;
}

// The option a command-line word names ("--jobs" -> "jobs"), or empty.
QString option_name(const QString& word)
{
    // "--jobs=4" gives jobs, "-h" gives h and "-platform" gives platform. A lone "-", or a word
    // without a dash, is not an option and gives an empty name.
    if (word.startsWith(QLatin1String("--")))
        return word.mid(2).section(QLatin1Char('='), 0, 0);
    if (word.startsWith(QLatin1Char('-')) && word.size() > 1)
        return word.mid(1).section(QLatin1Char('='), 0, 0);
    return {};
}

// One line for what QCommandLineParser refused; its own texts are English.
BatchJob::Generated generated_selections(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius,
                                         const QString& reason)
{
    // Each rect becomes a selection of shape_type. The corner radius is passed only when
    // is_corner_capable accepts the shape, and 0 otherwise. The reason is carried over as given,
    // however many rects there are.
    BatchJob::Generated generated;
    for (const QRectF& r : rects)
        generated.selections << make_selection(shape_type, r.x(), r.y(), r.width(), r.height(),
                                                 is_corner_capable(shape_type) ? corner_radius : 0);
    generated.reason = reason;
    return generated;
}

QString parse_failure_text(const QCommandLineParser& parser, const QStringList& arguments)
{
    // Unknown options are reported before anything else, named with one dash for a single letter
    // and two otherwise.
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        return QCoreApplication::translate("CommandLine", "未知选项: %1%2")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    // Starts at 1 to skip the program name, and stops at "--", after which every word is a file. A
    // value option written without "=" as the last word has no value, so "quillane --batch --out"
    // gives 选项 --out 缺少取值. A switch written with "=", such as --quiet=1, is refused.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == QLatin1String("--"))
            break;
        const QString name = option_name(word);
        if (name.isEmpty())
            continue;
        if (takes_value(name) && !word.contains(QLatin1Char('=')) && i + 1 == arguments.size())
            return QCoreApplication::translate("CommandLine", "选项 --%1 缺少取值").arg(name);
        if (!takes_value(name) && word.contains(QLatin1Char('=')))
            return QCoreApplication::translate("CommandLine", "选项 --%1 不接受取值").arg(name);
    }
    // Any other refusal keeps the parser's own English text after the translated lead.
    return QCoreApplication::translate("CommandLine", "命令行参数错误: %1").arg(parser.errorText());
}

QString required_value(const QCommandLineParser& parser, const QString& name)
{
    // Tells a missing option apart from one given empty, such as --out=; both end the run as usage
    // errors.
    if (!parser.isSet(name))
        throw AppError(QCoreApplication::translate("CommandLine", "缺少 --%1").arg(name));
    const QString value = parser.value(name);
    if (value.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "--%1 的值为空").arg(name));
    return value;
}

// Returned rather than thrown, so callers write throw bad_value(...) and each path of the caller
// visibly ends there.
AppError bad_value(const QString& name, const QString& value, const QString& expected)
{
    return AppError(QCoreApplication::translate("CommandLine", "--%1 的值无效: \"%2\" (%3)").arg(name, value, expected));
}

ExistingPolicy existing_policy_of(const QString& value)
{
    // Values are compared exactly and case-sensitively, so "Skip" is refused.
    if (value == QLatin1String("skip"))
        return ExistingPolicy::Skip;
    if (value == QLatin1String("overwrite"))
        return ExistingPolicy::Overwrite;
    if (value == QLatin1String("fail"))
        return ExistingPolicy::Fail;
    throw bad_value(OPT_ON_EXISTING, value, QCoreApplication::translate("CommandLine", "应为 skip、overwrite 或 fail"));
}

SizePolicy size_policy_of(const QString& value)
{
    if (value == QLatin1String("place"))
        return SizePolicy::Place;
    if (value == QLatin1String("scale"))
        return SizePolicy::Scale;
    if (value == QLatin1String("skip"))
        return SizePolicy::Skip;
    throw bad_value(OPT_SIZE_MISMATCH, value, QCoreApplication::translate("CommandLine", "应为 place、scale 或 skip"));
}

int jobs_of(const QString& value)
{
    bool ok = false;
    // toInt fails on any text that is not a whole number, such as 4x or 2.5. The range check
    // refuses 0, negative numbers and anything above MAX_CLI_JOBS.
    const int jobs = value.toInt(&ok);
    if (!ok || jobs < 1 || jobs > MAX_CLI_JOBS)
        throw bad_value(OPT_JOBS, value, QCoreApplication::translate("CommandLine", "应为 1 到 %1 的整数").arg(MAX_CLI_JOBS));
    return jobs;
}

// Every message of the command line: its own texts come translated; a
// reason of the layers below (a layout that cannot be read, a source that
// fails) is translated here. Every message is one line whatever it quotes:
// a value or a file name with a line break in it is shown escaped.
void print_error(const QString& text)
{
    write_message(translated_reason(text));
}

QString json_line(const CutRecord& record)
{
    // ordered_json keeps keys in insertion order, so every line lists source, n, output, status
    // and reason in that order.
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["source"] = printable_name(record.source).toStdString();
    line["n"] = record.n;
    line["output"] = printable_name(record.output).toStdString();
    line["status"] = cut_status_name(record.status).toStdString();
    line["reason"] = printable_name(record.reason).toStdString();
    // An indent of -1 writes the object on one line. ensure_ascii set to false writes non-ASCII
    // characters as UTF-8. error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead
    // of throwing.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QString::fromStdString(text);
}

// Set by the signal handlers; the run polls it between files.
std::atomic<bool> interrupt_requested{false};
// Counts the SIGINT and SIGTERM signals received; the second one ends the process.
std::atomic<int> stop_signals{0};
// Holds the signal that stopped the run, which finish turns into the exit status. A volatile
// sig_atomic_t is the plain object type a handler may write.
volatile std::sig_atomic_t interrupt_signal = 0;
// An atomic that needs a lock may not be used from a signal handler, so the build stops if these
// would need one.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handlers need lock-free flags");

// The first SIGINT or SIGTERM asks the run to stop after the files in
// progress. A second one ends the process at once, by that signal: the
// files being written have no name yet (an unnamed temporary file goes
// with the process) or a temporary one, which is removed first, so no
// partial file is left either way. This also ends a run whose worker is
// stuck where no stop flag is looked at.
extern "C" void on_stop_signal(int signal_number)
{
    interrupt_signal = signal_number;
    interrupt_requested.store(true);
    // fetch_add returns the count before this signal. That count is 0 for the first signal, which
    // only asks the run to stop.
    if (stop_signals.fetch_add(1) == 0)
        return;
    // Removes the outputs in progress, restores the default action and raises the signal again.
    // The parent then sees the process ended by SIGINT or SIGTERM rather than by a normal exit.
    discard_pending_outputs();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// A reader that goes away (quillane ... | head) stops the run the same way
// as a first SIGINT instead of killing it in the middle of a file; every
// later write to the closed pipe just fails, however often.
extern "C" void on_broken_pipe(int)
{
    // An earlier SIGINT or SIGTERM keeps its number, so the exit status tells which event stopped
    // the run first.
    if (interrupt_signal == 0)
        interrupt_signal = SIGPIPE;
    interrupt_requested.store(true);
}

// A signal the parent had ignored (a background job of a script, nohup)
// stays ignored.
void install_interrupt_handlers()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of making them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction current = {};
        // sigaction with a null new action only reads the current one.
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
    // SIGPIPE is taken over whether or not it was ignored. Either way, a write to a closed pipe
    // then fails with EPIPE instead of ending the process.
    action.sa_handler = on_broken_pipe;
    sigaction(SIGPIPE, &action, nullptr);
}

std::function<BatchJob::Generated(const QImage&)> grid_generator(const GridSettings& grid)
{
    // The settings are captured by value, so the generator does not depend on the options it came
    // from. Each raster gets cells for its own size.
    return [grid](const QImage& raster) {
        const GridCells cells = grid_cells(grid, raster.size());
        return generated_selections(cells.cells, grid_shape_type(grid), grid.corner_radius, cells.reason);
    };
}

std::function<BatchJob::Generated(const QImage&)> detect_generator(const DetectSettings& detect)
{
    return [detect](const QImage& raster) {
        const DetectResult result = detect_regions(raster, detect);
        // Each region as detection proposes it: a tilted photo of a scan
        // becomes a turned selection, cut upright.
        BatchJob::Generated generated;
        for (const TurnedRect& region : result.regions) {
            Selection selection = make_selection(SHAPE_RECT, region.rect);
            selection.angle = region.angle;
            generated.selections << selection;
        }
        generated.reason = result.reason;
        return generated;
    };
}

QString folder_problem(const QString& path)
{
    // Looks at the folder the file would go in. A missing folder, or a path that is itself a
    // folder, cannot be written. An empty result means neither problem was found.
    const QString folder = QFileInfo(disk_path(path)).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QCoreApplication::translate("CommandLine", "文件夹不存在: %1").arg(QDir::toNativeSeparators(folder));
    if (QFileInfo(disk_path(path)).isDir())
        return QCoreApplication::translate("CommandLine", "是文件夹");
    return {};
}

// One batch run of the command line, from checked options to exit status.
class BatchCommand
{
public:
    explicit BatchCommand(const CliOptions& options)
        : options_(options)
    {
    }

    // An error while preparing the job ends the run with CLI_EXIT_USAGE before any cut is written.
    // Failures during the run are counted in the summary instead.
    int run()
    {
        BatchJob job;
        try {
            job = options_.mode == CliMode::RetryFailed ? prepare_retry() : prepare_job();
        } catch (const AppError& e) {
            print_error(e.text());
            return CLI_EXIT_USAGE;
        }
        // Folders that the scan left out are only reported; they never count as an error.
        if (!options_.quiet) {
            for (const QString& skipped : skipped_folders_)
                print_error(skipped);
        }
        // Under --quiet the retry prints nothing, even when there is nothing to retry.
        if (options_.mode == CliMode::RetryFailed && !options_.quiet)
            print_error(job.sources.isEmpty()
                            ? QCoreApplication::translate("CommandLine", "%1 份清单中没有失败的记录，无需重试").arg(retried_manifests_)
                            : QCoreApplication::translate("CommandLine", "重试 %1 份清单中失败的 %2 个源图片，新清单: %3")
                                  .arg(retried_manifests_)
                                  .arg(job.sources.size())
                                  .arg(job.manifest_path));
        // When no failed record was found, nothing runs and the retry counts as a success.
        if (options_.mode == CliMode::RetryFailed && job.sources.isEmpty())
            return CLI_EXIT_OK;
        // The start line names where the selections come from: a grid, detection, or the layout's
        // selection count. Its thread count is what batch_worker_count makes of the requested jobs
        // and the number of sources.
        if (!options_.quiet)
            print_error(QCoreApplication::translate("CommandLine", "开始批量导出: %1 个源图片，%2，输出到 %3 (%4 个线程)")
                            .arg(job.sources.size())
                            .arg(options_.grid     ? QCoreApplication::translate("CommandLine", "每个源图片生成网格选区")
                                 : options_.detect ? QCoreApplication::translate("CommandLine", "每个源图片自动识别选区")
                                                   : QCoreApplication::translate("CommandLine", "%1 个选区").arg(job.layout.selections.size()))
                            .arg(job.out_dir)
                            .arg(batch_worker_count(job.jobs, job.sources.size())));
        BatchCallbacks callbacks;
        // Standard output receives only the JSON lines written by on_record.
        callbacks.on_record = [this](const CutRecord& record) { on_record(record); };
        // Progress lines go to standard error. Each one carries the running totals of written,
        // skipped and failed files.
        callbacks.on_source_done = [this](const QString& source, const QString&,
                                          const BatchProgress& progress) {
            if (!options_.quiet)
                print_error(QCoreApplication::translate("CommandLine", "[%1/%2] %3 (累计：已写入 %4，跳过 %5，失败 %6)")
                                .arg(progress.sources_done)
                                .arg(progress.sources_total)
                                .arg(source)
                                .arg(progress.written)
                                .arg(progress.skipped)
                                .arg(progress.failed));
        };
        // The handlers are installed only now. Until this point a Ctrl-C ends the process at once,
        // before any cut has been written.
        install_interrupt_handlers();
        BatchSummary summary;
        try {
            // An AppError raised during the run is a usage error, just like one raised during
            // preparation.
            summary = run_batch(job, callbacks, &interrupt_requested);
        } catch (const AppError& e) {
            print_error(e.text());
            return CLI_EXIT_USAGE;
        }
        // The run record is written only when the manifest itself was written without error. A
        // failure to write the record counts as a manifest error, so finish prints it and returns
        // a failure.
        if (run_record_ && summary.manifest_error.isEmpty()) {
            try {
                write_manifest_run(job.manifest_path, *run_record_);
            } catch (const AppError& e) {
                summary.manifest_error = e.text();
            }
        }
        return finish(summary);
    }

private:
    BatchJob prepare_job()
    {
        BatchJob job;
        // A grid or detection makes selections for each source image, so no layout is read and the
        // scale check below has nothing fixed to check.
        if (options_.grid) {
            job.generate = grid_generator(*options_.grid);
        } else if (options_.detect) {
            job.generate = detect_generator(*options_.detect);
        } else {
            // read_layout_file throws AppError for a layout it cannot read, which run reports as a
            // usage error. A layout that reads but holds no selection is refused the same way.
            job.layout = read_layout_file(options_.layout_path);
            if (job.layout.selections.isEmpty())
                throw AppError(QCoreApplication::translate("CommandLine", "布局中没有选区: %1").arg(options_.layout_path));
            // A scale that no cut of the layout can take is a usage error, told before anything is written.
            if (options_.output.scale.kind != OutputScale::Kind::None) {
                for (const Selection& s : job.layout.selections) {
                    // scaled_size must accept the box that each selection's cut gets. The first
                    // selection it refuses stops the run here, with the --scale value quoted in
                    // the message.
                    const QRect box = crop_box(QPointF(s.x, s.y), QRectF(0, 0, s.width, s.height));
                    try {
                        scaled_size(box.size(), options_.output.scale);
                    } catch (const AppError& e) {
                        throw AppError(QCoreApplication::translate("CommandLine", "--scale 的值无效: \"%1\" (%2)")
                                           .arg(scale_text(options_.output.scale), e.text()));
                    }
                }
            }
        }
        QStringList inputs = options_.inputs;
        // Sources named on the command line come before those read from the list file.
        if (!options_.files_from.isEmpty())
            inputs << read_source_list(options_.files_from);
        // The manifest, COCO and YOLO paths are checked before the source scan, so a path that
        // cannot be written fails first.
        check_manifest_folder(options_.manifest_path);
        check_dataset_outputs();

        // A rerun must not cut the files of the run before.
        ScanControl scan;
        // Both folders are left out of every folder scan. collection.skipped records which ones
        // were, and run prints them unless --quiet is set.
        scan.skip_folders << options_.out_dir;
        if (!options_.manifest_path.isEmpty())
            scan.skip_folders << QFileInfo(disk_path(options_.manifest_path)).absolutePath();
        const SourceCollection collection = collect_sources(inputs, false, scan);
        // An input that cannot be read is printed and makes the exit status a failure, but the run
        // goes on with the rest of the sources.
        for (const QString& error : collection.errors)
            print_error(error);
        failed_inputs_ = !collection.errors.isEmpty();
        skipped_folders_ = collection.skipped;
        job.sources = collection.files;
        job.out_dir = options_.out_dir;
        job.trim = options_.trim;
        job.prefix = options_.prefix;
        job.size_policy = options_.size_mismatch;
        job.on_existing = options_.on_existing;
        job.jobs = options_.jobs;
        job.shard = options_.shard;
        job.manifest_path = options_.manifest_path;
        job.name_template = options_.name_template;
        job.coco_path = options_.coco_path;
        job.yolo_dir = options_.yolo_dir;
        // A name the template refuses is a usage error, found before the
        // output folder is made.
        check_batch_names(job);
        make_output_folder(options_.out_dir);
        job.output = options_.output;
        // The JSON lines carry every record; only a manifest needs them kept.
        job.keep_records = false;
        if (!job.manifest_path.isEmpty()) {
            // The record keeps what a retry needs to repeat this run: the grid or detect text or
            // the layout, the output folder, the policies and output settings, the source count
            // and a checksum of the source list, the shard, and the stem exceptions of this
            // shard's planned sources.
            ManifestRun run;
            if (options_.grid)
                run.grid = format_grid_option(*options_.grid);
            else if (options_.detect)
                run.detect = format_detect_option(*options_.detect);
            else
                run.layout = job.layout;
            // A clean absolute path lets a later retry find the folder from any working directory.
            run.out_dir = QDir::toNativeSeparators(QDir::cleanPath(QDir(job.out_dir).absolutePath()));
            run.prefix = job.prefix;
            run.size_policy = job.size_policy;
            run.on_existing = job.on_existing;
            run.settings = output_settings_of(job);
            run.source_count = job.sources.size();
            run.source_list_sha256 = source_list_sha256(job.sources);
            run.shard_count = job.shard.count;
            run.shards = {job.shard.index};
            // plan_sources receives this job's shard, so only stems of the sources in this shard
            // are recorded.
            run.stems = stem_exceptions(plan_sources(job.sources, job.shard));
            run_record_ = run;
        }
        return job;
    }

    // The failed sources of the manifests, with the layout and options of
    // their run and the output names it gave them.
    BatchJob prepare_retry()
    {
        // load_manifest throws for a manifest it cannot read, which run reports as a usage error.
        QList<LoadedManifest> loaded;
        for (const QString& path : options_.manifests)
            loaded << load_manifest(path);
        // Yields one run record and the records of all manifests read; retried_manifests_ keeps
        // their count for the messages.
        const CombinedManifests combined = combine_manifests(loaded);
        retried_manifests_ = combined.manifests;
        const QStringList failed = failed_sources(combined.records);
        BatchJob job;
        // With no failed source, the job stays empty. run then returns before any folder is made.
        if (failed.isEmpty())
            return job;
        const ManifestRun& run = combined.run;
        // The layout is used when the record holds one, else the grid text when it is not empty,
        // else the detect text. A text that no longer parses means the run record itself is bad.
        if (run.layout) {
            job.layout = *run.layout;
        } else if (!run.grid.isEmpty()) {
            const GridOption grid = parse_grid_option(run.grid);
            if (!grid.error.isEmpty())
                throw AppError(QCoreApplication::translate("CommandLine", "无法读取清单 %1: 运行记录中的 --grid 无效: %2")
                                   .arg(options_.manifests.constFirst(), translated_reason(grid.error)));
            job.generate = grid_generator(grid.settings);
        } else {
            const DetectOption detect = parse_detect_option(run.detect);
            if (!detect.error.isEmpty())
                throw AppError(QCoreApplication::translate("CommandLine", "无法读取清单 %1: 运行记录中的 --detect 无效: %2")
                                   .arg(options_.manifests.constFirst(), translated_reason(detect.error)));
            job.generate = detect_generator(detect.settings);
        }
        // Without --manifest, the retry chooses its own path in the folder of the first manifest
        // given.
        job.manifest_path = options_.manifest_path.isEmpty() ? retry_manifest_path() : options_.manifest_path;
        // A new manifest path that equals one of the manifests being retried is refused before
        // anything is written.
        const QString clash = clashing_input(job.manifest_path, options_.manifests);
        if (!clash.isEmpty())
            throw AppError(QCoreApplication::translate("CommandLine", "--manifest 不能是要重试的清单: %1").arg(clash));
        check_manifest_folder(job.manifest_path);
        make_output_folder(run.out_dir);
        job.sources = failed;
        // stem_of gives each failed source the stem its run recorded, and i is its place in this
        // retry's list.
        for (int i = 0; i < failed.size(); ++i)
            job.planned.append(PlannedSource{failed.at(i), stem_of(run, failed.at(i)), i});
        job.out_dir = run.out_dir;
        job.prefix = run.prefix;
        job.size_policy = run.size_policy;
        // The same formats, trim and names as the first run, so that the
        // retried files equal what a clean run writes.
        job.output = run.settings.output;
        job.trim = run.settings.trim;
        job.name_template = run.settings.name_template;
        // The first run's own files are no reason to stop: a retry never
        // overwrites under fail either, it keeps what is there.
        job.on_existing = run.on_existing == ExistingPolicy::Fail ? ExistingPolicy::Skip : run.on_existing;
        // Only the worker count comes from this command line; everything else comes from the
        // recorded run.
        job.jobs = options_.jobs;
        job.keep_records = false;
        // The new record copies the old run but keeps stems only for the failed sources it covers.
        run_record_ = run;
        run_record_->stems.clear();
        for (const QString& source : failed) {
            if (run.stems.contains(source))
                run_record_->stems.insert(source, run.stems.value(source));
        }
        return job;
    }

    // manifest-retry-YYYYMMDDHHMMSS.csv beside the first manifest, with "-2",
    // "-3", ... when a retry of the same second wrote one already.
    QString retry_manifest_path() const
    {
        // The timestamp comes from export_timestamp at the current time. If stem.csv or its run
        // record exists, stem-2.csv is tried, then stem-3.csv, until a candidate is found for
        // which neither file exists.
        const QDir folder = QFileInfo(disk_path(options_.manifests.constFirst())).absoluteDir();
        const QString stem =
            QStringLiteral("manifest-retry-%1").arg(export_timestamp(QDateTime::currentDateTime()));
        QString path = folder.filePath(stem + QStringLiteral(".csv"));
        for (int k = 2; QFileInfo::exists(path) || QFileInfo::exists(manifest_run_path(path)); ++k)
            path = folder.filePath(QStringLiteral("%1-%2.csv").arg(stem).arg(k));
        return QDir::toNativeSeparators(path);
    }

    static void check_manifest_folder(const QString& manifest_path)
    {
        // When no manifest was asked for, there is nothing to check.
        if (manifest_path.isEmpty())
            return;
        const QString problem = folder_problem(manifest_path);
        if (!problem.isEmpty())
            throw AppError(QCoreApplication::translate("CommandLine", "无法写入清单 %1: %2").arg(manifest_path, translated_reason(problem)));
    }

    // A COCO file where a folder is, or YOLO labels where a file is, are
    // refused before the run rather than after it.
    void check_dataset_outputs() const
    {
        if (!options_.coco_path.isEmpty()) {
            const QString problem = folder_problem(options_.coco_path);
            if (!problem.isEmpty())
                throw AppError(QCoreApplication::translate("CommandLine", "无法写入 COCO 文件 %1: %2").arg(options_.coco_path, problem));
        }
        if (!options_.yolo_dir.isEmpty()) {
            const QFileInfo info(disk_path(options_.yolo_dir));
            // A missing folder is accepted here; only an existing path that is not a folder is
            // refused.
            if (info.exists() && !info.isDir())
                throw AppError(QCoreApplication::translate("CommandLine", "无法写入 YOLO 标注 %1: 已存在且不是文件夹").arg(options_.yolo_dir));
        }
    }

    static void make_output_folder(const QString& folder)
    {
        // make_folder returns an empty text on success and a reason otherwise; the reason is
        // translated for the message.
        const QString folder_error = make_folder(folder);
        if (!folder_error.isEmpty())
            throw AppError(QCoreApplication::translate("CommandLine", "无法创建输出文件夹 %1: %2").arg(folder, translated_reason(folder_error)));
    }

    // Standard output gets every record; standard error each failure once
    // per source and reason (a source that cannot be read fails all its
    // selections for one reason).
    void on_record(const CutRecord& record)
    {
        // Every record is one JSON line on standard output, whether written, skipped or failed,
        // and it is written before the failure check.
        write_line(stdout, json_line(record));
        if (record.status != CutStatus::Failed)
            return;
        // The source and the reason, joined by a line break, form the key. The same source failing
        // for another reason is reported again.
        const QString key = record.source + QLatin1Char('\n') + record.reason;
        if (reported_failures_.contains(key))
            return;
        reported_failures_.insert(key);
        print_error(QCoreApplication::translate("CommandLine", "失败: %1: %2").arg(record.source, translated_reason(record.reason)));
    }

    int finish(const BatchSummary& summary)
    {
        // The manifest error is printed first, ahead of every count line.
        if (!summary.manifest_error.isEmpty())
            print_error(summary.manifest_error);
        // The count line is shared by the interrupt, stop and completion messages.
        const QString counts =
            QCoreApplication::translate("CommandLine", "源图片 %1/%2 个 (无法读取 %3 个)，写入 %4 个文件，跳过 %5 个，失败 %6 个")
                .arg(summary.sources_done)
                .arg(summary.sources_total)
                .arg(summary.sources_failed)
                .arg(summary.written)
                .arg(summary.skipped)
                .arg(summary.failed);
        // An interrupt ends here with 128 plus the signal number: SIGINT gives 130, SIGTERM 143
        // and SIGPIPE 141. The notes and the completion line are left out.
        if (interrupt_signal != 0) {
            print_error(QCoreApplication::translate("CommandLine", "已中断: %1；用 --on-existing skip 重新运行即可续做").arg(counts));
            return 128 + int(interrupt_signal);
        }
        if (!options_.quiet) {
            for (const QString& note : summary.notes)
                print_error(QCoreApplication::translate("CommandLine", "注意: %1").arg(note));
        }
        // A stop because an output file exists is reported even under --quiet; only the completion
        // line is silenced.
        if (summary.stopped)
            print_error(QCoreApplication::translate("CommandLine", "已停止 (输出文件已存在): %1").arg(counts));
        else if (!options_.quiet)
            print_error(QCoreApplication::translate("CommandLine", "完成: %1").arg(counts));
        if (!summary.dataset_error.isEmpty())
            print_error(summary.dataset_error);
        // Any failed cut or source, a stop, an unreadable input, or a manifest or dataset error
        // makes the status CLI_EXIT_FAILED. Skipped files do not.
        const bool failed = summary.failed > 0 || summary.sources_failed > 0 || summary.stopped
                            || failed_inputs_ || !summary.manifest_error.isEmpty()
                            || !summary.dataset_error.isEmpty();
        return failed ? CLI_EXIT_FAILED : CLI_EXIT_OK;
    }

    // This is a reference, so the CliOptions given to the constructor must outlive the command, as
    // the local options in run_command_line do.
    const CliOptions& options_;
    // Set when collecting the sources reported errors; the run goes on but exits with a failure.
    bool failed_inputs_ = false;
    QStringList skipped_folders_;
    // The number of manifests that combine_manifests read, quoted in the retry messages.
    int retried_manifests_ = 0;
    std::optional<ManifestRun> run_record_; // written beside the manifest after the run
    QSet<QString> reported_failures_; // touched only by the serialized callbacks
};

// The first option given that is not one of allowed, as the user wrote it ("--prefix").
QString option_outside(const QCommandLineParser& parser, const QStringList& allowed)
{
    // Each option given is looked up in option_rows. It is allowed when its row's last name is in
    // allowed, and a name in no row is never allowed. With allowed {merge-manifests},
    // "--merge-manifests o.csv --jobs 2 a.csv" gives --jobs.
    for (const QString& name : parser.optionNames()) {
        bool known = false;
        for (const OptionRow& row : option_rows()) {
            if (row.names.contains(name)) {
                known = allowed.contains(row.names.constLast());
                break;
            }
        }
        if (!known)
            return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    return {};
}

// --retry-failed takes its layout and options from the manifests' run; only
// how fast it runs, where its own manifest goes and how much it says are
// its own.
CliOptions parse_retry(const QCommandLineParser& parser)
{
    const QString other =
        option_outside(parser, {OPT_RETRY_FAILED, OPT_MANIFEST, OPT_JOBS, OPT_QUIET});
    if (!other.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "--retry-failed 沿用原运行的布局与选项，不能再给出 %1").arg(other));
    CliOptions options;
    options.mode = CliMode::RetryFailed;
    // In this mode the positional words are manifests, not sources.
    options.manifests = parser.positionalArguments();
    if (options.manifests.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "没有清单: 请在 --retry-failed 后给出要重试的清单"));
    if (parser.isSet(OPT_JOBS))
        options.jobs = jobs_of(parser.value(OPT_JOBS));
    if (parser.isSet(OPT_MANIFEST))
        options.manifest_path = required_value(parser, OPT_MANIFEST);
    options.quiet = parser.isSet(OPT_QUIET);
    return options;
}

CliOptions parse_merge(const QCommandLineParser& parser)
{
    // Only the merge option itself is allowed. Its value is the output file, and the positional
    // words are the manifests.
    const QString other = option_outside(parser, {OPT_MERGE_MANIFESTS});
    if (!other.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "--merge-manifests 不能与 %1 同时给出").arg(other));
    CliOptions options;
    options.mode = CliMode::MergeManifests;
    options.merge_out = required_value(parser, OPT_MERGE_MANIFESTS);
    options.manifests = parser.positionalArguments();
    if (options.manifests.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "没有清单: 请在 --merge-manifests OUT 后给出要合并的清单"));
    return options;
}

} // namespace

bool is_command_line_run(const QStringList& arguments)
{
    QCommandLineParser parser;
    add_options(parser);
    // Unknown options (Qt's own) make parse() fail but not stop reading.
    parser.parse(arguments);
    // True when any of --batch, --retry-failed, --merge-manifests, -h/--help or -v/--version is
    // present, whether or not the rest of the arguments parses.
    return parser.isSet(OPT_BATCH) || parser.isSet(OPT_RETRY_FAILED) || parser.isSet(OPT_MERGE_MANIFESTS)
           || parser.isSet(OPT_HELP) || parser.isSet(OPT_VERSION);
}

CliOptions parse_command_line(const QStringList& arguments)
{
    // The overload takes the environment as an argument, so --shard auto can be resolved from any
    // given set of variables.
    return parse_command_line(arguments, QProcessEnvironment::systemEnvironment());
}

CliOptions parse_command_line(const QStringList& arguments, const QProcessEnvironment& env)
{
    QCommandLineParser parser;
    add_options(parser);
    // A command line the parser refuses ends here, before any mode is looked at.
    if (!parser.parse(arguments))
        throw AppError(parse_failure_text(parser, arguments));
    CliOptions options;
    options.help = parser.isSet(OPT_HELP);
    options.version = parser.isSet(OPT_VERSION);
    // Help and version take precedence and skip all other checks, so "quillane --batch -h" prints
    // the help.
    if (options.help || options.version)
        return options;
    // Exactly one of the three modes must be given; each isSet adds 0 or 1 to the count.
    const int modes =
        int(parser.isSet(OPT_BATCH)) + int(parser.isSet(OPT_RETRY_FAILED)) + int(parser.isSet(OPT_MERGE_MANIFESTS));
    if (modes == 0)
        throw AppError(QCoreApplication::translate("CommandLine", "缺少 --batch"));
    if (modes > 1)
        throw AppError(QCoreApplication::translate("CommandLine", "--batch、--retry-failed 与 --merge-manifests 只能给出一个"));
    if (parser.isSet(OPT_RETRY_FAILED))
        return parse_retry(parser);
    if (parser.isSet(OPT_MERGE_MANIFESTS))
        return parse_merge(parser);
    // For --batch, exactly one of layout, grid and detect must supply the selections.
    const int sources_of_selections =
        int(parser.isSet(OPT_LAYOUT)) + int(parser.isSet(OPT_GRID)) + int(parser.isSet(OPT_DETECT));
    if (sources_of_selections == 0)
        throw AppError(QCoreApplication::translate("CommandLine", "缺少 --layout (或 --grid、--detect)"));
    if (sources_of_selections > 1)
        throw AppError(QCoreApplication::translate("CommandLine", "--layout、--grid 与 --detect 只能给出一个"));
    if (parser.isSet(OPT_LAYOUT)) {
        options.layout_path = required_value(parser, OPT_LAYOUT);
    } else if (parser.isSet(OPT_GRID)) {
        const GridOption grid = parse_grid_option(parser.value(OPT_GRID));
        if (!grid.error.isEmpty())
            throw AppError(QStringLiteral("--grid: %1").arg(translated_reason(grid.error)));
        options.grid = grid.settings;
    } else {
        const DetectOption detect = parse_detect_option(parser.value(OPT_DETECT));
        if (!detect.error.isEmpty())
            throw AppError(QStringLiteral("--detect: %1").arg(translated_reason(detect.error)));
        options.detect = detect.settings;
    }
    if (parser.isSet(OPT_TRIM)) {
        const TrimOption trim = parse_trim_option(parser.value(OPT_TRIM));
        if (!trim.error.isEmpty())
            throw AppError(QStringLiteral("--trim: %1").arg(trim.error));
        options.trim = trim.settings;
    }
    options.out_dir = required_value(parser, OPT_OUT);
    // Positional words are sources; with --files-from there may be none.
    options.inputs = parser.positionalArguments();
    if (parser.isSet(OPT_FILES_FROM))
        options.files_from = required_value(parser, OPT_FILES_FROM);
    if (options.inputs.isEmpty() && options.files_from.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "没有源图片: 请给出 FILE 或 --files-from"));
    if (parser.isSet(OPT_JOBS))
        options.jobs = jobs_of(parser.value(OPT_JOBS));
    if (parser.isSet(OPT_ON_EXISTING))
        options.on_existing = existing_policy_of(parser.value(OPT_ON_EXISTING));
    if (parser.isSet(OPT_SIZE_MISMATCH))
        options.size_mismatch = size_policy_of(parser.value(OPT_SIZE_MISMATCH));
    // --shard is resolved here with env, so auto reads the scheduler variables once, before the
    // run.
    if (parser.isSet(OPT_SHARD))
        options.shard = resolve_shard(parser.value(OPT_SHARD), env);
    if (parser.isSet(OPT_MANIFEST))
        options.manifest_path = required_value(parser, OPT_MANIFEST);
    // value() of an option not given is empty, which means no prefix.
    options.prefix = parser.value(OPT_PREFIX);
    if (has_forbidden_prefix_chars(options.prefix))
        throw AppError(QCoreApplication::translate("CommandLine", "--prefix 含有文件名中不允许的字符: \"%1\"").arg(options.prefix));
    if (parser.isSet(OPT_NAME)) {
        options.name_template = required_value(parser, OPT_NAME);
        // parse throws AppError for a template it refuses; the text is passed on with --name in
        // front of it.
        bool run_time = false;
        try {
            run_time = NameTemplate::parse(options.name_template).uses_run_time();
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("--name: %1").arg(e.text()));
        }
        // A retry replays the run from its record, but at another time: it
        // would write other names beside the first run's.
        if (run_time && !options.manifest_path.isEmpty())
            throw AppError(QCoreApplication::translate("CommandLine", "--name 中的 {date}、{time}、{timestamp} 随运行时间而变，重试无法写出相同的"
                                                                          "文件名，不能与 --manifest 同时使用"));
    }
    if (parser.isSet(OPT_COCO))
        options.coco_path = required_value(parser, OPT_COCO);
    if (parser.isSet(OPT_YOLO))
        options.yolo_dir = required_value(parser, OPT_YOLO);
    // The output options apply in table order. A switch receives an empty value, and the first
    // error text ends the parse.
    for (const OutputOptionHelp& help : output_option_help()) {
        if (!parser.isSet(help.name))
            continue;
        const QString error = apply_output_option(options.output, help.name,
                                                  help.value_name.isEmpty() ? QString() : parser.value(help.name));
        if (!error.isEmpty())
            throw AppError(error);
    }
    options.quiet = parser.isSet(OPT_QUIET);
    return options;
}

QString command_line_help()
{
    QStringList lines = {
        QCoreApplication::translate("CommandLine", "用法: quillane --batch --layout L.json --out DIR [选项] FILE..."),
        QCoreApplication::translate("CommandLine", "      quillane --batch --layout L.json --out DIR --files-from LIST [选项]"),
        QCoreApplication::translate("CommandLine", "      quillane --batch --grid G | --detect D --out DIR [选项] FILE..."),
        QStringLiteral("      quillane --retry-failed [--manifest NEW.csv] [--jobs N] [--quiet] MANIFEST..."),
        QStringLiteral("      quillane --merge-manifests OUT.csv MANIFEST..."),
        QString(),
        QCoreApplication::translate("CommandLine", "按布局文件裁切每个源图片 (文件，或文件夹中的图片)，把每个选区写成"),
        QCoreApplication::translate("CommandLine", "DIR 中的 PNG 文件；不带 --batch 时启动窗口。标准输出每个选区一行 JSON。"),
        QString(),
        QCoreApplication::translate("CommandLine", "选项:"),
    };
    for (const OptionRow& row : option_rows()) {
        QStringList names;
        // A single-letter name gets one dash and any other name two, as in -h, --help.
        for (const QString& name : row.names)
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString head = names.join(QStringLiteral(", "));
        if (!row.value_name.isEmpty())
            head += QLatin1Char(' ') + row.value_name;
        // arg(head, -30) pads the head with spaces to 30 characters, left-aligned, so the
        // descriptions line up. A longer head pushes its description to the right.
        lines << QStringLiteral("  %1").arg(head, -30) + QLatin1Char(' ')
                     + QCoreApplication::translate("CommandLine", row.description);
    }
    lines << QString()
          << QCoreApplication::translate("CommandLine", "退出状态: 0 全部写入或跳过；1 有源图片或文件失败；2 用法错误或布局无效 (未写入任何文件)；")
          << QCoreApplication::translate("CommandLine", "          130/143/141 被 SIGINT/SIGTERM 中断或输出管道被关闭 (正在写的文件已完成，用 skip 重新运行即可续做)。");
    return lines.join(QLatin1Char('\n'));
}

QString version_text()
{
    return QStringLiteral("%1 %2").arg(APP_NAME, QStringLiteral(QUILLANE_VERSION));
}

int run_command_line(const QStringList& arguments)
{
    // AppError is a usage error where it is caught below; anything else that
    // comes out of a run (memory, a library's own exception) ends it here,
    // told on one line, never by std::terminate.
    int status = CLI_EXIT_FAILED;
    guarded(
        "run_command_line",
        [&] {
            CliOptions options;
            try {
                options = parse_command_line(arguments);
            } catch (const AppError& e) {
                print_error(e.text());
                // A command line that cannot be parsed is a usage error, and nothing has been
                // written yet.
                status = CLI_EXIT_USAGE;
                return;
            }
            if (options.help) {
                // Help and version go to standard output, while messages go to standard error.
                write_line(stdout, command_line_help());
                status = CLI_EXIT_OK;
            } else if (options.version) {
                write_line(stdout, version_text());
                status = CLI_EXIT_OK;
            } else if (options.mode == CliMode::MergeManifests) {
                status = run_merge_manifests(options.merge_out, options.manifests);
            } else {
                status = BatchCommand(options).run();
            }
        },
        [&](const QString& error, const QString&) {
            // Anything caught by guarded makes the exit status CLI_EXIT_FAILED, not a usage error.
            print_error(error);
            status = CLI_EXIT_FAILED;
        });
    return status;
}
