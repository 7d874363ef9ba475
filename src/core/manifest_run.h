#pragma once

#include "batch_plan.h"
#include "batch_run.h"
#include "layout.h"
#include "manifest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The run file beside a manifest written by the command line: FILE.run.json
// for the manifest FILE. The manifest keeps its columns and bytes; the run
// file says which run made it, so that the manifests of one run (its shards,
// its retries) can be merged or retried, and those of another run refused.
//
//   {"format": "quillane-manifest-run", "version": 1 | 2,
//    "manifest_sha256": "<SHA-256 of the manifest's bytes, lower-case hex>",
//    "selections": {"layout": {<the layout file's object>}} | {"grid": "<text>"} | {"detect": "<text>"},
//    "out": "/abs/out", "prefix": "", "size_mismatch": "place", "on_existing": "skip",
//    (version 2 only:) "output": "format=jpeg quality=80", "trim": null | "<--trim text>", "name_template": "",
//    "source_list": {"count": 22, "sha256": "<SHA-256 of the sorted paths (UTF-8), each ending in NUL>"},
//    "shard_count": 4, "shards": [1],
//    "stems": {"/abs/b/0.png": "0~2"},
//    "replaces": ["<manifest_sha256 of a manifest this one replaces>"]}
//
// The hash ties the two files together: a manifest edited, cut short or
// swapped for another is refused. shards names the shards whose sources the
// manifest may hold rows for; stems gives the output stem of each of its
// sources whose stem is not its file's base name (the same-name rule), so a
// retry writes the names the first run chose. replaces lists every manifest
// whose rows this one's rows supersede (a retry, a merge, and theirs).
//
// Version 2 adds the output settings (output_options_text, the --trim text,
// the naming template), read through the parsers of the command line. A
// run with the default settings is written as version 1, byte for byte what
// earlier versions wrote (and read); a version 1 file is read with the
// default settings.

extern const char* const MANIFEST_RUN_FORMAT; // "quillane-manifest-run"
constexpr int MANIFEST_RUN_VERSION = 2;
constexpr qint64 MAX_MANIFEST_RUN_BYTES = qint64(256) << 20;

struct ManifestRun
{
    QString manifest_sha256;
    // Exactly one of the three: what the selections were.
    std::optional<Layout> layout;
    QString grid;   // the --grid text in its full form (format_grid_option)
    QString detect; // the --detect text in its full form (format_detect_option)
    QString out_dir; // absolute, clean, native separators
    QString prefix;
    SizePolicy size_policy = SizePolicy::Place;
    ExistingPolicy on_existing = ExistingPolicy::Skip;
    OutputSettings settings; // the defaults for version 1
    int source_count = 0;
    QString source_list_sha256;
    int shard_count = 1;
    QList<int> shards; // ascending
    QMap<QString, QString> stems;
    QStringList replaces; // sorted
};

// "place", "scale", "skip" and "skip", "overwrite", "fail": the words of the
// command line.
QString size_policy_word(SizePolicy policy);
QString existing_policy_word(ExistingPolicy policy);

// FILE.run.json.
QString manifest_run_path(const QString& manifest_path);

// The SHA-256 of a sorted source list (sorted_sources), each path followed by NUL.
QString source_list_sha256(const QStringList& sorted_sources);
// The stems that differ from the base names of their sources.
QMap<QString, QString> stem_exceptions(const QList<PlannedSource>& planned);
// The output stem of source: from the exceptions, else its base name.
QString stem_of(const ManifestRun& run, const QString& source);

QByteArray serialize_manifest_run(const ManifestRun& run);
// Checks everything. Throws AppError with the reason, e.g. "version 必须是 1 (文件为 2)"
// (a file without the members of version 2) or "output 无效: --quality 的值无效: ...".
ManifestRun parse_manifest_run(const QByteArray& bytes);

// Hashes the written manifest and writes its run file atomically. Throws
// AppError "无法写入运行记录 {path}: {reason}".
void write_manifest_run(const QString& manifest_path, ManifestRun run);

struct LoadedManifest
{
    QString path;
    ManifestRun run;
    QList<CutRecord> records;
};

// Reads a manifest and its run file and checks that they belong together.
// Throws AppError "无法读取清单 {path}: {reason}".
LoadedManifest load_manifest(const QString& path);

// Why b is not a manifest of a's run (another layout, output folder, prefix,
// size or existing policy, output settings, source list or shard count);
// empty when it is.
QString run_difference(const ManifestRun& a, const ManifestRun& b);

// The rows of a whole run from some of its manifests. Each source's rows come
// from the one manifest that holds it and is not replaced by another given
// manifest that holds it too; a source held by two manifests of which
// neither replaces the other is refused. Identical manifests count once.
struct CombinedManifests
{
    ManifestRun run;           // the run's options, the union of shards, stems and replaces
    QList<CutRecord> records;  // sorted by source, then selection
    int manifests = 0;         // distinct manifests combined
};

// Throws AppError: manifests of different runs, a source held twice.
CombinedManifests combine_manifests(const QList<LoadedManifest>& manifests);

// The sources that have a failed row, sorted.
QStringList failed_sources(const QList<CutRecord>& records);
