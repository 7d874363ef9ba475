#include "output_naming.h"

#include "atomic_file.h"
#include "batch_plan.h"
#include "cut.h"
#include "errors.h"
#include "file_names.h"
#include "shapes.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

const QString OUTPUT_EXTENSION = QStringLiteral("png");

} // namespace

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

OutputNaming OutputNaming::templated(const NameTemplate& name_template, const QString& prefix,
                                     const QDateTime& start)
{
    OutputNaming naming;
    naming.kind_ = Kind::Template;
    naming.prefix_ = prefix;
    naming.template_ = name_template;
    naming.time_ = run_time_of(start);
    naming.timestamp_ = naming.time_.timestamp;
    return naming;
}

QString OutputNaming::file_name(const QString& stem, int n) const
{
    if (kind_ == Kind::Numbered)
        return export_file_name(prefix_, timestamp_, n, naming_mode_);
    return output_file_name(prefix_, stem, n);
}

NameValues OutputNaming::values(const QString& stem, int n, const Selection& selection, const QString& source) const
{
    NameValues values;
    values.prefix = prefix_;
    values.stem = stem;
    values.n = n;
    values.name = selection.name;
    values.shape = shape_name(selection.shape_type);
    values.time = time_;
    values.source = source;
    // A region crop_box() refuses has no box to name; its cut fails with the reason.
    if (template_.uses(QStringLiteral("x")) || template_.uses(QStringLiteral("y"))
        || template_.uses(QStringLiteral("w")) || template_.uses(QStringLiteral("h")))
        values.box = crop_box(QPointF(selection.x, selection.y), QRectF(0, 0, selection.width, selection.height));
    return values;
}

QString OutputNaming::path(const QString& folder, const QString& stem, int n, const Selection& selection,
                           const QString& source, const QString& extension) const
{
    if (kind_ != Kind::Template)
        return folder + QDir::separator() + file_name(stem, n, extension);
    const QString relative = template_.output_path(values(stem, n, selection, source), extension, folder);
    return folder + QDir::separator() + QDir::toNativeSeparators(relative);
}

void check_run_names(const OutputNaming& naming, const QString& folder, const QList<NamedSource>& sources,
                     const QList<Selection>& selections)
{
    if (!naming.is_templated())
        return;
    RunNames names(naming.name_template());
    for (const NamedSource& source : sources) {
        for (int i = 0; i < selections.size(); ++i) {
            const NameValues values = naming.values(source.stem, i + 1, selections.at(i), source.source);
            names.add(naming.name_template().output_path(values, OUTPUT_EXTENSION, folder), values);
        }
    }
}

void make_output_subfolders(const QString& folder, const QString& path)
{
    const QString base = QDir::fromNativeSeparators(folder);
    const QString full = QDir::fromNativeSeparators(path);
    if (!full.startsWith(base + QLatin1Char('/')))
        return;
    const QStringList parts = full.mid(base.size() + 1).split(QLatin1Char('/'));
    QString at = base;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts.at(i);
        Occupant occupant = occupant_of(at);
        if (occupant == Occupant::Nothing) {
            errno = 0;
            // A folder made at once by another worker is as good as ours.
            if (!QDir().mkdir(at) && occupant_of(at) != Occupant::Folder)
                throw AppError(QStringLiteral("无法创建文件夹 %1: %2")
                                   .arg(QDir::toNativeSeparators(at),
                                        errno ? QString::fromLocal8Bit(std::strerror(errno))
                                              : QStringLiteral("无法创建文件夹")));
            occupant = occupant_of(at);
        }
        if (occupant != Occupant::Folder)
            throw AppError(QStringLiteral("无法创建文件夹 %1: 已有%2，不会写入其中")
                               .arg(QDir::toNativeSeparators(at), occupant_text(occupant)));
    }
}

QString OutputNaming::file_name(const QString& stem, int n, const QString& extension) const
{
    QString name = file_name(stem, n);
    if (extension != QLatin1String("png") && name.endsWith(QLatin1String(".png"))) {
        name.chop(3);
        name += extension;
    }
    return name;
}
