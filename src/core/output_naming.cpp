/*
 * Names output files by one rule chosen through a factory. by_source hands the source stem to
 * output_file_name. numbered hands a timestamp to export_file_name; that timestamp is computed
 * once when the rule is made, so every file of a run shares it. path only joins a folder and that
 * name.
 */
#include "output_naming.h"

#include "batch_plan.h"
#include "file_names.h"

#include <QDir>

OutputNaming OutputNaming::by_source(const QString& prefix)
{
    OutputNaming naming;
    naming.kind_ = Kind::BySource;
    naming.prefix_ = prefix;
    return naming;
}

OutputNaming OutputNaming::numbered(const QString& prefix, const QString& naming_mode, const QDateTime& start)
{
    OutputNaming naming;
    naming.kind_ = Kind::Numbered;
    naming.prefix_ = prefix;
    naming.naming_mode_ = naming_mode;
    naming.timestamp_ = export_timestamp(start);
    return naming;
}

QString OutputNaming::file_name(const QString& stem, int n) const
{
    if (kind_ == Kind::Numbered)
        return export_file_name(prefix_, timestamp_, n, naming_mode_);
    return output_file_name(prefix_, stem, n);
}

QString OutputNaming::path(const QString& folder, const QString& stem, int n) const
{
    return folder + QDir::separator() + file_name(stem, n);
}
