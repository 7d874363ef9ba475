#pragma once

#include "name_template.h"
#include "selection.h"

#include <QDateTime>
#include <QList>
#include <QString>

// How a run names its files: the one rule of a run, fixed when the run
// starts (its timestamp included), from which every output path of the run
// is made. Without a naming template the names never hold a separator: the
// prefix refuses them, a stem is a file's name without its folder. With one
// (name_template.h) a name may file its cut into subfolders of the output
// folder, made as the cut is written (make_output_subfolders).
class OutputNaming
{
public:
    // The batch's names: "{prefix}_{stem}_{n}.png", or "{stem}_{n}.png"
    // without a prefix (output_file_name).
    static OutputNaming by_source(const QString& prefix);
    // The window's single export: "{prefix}_{timestamp}_{n}.png", or
    // "{prefix}_{n}.png" in the prefix-only mode (export_file_name); the
    // timestamp is start's, the same for every file of the run.
    static OutputNaming numbered(const QString& prefix, const QString& naming_mode, const QDateTime& start);
    // Names from a naming template, its date and time those of start.
    static OutputNaming templated(const NameTemplate& name_template, const QString& prefix,
                                  const QDateTime& start);

    bool is_templated() const { return kind_ == Kind::Template; }
    const NameTemplate& name_template() const { return template_; }

    // Selection n's file name (n from 1) for a source of that stem; the
    // default names only (not for a templated run).
    QString file_name(const QString& stem, int n) const;
    // The same with the extension of the output format ("png", "jpg",
    // "webp"; output_extension) in place of ".png".
    QString file_name(const QString& stem, int n, const QString& extension) const;
    // Selection n's path: its name, with the extension of the output format,
    // joined to folder with the platform's separator. A templated name is
    // checked for the cut and throws AppError naming it
    // (NameTemplate::output_path); source only names it.
    QString path(const QString& folder, const QString& stem, int n, const Selection& selection = {},
                 const QString& source = {}, const QString& extension = QStringLiteral("png")) const;
    // What a template makes a cut's name of.
    NameValues values(const QString& stem, int n, const Selection& selection, const QString& source = {}) const;

private:
    enum class Kind { BySource, Numbered, Template };
    Kind kind_ = Kind::BySource;
    QString prefix_;
    QString naming_mode_;
    QString timestamp_;
    NameTemplate template_;
    RunTime time_;
};

// One source of a run as its names see it.
struct NamedSource
{
    QString stem;
    QString source; // for messages; empty in the window
};

// Checks every name a templated run gives its sources' selections, before
// anything is written: each cut's path (NameTemplate::output_path) and no
// two alike (RunNames). Throws AppError naming the cut; nothing for a run
// with the default names.
void check_run_names(const OutputNaming& naming, const QString& folder, const QList<NamedSource>& sources,
                     const QList<Selection>& selections);

// Creates the folders between folder and the file at path (a path under
// folder, as OutputNaming::path gives it), one at a time, never through a
// link: a symbolic link, a file or anything but a folder at one of their
// names is refused with the reason. Throws AppError.
void make_output_subfolders(const QString& folder, const QString& path);
