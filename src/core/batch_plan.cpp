/*
 * Turns a sorted list of source paths into output stems and shard picks. output_stems folds case
 * to find clashing base names and gives each later clash a "~k" suffix that no source base or
 * earlier stem already uses. plan_sources keeps only the positions in_shard picks, each with its
 * stem and its position in the full list.
 */
#include "batch_plan.h"

#include "errors.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Names compared as the most forgiving file systems compare them.
QString name_key(const QString& name)
{
    // Case folding makes "Photo" and "photo" one key, so they clash as names.
    return name.toCaseFolded();
}

} // namespace

Shard parse_shard(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    const auto invalid = [&text] {
        return AppError(QStringLiteral("--shard 的值无效: \"%1\" (应为 I/N，0 <= I < N)").arg(text));
    };
    if (!match.hasMatch())
        throw invalid();
    // Each capture has at most nine digits, so toInt cannot overflow; "3/3" or "0/0" still fail
    // the check below.
    const Shard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    if (shard.count < 1 || shard.index >= shard.count)
        throw invalid();
    return shard;
}

bool in_shard(int position, const Shard& shard)
{
    // Shard 1/3 takes positions 1, 4, 7 and so on.
    return position % shard.count == shard.index;
}

QStringList output_stems(const QStringList& sorted_sources)
{
    QStringList bases;
    QHash<QString, int> base_count;
    for (const QString& path : sorted_sources) {
        bases << QFileInfo(path).completeBaseName();
        ++base_count[name_key(bases.last())];
    }
    // A generated name must not be a name some source has of its own.
    QSet<QString> taken;
    for (auto it = base_count.cbegin(); it != base_count.cend(); ++it)
        taken.insert(it.key());

    QStringList stems;
    QSet<QString> first_seen;
    QHash<QString, int> next_number;
    for (const QString& base : bases) {
        const QString key = name_key(base);
        if (!first_seen.contains(key)) {
            first_seen.insert(key);
            stems << base;
            continue;
        }
        // Trace for "a.jpg", "A.png", "a.tif": the second gets k = 2, so "A~2", and k becomes 3;
        // the third gets "a~3". If a source is itself named "a~2", the while loop skips to "~3".
        int& k = next_number[key];
        if (k == 0)
            k = 2;
        QString stem = QStringLiteral("%1~%2").arg(base).arg(k);
        while (taken.contains(name_key(stem)))
            stem = QStringLiteral("%1~%2").arg(base).arg(++k);
        ++k;
        taken.insert(name_key(stem));
        stems << stem;
    }
    return stems;
}

QString output_file_name(const QString& prefix, const QString& stem, int n)
{
    if (prefix.isEmpty())
        return QStringLiteral("%1_%2.png").arg(stem, QString::number(n));
    return QStringLiteral("%1_%2_%3.png").arg(prefix, stem, QString::number(n));
}

QList<PlannedSource> plan_sources(const QStringList& sorted_sources, const Shard& shard)
{
    const QStringList stems = output_stems(sorted_sources);
    QList<PlannedSource> planned;
    for (int i = 0; i < sorted_sources.size(); ++i) {
        // Stems come from the whole list, so a source's stem is the same in every shard.
        if (in_shard(i, shard))
            planned.append(PlannedSource{sorted_sources.at(i), stems.at(i), i});
    }
    return planned;
}
