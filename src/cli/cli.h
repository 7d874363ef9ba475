#pragma once

#include "batch_plan.h"
#include "batch_run.h"
#include "grid.h"
#include "layout.h"
#include "output_options.h"
#include "region_detect.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The command line of batch runs:
//   quillane --batch --layout L.json --out DIR [options] FILE...
// (or --grid G / --detect D instead of --layout: selections made on each source),
//   quillane --retry-failed [--manifest NEW.csv] [--jobs N] [--quiet] MANIFEST...
//   quillane --merge-manifests OUT.csv MANIFEST...
// and --help / --version. It needs no display, reads and writes no
// config.json and no app.log; messages go to standard error and standard
// output carries one JSON line per (source, selection).

// Exit statuses of the command line.
constexpr int CLI_EXIT_OK = 0;     // every file written or skipped
constexpr int CLI_EXIT_FAILED = 1; // some source or file failed; the others are done
constexpr int CLI_EXIT_USAGE = 2;  // a usage error or an invalid layout; nothing written
// Stopped by SIGINT or SIGTERM: 128 + the signal's number (130, 143).

constexpr int MAX_CLI_JOBS = 1024;

// Whether the arguments (argv as text, the program first) ask for the
// command line rather than the window: --batch, --retry-failed,
// --merge-manifests, --help, -h, --version or -v among the options. Works before any QCoreApplication exists; anything else
// (Qt's own options, files) leaves the window's start untouched.
bool is_command_line_run(const QStringList& arguments);

enum class CliMode {
    Batch,          // --batch
    RetryFailed,    // --retry-failed: the failed sources of the manifests, with their run's options
    MergeManifests, // --merge-manifests OUT: one manifest of the whole run
};

struct CliOptions
{
    bool help = false;
    bool version = false;
    CliMode mode = CliMode::Batch;
    QStringList manifests; // read by --retry-failed and --merge-manifests
    QString merge_out;     // the manifest --merge-manifests writes
    QString layout_path; // or one of the two below
    std::optional<GridSettings> grid;
    std::optional<DetectSettings> detect;
    std::optional<TrimSettings> trim; // --trim; none when not given
    QString out_dir;
    QStringList inputs; // FILE arguments: files or folders
    QString files_from; // empty: none; "-": standard input
    int jobs = 0;       // 0: the machine's cores
    ExistingPolicy on_existing = ExistingPolicy::Skip;
    SizePolicy size_mismatch = SizePolicy::Place;
    Shard shard; // --shard I/N, or auto read from env
    QString manifest_path;
    QString prefix;
    QString name_template; // --name; empty: the default names
    QString coco_path;     // --coco
    QString yolo_dir;      // --yolo
    OutputOptions output; // --format, --quality, --matte, --depth, --scale, --orient, --png-level, --lossless
    bool quiet = false;
};

// Reads the options and checks each value (nothing is read from disk);
// --shard auto reads the scheduler's variables from env. Throws AppError
// with the one line to show for a usage error.
CliOptions parse_command_line(const QStringList& arguments, const QProcessEnvironment& env);
CliOptions parse_command_line(const QStringList& arguments); // with the process's environment

// The text of --help.
QString command_line_help();
// "Quillane 1.2.0".
QString version_text();

// Runs the command line and returns the exit status. Needs a
// QCoreApplication; installs handlers for SIGINT and SIGTERM for the run.
int run_command_line(const QStringList& arguments);
