/*
 * Resolves a --shard value into a Shard index and count. Text in I/N form goes to parse_shard,
 * while "auto" and "auto/N" go to AutoShard. AutoShard reads N first, then requires exactly one
 * scheduler index variable among those of Slurm, Kubernetes and GNU parallel, and turns it into an
 * index from 0. Every refusal throws AppError, naming the --shard text and the problem.
 */
#include "shard_env.h"

#include "errors.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QString SLURM_ID = QStringLiteral("SLURM_ARRAY_TASK_ID");
const QString SLURM_COUNT = QStringLiteral("SLURM_ARRAY_TASK_COUNT");
const QString SLURM_MIN = QStringLiteral("SLURM_ARRAY_TASK_MIN");
const QString SLURM_MAX = QStringLiteral("SLURM_ARRAY_TASK_MAX");
const QString SLURM_STEP = QStringLiteral("SLURM_ARRAY_TASK_STEP");
const QString K8S_INDEX = QStringLiteral("JOB_COMPLETION_INDEX");
const QString PARALLEL_SEQ = QStringLiteral("PARALLEL_SEQ");

// The same bound as an I/N shard: at most 9 digits.
const QRegularExpression& whole_number()
{
    // Nine digits keep toInt within int; signs, spaces and empty values do not match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}$"));
    return pattern;
}

class AutoShard
{
public:
    AutoShard(const QString& text, const QProcessEnvironment& env)
        : text_(text)
        , env_(env)
    {
    }

    Shard resolve()
    {
        // The count is read first, so a malformed auto/N is refused before any environment
        // variable is looked at.
        read_count();
        QStringList found;
        for (const QString& name : shard_index_variables()) {
            if (env_.contains(name))
                found << name;
        }
        if (found.isEmpty())
            fail(QStringLiteral("未找到调度器的任务号 (已查看 %1)").arg(shard_index_variables().join(QStringLiteral("、"))));
        // Two or more scheduler variables are ambiguous and are refused rather than choosing one.
        if (found.size() > 1)
            fail(QStringLiteral("%1 同时存在，无法确定按哪一个分份").arg(found.join(QStringLiteral(" 与 "))));
        const QString& name = found.constFirst();
        if (name == SLURM_ID)
            return slurm();
        if (name == K8S_INDEX)
            return given_count(name, number(name), QStringLiteral("Kubernetes"));
        // PARALLEL_SEQ is the only case left. It counts from 1, so 0 is refused and the rest are
        // shifted down: 1 becomes shard 0.
        const int seq = number(name);
        if (seq == 0)
            fail(QStringLiteral("%1 的值无效: \"0\" (GNU parallel 的任务序号从 1 开始)").arg(name));
        return given_count(name, seq - 1, QStringLiteral("GNU parallel"));
    }

private:
    // Because fail never returns, callers go on after it as though the check had passed.
    [[noreturn]] void fail(const QString& problem) const
    {
        throw AppError(QStringLiteral("--shard %1: %2").arg(text_, problem));
    }

    void read_count()
    {
        if (text_ == QLatin1String("auto"))
            return;
        // For example, "auto/4" gives a count of 4, while "auto/0" and "auto/x" are refused.
        const QString count = text_.mid(int(qstrlen("auto/")));
        if (!text_.startsWith(QLatin1String("auto/")) || !whole_number().match(count).hasMatch()
            || count.toInt() < 1)
            throw AppError(
                QStringLiteral("--shard 的值无效: \"%1\" (应为 I/N、auto 或 auto/N，N >= 1)").arg(text_));
        count_ = count.toInt();
    }

    int number(const QString& name) const
    {
        const QString value = env_.value(name);
        if (!whole_number().match(value).hasMatch())
            fail(QStringLiteral("%1 的值无效: \"%2\" (应为不小于 0 的整数)").arg(name, value));
        return value.toInt();
    }

    std::optional<int> optional_number(const QString& name) const
    {
        if (!env_.contains(name))
            return std::nullopt;
        return number(name);
    }

    Shard given_count(const QString& name, int index, const QString& scheduler) const
    {
        // Kubernetes and GNU parallel give only an index here, so N must come from auto/N.
        if (!count_)
            fail(QStringLiteral("%1 只给出任务号 (%2=%3)，不给出份数: 请用 --shard auto/N")
                     .arg(scheduler, name, env_.value(name)));
        // For example, auto/4 with index 4 fails, and the message gives the valid range 0 to 3.
        if (index >= *count_)
            fail(QStringLiteral("%1=%2 超出 %3 份 (第 %4 份，应为 0 到 %5)")
                     .arg(name, env_.value(name))
                     .arg(*count_)
                     .arg(index)
                     .arg(*count_ - 1));
        return Shard{index, *count_};
    }

    // With a bare "auto" the array itself must be 0 .. N-1 in steps of 1:
    // only then do its tasks take every shard once.
    Shard slurm() const
    {
        const int id = number(SLURM_ID);
        // An explicit N takes the place of whatever array variables Slurm sets.
        if (count_)
            return given_count(SLURM_ID, id, QStringLiteral("Slurm"));
        const std::optional<int> count = optional_number(SLURM_COUNT);
        const std::optional<int> min = optional_number(SLURM_MIN);
        const std::optional<int> max = optional_number(SLURM_MAX);
        const std::optional<int> step = optional_number(SLURM_STEP);
        if (!count && !(min && max))
            fail(QStringLiteral("有 %1，但没有 %2 或 %3/%4: 请用 --shard auto/N")
                     .arg(SLURM_ID, SLURM_COUNT, SLURM_MIN, SLURM_MAX));
        // Without a task count, the count is max + 1, so an array 0..9 gives 10.
        const int n = count ? *count : *max + 1;
        // For example, min 0, max 9 and step 1 pass, while an array 1..10 or a step of 2 fails;
        // the step is not checked for a single task, and the id must lie below n.
        const bool whole_array = n >= 1 && (!min || *min == 0) && (!max || *max == n - 1)
                                 && (!step || *step == 1 || n == 1) && id < n;
        if (!whole_array) {
            QStringList seen;
            for (const QString& name : {SLURM_ID, SLURM_COUNT, SLURM_MIN, SLURM_MAX, SLURM_STEP}) {
                if (env_.contains(name))
                    seen << QStringLiteral("%1=%2").arg(name, env_.value(name));
            }
            fail(QStringLiteral("Slurm 作业数组的任务号应为 0 到 N-1、步长 1，此处为 %1: "
                                "请提交整个数组，或用 --shard auto/N")
                     .arg(seen.join(QLatin1Char(' '))));
        }
        return Shard{id, n};
    }

    const QString text_;
    // env_ is a reference, so the environment must outlive the AutoShard; resolve_shard creates
    // and uses it within one expression.
    const QProcessEnvironment& env_;
    // count_ stays empty for a bare "auto".
    std::optional<int> count_;
};

} // namespace

const QStringList& shard_index_variables()
{
    // This order is the order listed in the message when no variable is found.
    static const QStringList names = {SLURM_ID, K8S_INDEX, PARALLEL_SEQ};
    return names;
}

bool is_auto_shard(const QString& text)
{
    return text == QLatin1String("auto") || text.startsWith(QLatin1String("auto/"));
}

Shard resolve_shard(const QString& text, const QProcessEnvironment& env)
{
    if (!is_auto_shard(text))
        return parse_shard(text);
    return AutoShard(text, env).resolve();
}
