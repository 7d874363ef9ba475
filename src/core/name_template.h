#pragma once

#include "template_text.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

// Naming templates: where each cut of a run is written, relative to the
// output folder, as "{name}/{stem}_{n:03}" and the like.
//
// Tokens:
//   {prefix}     the file-name prefix
//   {stem}       the source's output stem (batch_plan.h; same-name sources
//                get "~2", "~3"); empty in the window, which has no source file
//   {n}          the selection's number from 1; {n:03} zero-pads to 3 digits
//                (any width 1 to 9; {x} {y} {w} {h} may be padded the same way)
//   {name}       the selection's name; empty when it has none
//   {shape}      square, rectangle or circle
//   {x} {y} {w} {h}  the whole-pixel box the cut takes (crop_box())
//   {date}       the run's local date, YYYYMMDD
//   {time}       the run's local time, HHMMSS
//   {timestamp}  {date}{time}: YYYYMMDDHHMMSS, the timestamp of today's names
// "/" files cuts into subfolders; "{{" and "}}" are literal braces.
//
// A template is checked once, when it is parsed: known tokens and balanced
// braces; not absolute (no leading "/"); no empty, "." or ".." folder of its
// own text; and none of the characters the prefix may not hold but "/"
// (\ : * ? " < > | and control characters) in its own text, so that the
// names it spells travel to Windows file systems.
//
// Rendering gives the relative path without extension, '/' between folders:
// the output format adds its extension ("png", later "jpg", "webp").
// output_path() adds it and checks the result for the cut: every folder and
// the file name non-empty, not "." or "..", at most MAX_NAME_SEGMENT_BYTES
// bytes of UTF-8; the whole path within MAX_OUTPUT_PATH_BYTES together with
// the output folder; no "/" or NUL inside a value (a value never adds a
// folder); and a selection name written into the path free of
// \ : * ? " < > |. The prefix and the stem are written as they are: the
// stem is the source's own file name, which the disk already holds, and
// the prefix is filtered where it is typed; so the default templates give
// exactly today's names for every source.
//
// A whole run is checked by RunNames before anything is written: no two
// cuts get one name (compared ignoring letter case, as the same-name rule of
// the stems does, so that the files can live on any file system), and no
// file name is a folder another cut needs.

constexpr int MAX_NAME_SEGMENT_BYTES = 255;
constexpr int MAX_OUTPUT_PATH_BYTES = 4095;

// The run's local date and time as the tokens write them, taken once per run.
struct RunTime
{
    QString date;      // YYYYMMDD
    QString time;      // HHMMSS
    QString timestamp; // YYYYMMDDHHMMSS, as export_timestamp() writes it
};
RunTime run_time_of(const QDateTime& time);

// What one cut's name is made of.
struct NameValues
{
    QString prefix;
    QString stem;  // empty in the window
    int n = 0;     // the selection's number, from 1
    QString name;  // the selection's name; empty when it has none
    QString shape; // "square", "rectangle", "circle" (shape_name())
    QRect box;     // the whole-pixel box of the cut
    RunTime time;
    QString source; // for messages only: the source's path in a batch, empty in the window
};

// How messages name a cut: "第 3 个选区", "/p/a.png 的第 3 个选区", with
// " \"签名\"" after it when the selection has a name.
QString describe_cut(const NameValues& values);

class NameTemplate
{
public:
    // Throws AppError "命名模板…" naming the token, brace or character.
    static NameTemplate parse(const QString& text);

    const QString& text() const { return text_; }
    bool uses(const QString& token) const;
    // Whether it uses {date}, {time} or {timestamp}: names that a later run
    // (a retry) cannot give again.
    bool uses_run_time() const;

    // The relative path of one cut without extension; no checks.
    QString render(const NameValues& values) const;
    // render() + "." + extension, checked for this cut as described above
    // (out_dir, when given, counts in the length of the whole path). Throws
    // AppError naming the cut: "第 3 个选区没有名称，命名模板 "{name}/{stem}" 会
    // 得到空的文件夹名".
    QString output_path(const NameValues& values, const QString& extension,
                        const QString& out_dir = {}) const;

private:
    QString text_;
    QVector<TemplatePart> parts_;
};

// The templates that give today's names exactly:
// the window's single export, by naming mode: "{prefix}_{timestamp}_{n}",
// or "{prefix}_{n}" for "prefix_only" (export_file_name());
QString default_window_template(const QString& naming_mode);
// the batch: "{prefix}_{stem}_{n}", or "{stem}_{n}" without a prefix
// (output_file_name()).
QString default_batch_template(const QString& prefix);

// The names of one run, each added as it is planned; throws AppError naming
// both cuts on a clash, before anything of the run is written:
// "第 2 个选区 "签名" 与第 5 个选区 "签名" 的文件名相同: 签名/a.png (命名模板中没有 {n})".
class RunNames
{
public:
    // The template, for the hint when it has no {n}.
    explicit RunNames(const NameTemplate& name_template);
    void add(const QString& path, const NameValues& values);
    int size() const { return files_.size(); }

private:
    struct Owner
    {
        QString path;
        QString description;
    };
    QString hint_;
    QHash<QString, Owner> files_;   // by the case-folded path
    QHash<QString, Owner> folders_; // by the case-folded folder path
};

// Every cut's checked path, in order, after checking the whole run as
// RunNames does. Throws AppError with the first problem.
QStringList plan_output_paths(const NameTemplate& name_template, const QList<NameValues>& cuts,
                              const QString& extension, const QString& out_dir = {});
