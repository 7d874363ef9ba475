#pragma once

#include <QDateTime>
#include <QString>

// How a run names its files: the one rule of a run, fixed when the run
// starts (its timestamp included), from which every output path of the run
// is made. Names never hold a separator: the prefix refuses them, a stem is
// a file's name without its folder.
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

    // Selection n's file name (n from 1) for a source of that stem.
    QString file_name(const QString& stem, int n) const;
    // That name joined to folder with the platform's separator.
    QString path(const QString& folder, const QString& stem, int n) const;

private:
    enum class Kind { BySource, Numbered };
    Kind kind_ = Kind::BySource;
    QString prefix_;
    QString naming_mode_;
    QString timestamp_;
};
