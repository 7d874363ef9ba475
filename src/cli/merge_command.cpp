/*
 * Merges the manifests of one run's shards and retries into one manifest with its own run file,
 * then reports the totals. run_merge_manifests loads and combines every manifest, then checks the
 * output path with check_output and clashing_input before writing anything. After the write,
 * totals_of counts the sources and statuses of the combined records, and missing_shards names the
 * shards that no manifest stood for.
 */
#include "merge_command.h"

#include "cli.h"
#include "cli_output.h"
#include "config.h"
#include "errors.h"
#include "file_paths.h"
#include "manifest_run.h"
#include "reason_text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <nlohmann/json.hpp>

namespace {

struct Totals
{
    int sources = 0;
    int sources_failed = 0;
    int written = 0;
    int skipped = 0;
    int failed = 0;
};

// Counts a new source each time the source changes from the previous record, so the rows of one
// source must be adjacent: sources a, a, b give 2. The check for zero counts the first record even
// when its source is empty, which equals the starting previous.
Totals totals_of(const QList<CutRecord>& records)
{
    Totals totals;
    QString previous;
    for (const CutRecord& record : records) {
        if (record.source != previous || totals.sources == 0)
            ++totals.sources;
        previous = record.source;
        switch (record.status) {
        case CutStatus::Written:
            ++totals.written;
            break;
        case CutStatus::Skipped:
            ++totals.skipped;
            break;
        case CutStatus::Failed:
            ++totals.failed;
            break;
        }
    }
    totals.sources_failed = failed_sources(records).size();
    return totals;
}

// Runs after the manifests are combined, so a bad manifest is reported before a bad output path.
// It refuses a missing folder, a folder at OUT, or an OUT that would overwrite an input.
void check_output(const QString& out_path, const QStringList& manifests)
{
    const QFileInfo info(disk_path(out_path));
    if (!QFileInfo(info.absolutePath()).isDir())
        throw AppError(QCoreApplication::translate("CommandLine", "无法写入清单 %1: 文件夹不存在: %2").arg(out_path, info.absolutePath()));
    if (info.isDir())
        throw AppError(QCoreApplication::translate("CommandLine", "无法写入清单 %1: 是文件夹").arg(out_path));
    const QString clash = clashing_input(out_path, manifests);
    if (!clash.isEmpty())
        throw AppError(QCoreApplication::translate("CommandLine", "--merge-manifests 的 OUT 不能是要合并的清单: %1").arg(clash));
}

// The shards of the run that no manifest given stands for.
QStringList missing_shards(const ManifestRun& run)
{
    QStringList missing;
    const QSet<int> present(run.shards.cbegin(), run.shards.cend());
    // Stops once eleven numbers are gathered. With 20 shards and only shard 0 present it collects
    // 1 to 11, and the eleventh becomes the ellipsis below, so at most ten numbers are shown.
    for (int shard = 0; shard < run.shard_count && missing.size() <= 10; ++shard) {
        if (!present.contains(shard))
            missing << QString::number(shard);
    }
    if (missing.size() > 10)
        missing.last() = QStringLiteral("…");
    return missing;
}

} // namespace

// Checks both OUT and its run file against each manifest and its run file, and returns the first
// manifest that matches either.
QString clashing_input(const QString& out, const QStringList& manifests)
{
    // Paths that need not exist yet: the folder made canonical, the name kept.
    const auto where = [](const QString& path) {
        const QFileInfo info(disk_path(path));
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        // Only the folder is made canonical, so a link at the name itself is not resolved. When
        // the folder does not exist, canonicalFilePath is empty and the plain absolute path is
        // used.
        return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
    };
    const QString written[] = {where(out), where(manifest_run_path(out))};
    for (const QString& manifest : manifests) {
        for (const QString& read : {where(manifest), where(manifest_run_path(manifest))}) {
            if (read == written[0] || read == written[1])
                return manifest;
        }
    }
    return {};
}

int run_merge_manifests(const QString& out_path, const QStringList& manifests)
{
    CombinedManifests combined;
    // Loading, combining and the output checks all come before any write, so an AppError here
    // means nothing was written and gives the usage status.
    try {
        QList<LoadedManifest> loaded;
        for (const QString& path : manifests)
            loaded << load_manifest(path);
        combined = combine_manifests(loaded);
        check_output(out_path, manifests);
    } catch (const AppError& e) {
        write_message(translated_reason(e.text()));
        return CLI_EXIT_USAGE;
    }
    // A failure while writing the manifest or its run file gives status 1 rather than the usage
    // status.
    try {
        write_manifest(out_path, combined.records, combined.run.settings);
        write_manifest_run(out_path, combined.run);
    } catch (const AppError& e) {
        write_message(translated_reason(e.text()));
        return CLI_EXIT_FAILED;
    }

    const Totals totals = totals_of(combined.records);
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["manifests"] = combined.manifests;
    line["sources"] = totals.sources;
    line["sources_total"] = combined.run.source_count;
    line["sources_failed"] = totals.sources_failed;
    line["written"] = totals.written;
    line["skipped"] = totals.skipped;
    line["failed"] = totals.failed;
    write_line(stdout, QString::fromStdString(line.dump()));
    write_message(QCoreApplication::translate("CommandLine", "已合并 %1 份清单到 %2: 源图片 %3/%4 个 (有失败的 %5 个)，写入 %6 个文件，"
                                      "跳过 %7 个，失败 %8 个")
                           .arg(combined.manifests)
                           .arg(out_path)
                           .arg(totals.sources)
                           .arg(combined.run.source_count)
                           .arg(totals.sources_failed)
                           .arg(totals.written)
                           .arg(totals.skipped)
                           .arg(totals.failed));
    // Fewer sources have rows than the run counted. The missing shards are named, and when every
    // shard is present the gap is put down to an interrupted run.
    const bool incomplete = totals.sources < combined.run.source_count;
    if (incomplete) {
        const QStringList missing = missing_shards(combined.run);
        write_message(missing.isEmpty()
                               ? QCoreApplication::translate("CommandLine", "有 %1 个源图片没有记录 (运行被中断?)")
                                     .arg(combined.run.source_count - totals.sources)
                               : QCoreApplication::translate("CommandLine", "有 %1 个源图片没有记录: 缺少第 %2 份的清单 (共 %3 份)")
                                     .arg(combined.run.source_count - totals.sources)
                                     .arg(missing.join(QCoreApplication::translate("CommandLine", "、")))
                                     .arg(combined.run.shard_count));
    }
    // An incomplete run gives status 1 even when no row failed.
    return incomplete || totals.failed > 0 ? CLI_EXIT_FAILED : CLI_EXIT_OK;
}
