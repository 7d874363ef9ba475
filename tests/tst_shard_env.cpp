// --shard auto and auto/N: the shard read from the variables Slurm,
// Kubernetes and GNU parallel give their tasks, as a table of environments
// and the shard or the one line of refusal each must give.

#include "errors.h"
#include "shard_env.h"

#include <QtTest>

namespace {

// "NAME=value NAME=value": an environment of only these variables.
QProcessEnvironment environment_of(const QString& text)
{
    // Starts from an empty QProcessEnvironment rather than the system one, so a test run inside a
    // real Slurm, Kubernetes or parallel job sees only the row's variables.
    QProcessEnvironment env;
    // Empty parts are skipped, so "" gives an empty environment. section(0, 0) takes the name
    // before the first '=', and section(1) takes everything after it. "JOB_COMPLETION_INDEX="
    // therefore sets a variable that is present but empty. Values cannot contain spaces.
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        env.insert(item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1));
    return env;
}

} // namespace

// Three data-driven pairs: shards checks the accepted index and count, refused checks the exact
// refusal text, and auto_is_recognised checks which option texts count as auto.
class TestShardEnv : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the --shard text, the environment as "NAME=value" words, and the expected
    // zero-based index and count.
    void shards_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("env");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        // A whole array of four tasks, 0 to 3 with step 1: the only Slurm shape plain auto accepts
        // with both count and range present.
        const QString array4 = QStringLiteral("SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=0 "
                                              "SLURM_ARRAY_TASK_MAX=3 SLURM_ARRAY_TASK_STEP=1");
        // An explicit I/N is taken as written: the Slurm id 9 in the next row changes nothing.
        QTest::newRow("I/N needs no environment") << "2/5" << "" << 2 << 5;
        QTest::newRow("I/N ignores the scheduler") << "1/3" << "SLURM_ARRAY_TASK_ID=9" << 1 << 3;
        QTest::newRow("slurm first task") << "auto" << "SLURM_ARRAY_TASK_ID=0 " + array4 << 0 << 4;
        QTest::newRow("slurm last task") << "auto" << "SLURM_ARRAY_TASK_ID=3 " + array4 << 3 << 4;
        // Either source of the count is enough: COUNT=3 alone gives 3, and MIN=0, MAX=7 alone
        // gives 7 - 0 + 1 = 8.
        QTest::newRow("slurm count alone") << "auto"
                                           << "SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=3" << 2 << 3;
        QTest::newRow("slurm min and max alone")
            << "auto" << "SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=7" << 5 << 8;
        QTest::newRow("slurm array of one") << "auto"
                                            << "SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=1 "
                                               "SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=0"
                                            << 0 << 1;
        // One task resubmitted alone (--array=1): the count comes from the user.
        QTest::newRow("slurm task rerun with auto/N")
            << "auto/4"
            << "SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=1" << 1
            << 4;
        // "03" is read as 3, so leading zeros are accepted; the length limit is pinned by "index
        // too long" in refused_data.
        QTest::newRow("slurm leading zero") << "auto" << "SLURM_ARRAY_TASK_ID=03 " + array4 << 3 << 4;
        // JOB_COMPLETION_INDEX is already zero-based, so 7 stays 7.
        QTest::newRow("kubernetes") << "auto/10" << "JOB_COMPLETION_INDEX=7" << 7 << 10;
        QTest::newRow("kubernetes first") << "auto/1" << "JOB_COMPLETION_INDEX=0" << 0 << 1;
        // PARALLEL_SEQ counts from 1, so seq 1 gives index 0 and seq 8 gives index 7 of 8.
        QTest::newRow("parallel first job") << "auto/8" << "PARALLEL_SEQ=1" << 0 << 8;
        QTest::newRow("parallel last job") << "auto/8" << "PARALLEL_SEQ=8" << 7 << 8;
        // PARALLEL_JOBSLOT and SLURM_JOB_ID do not count as scheduler variables, so there is no
        // conflict, and seq 3 gives index 2.
        QTest::newRow("other variables ignored")
            << "auto/8" << "PARALLEL_SEQ=3 PARALLEL_JOBSLOT=2 SLURM_JOB_ID=77 HOME=/root" << 2 << 8;
    }

    // No try here: if resolve_shard throws AppError, the exception leaves the slot and the row
    // fails.
    void shards()
    {
        QFETCH(QString, option);
        QFETCH(QString, env);
        QFETCH(int, index);
        QFETCH(int, count);
        const Shard shard = resolve_shard(option, environment_of(env));
        QCOMPARE(shard.index, index);
        QCOMPARE(shard.count, count);
    }

    // Each row names the one line of the expected AppError, compared whole.
    void refused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("line");
        // Shared by every "no task number" row. The prefix repeats the option exactly as given,
        // "auto" or "auto/4".
        const QString none = QStringLiteral(
            "未找到调度器的任务号 (已查看 SLURM_ARRAY_TASK_ID、JOB_COMPLETION_INDEX、PARALLEL_SEQ)");
        QTest::newRow("outside a scheduler") << "auto" << "HOME=/root" << "--shard auto: " + none;
        // A given N does not replace the missing task number.
        QTest::newRow("outside a scheduler, count given") << "auto/4" << "" << "--shard auto/4: " + none;
        // A Slurm job that is not an array has no task number.
        QTest::newRow("slurm job without array")
            << "auto" << "SLURM_JOB_ID=12 SLURM_NTASKS=1" << "--shard auto: " + none;
        // These rows set a valid PARALLEL_SEQ=1 that would otherwise resolve to 0/N. The refusal
        // therefore comes from the option text itself, has no "--shard X:" prefix, and lists the
        // auto forms.
        QTest::newRow("auto/0") << "auto/0" << "PARALLEL_SEQ=1"
                                << "--shard 的值无效: \"auto/0\" (应为 I/N、auto 或 auto/N，N >= 1)";
        QTest::newRow("auto/word") << "auto/all" << "PARALLEL_SEQ=1"
                                   << "--shard 的值无效: \"auto/all\" (应为 I/N、auto 或 auto/N，N >= 1)";
        QTest::newRow("auto/ empty") << "auto/" << "PARALLEL_SEQ=1"
                                     << "--shard 的值无效: \"auto/\" (应为 I/N、auto 或 auto/N，N >= 1)";
        QTest::newRow("auto with a sign") << "auto/-4" << "PARALLEL_SEQ=1"
                                          << "--shard 的值无效: \"auto/-4\" (应为 I/N、auto 或 auto/N，N >= 1)";
        // "automatic" is not an auto form (see "prefix only" below), so it is refused with the I/N
        // wording instead.
        QTest::newRow("not auto") << "automatic" << "PARALLEL_SEQ=1"
                                  << "--shard 的值无效: \"automatic\" (应为 I/N，0 <= I < N)";
        // Kubernetes and GNU parallel give only a task number, so plain auto is refused and the
        // message quotes the variable's value.
        QTest::newRow("kubernetes without count")
            << "auto" << "JOB_COMPLETION_INDEX=3"
            << "--shard auto: Kubernetes 只给出任务号 (JOB_COMPLETION_INDEX=3)，不给出份数: 请用 --shard auto/N";
        QTest::newRow("parallel without count")
            << "auto" << "PARALLEL_SEQ=2"
            << "--shard auto: GNU parallel 只给出任务号 (PARALLEL_SEQ=2)，不给出份数: 请用 --shard auto/N";
        // Seq 9 is index 8. The message gives both the raw variable and the zero-based index
        // against the range 0 to 7.
        QTest::newRow("parallel beyond count")
            << "auto/8" << "PARALLEL_SEQ=9"
            << "--shard auto/8: PARALLEL_SEQ=9 超出 8 份 (第 8 份，应为 0 到 7)";
        // Only 0 gets the 1-based message; -1 (row "index negative") gets the generic
        // non-negative-integer message.
        QTest::newRow("parallel zero") << "auto/8" << "PARALLEL_SEQ=0"
                                       << "--shard auto/8: PARALLEL_SEQ 的值无效: \"0\" (GNU parallel 的任务序号从 1 开始)";
        QTest::newRow("kubernetes beyond count")
            << "auto/3" << "JOB_COMPLETION_INDEX=3"
            << "--shard auto/3: JOB_COMPLETION_INDEX=3 超出 3 份 (第 3 份，应为 0 到 2)";
        QTest::newRow("index not a number")
            << "auto/3" << "JOB_COMPLETION_INDEX=x1"
            << "--shard auto/3: JOB_COMPLETION_INDEX 的值无效: \"x1\" (应为不小于 0 的整数)";
        // Present but empty is an invalid value, not an absent variable as in "outside a
        // scheduler".
        QTest::newRow("index empty") << "auto/3" << "JOB_COMPLETION_INDEX="
                                     << "--shard auto/3: JOB_COMPLETION_INDEX 的值无效: \"\" (应为不小于 0 的整数)";
        QTest::newRow("index negative") << "auto/3" << "PARALLEL_SEQ=-1"
                                        << "--shard auto/3: PARALLEL_SEQ 的值无效: \"-1\" (应为不小于 0 的整数)";
        // 1234567890 is below the 32-bit int maximum, yet it is still refused as invalid, so the
        // limit on the id is tighter than int range.
        QTest::newRow("index too long")
            << "auto" << "SLURM_ARRAY_TASK_ID=1234567890 SLURM_ARRAY_TASK_COUNT=4"
            << "--shard auto: SLURM_ARRAY_TASK_ID 的值无效: \"1234567890\" (应为不小于 0 的整数)";
        // Several scheduler variables are refused even with auto/N given.
        QTest::newRow("two schedulers")
            << "auto/4" << "SLURM_ARRAY_TASK_ID=1 PARALLEL_SEQ=2"
            << "--shard auto/4: SLURM_ARRAY_TASK_ID 与 PARALLEL_SEQ 同时存在，无法确定按哪一个分份";
        // The names come out in the order Slurm, Kubernetes, parallel, not in the order of the
        // environment text.
        QTest::newRow("three schedulers")
            << "auto/4" << "SLURM_ARRAY_TASK_ID=1 PARALLEL_SEQ=2 JOB_COMPLETION_INDEX=0"
            << "--shard auto/4: SLURM_ARRAY_TASK_ID 与 JOB_COMPLETION_INDEX 与 PARALLEL_SEQ "
               "同时存在，无法确定按哪一个分份";
        QTest::newRow("slurm without count")
            << "auto" << "SLURM_ARRAY_TASK_ID=1"
            << "--shard auto: 有 SLURM_ARRAY_TASK_ID，但没有 SLURM_ARRAY_TASK_COUNT 或 "
               "SLURM_ARRAY_TASK_MIN/SLURM_ARRAY_TASK_MAX: 请用 --shard auto/N";
        // A MAX without a MIN counts as no range: both are needed.
        QTest::newRow("slurm max without min")
            << "auto" << "SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MAX=3"
            << "--shard auto: 有 SLURM_ARRAY_TASK_ID，但没有 SLURM_ARRAY_TASK_COUNT 或 "
               "SLURM_ARRAY_TASK_MIN/SLURM_ARRAY_TASK_MAX: 请用 --shard auto/N";
        // %1 is filled with the SLURM_ARRAY_* variables that are set, as name=value; rows without
        // MIN/MAX list fewer.
        const QString not_whole = QStringLiteral(
            "--shard auto: Slurm 作业数组的任务号应为 0 到 N-1、步长 1，此处为 %1: 请提交整个数组，或用 --shard auto/N");
        // --array=1-4 would leave shard 0 unrun and give task 4 no shard.
        QTest::newRow("slurm array from 1")
            << "auto" << "SLURM_ARRAY_TASK_ID=4 SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=4"
            << not_whole.arg("SLURM_ARRAY_TASK_ID=4 SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=1 "
                             "SLURM_ARRAY_TASK_MAX=4");
        // --array=0,2,5: three tasks, but numbered up to 5.
        QTest::newRow("slurm array with holes")
            << "auto"
            << "SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=3 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=5 "
               "SLURM_ARRAY_TASK_STEP=1"
            << not_whole.arg("SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=3 SLURM_ARRAY_TASK_MIN=0 "
                             "SLURM_ARRAY_TASK_MAX=5 SLURM_ARRAY_TASK_STEP=1");
        // A step other than 1 is refused even with no MIN/MAX set.
        QTest::newRow("slurm array with a step")
            << "auto" << "SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=2 SLURM_ARRAY_TASK_STEP=2"
            << not_whole.arg("SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=2 SLURM_ARRAY_TASK_STEP=2");
        // One task resubmitted alone cannot know the count.
        QTest::newRow("slurm task rerun alone")
            << "auto" << "SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=1"
            << not_whole.arg("SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=1 SLURM_ARRAY_TASK_MIN=1 "
                             "SLURM_ARRAY_TASK_MAX=1");
        // A non-numeric count gets the invalid-value wording, not not_whole.
        QTest::newRow("slurm count not a number")
            << "auto" << "SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_COUNT=four"
            << "--shard auto: SLURM_ARRAY_TASK_COUNT 的值无效: \"four\" (应为不小于 0 的整数)";
        // A count of 0 parses but gives no whole array, so not_whole is used.
        QTest::newRow("slurm count zero") << "auto" << "SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=0"
                                          << not_whole.arg("SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=0");
        // The user's N replaces Slurm's COUNT=1 without being compared with it. Id 4 is then
        // refused because it is not below 4.
        QTest::newRow("slurm rerun beyond count")
            << "auto/4" << "SLURM_ARRAY_TASK_ID=4 SLURM_ARRAY_TASK_COUNT=1"
            << "--shard auto/4: SLURM_ARRAY_TASK_ID=4 超出 4 份 (第 4 份，应为 0 到 3)";
    }

    // A resolve that succeeds fails the row and reports the shard it chose. Only AppError is
    // caught; any other exception escapes and fails the row.
    void refused()
    {
        QFETCH(QString, option);
        QFETCH(QString, env);
        QFETCH(QString, line);
        try {
            const Shard shard = resolve_shard(option, environment_of(env));
            QFAIL(qPrintable(QStringLiteral("taken as %1/%2").arg(shard.index).arg(shard.count)));
        } catch (const AppError& e) {
            QCOMPARE(e.text(), line);
        }
    }

    // is_auto_shard is true for "auto" or for text starting "auto/", even with a bad N. It is
    // case-sensitive, and "autox" is not auto. This decides which refusal wording an option gets.
    void auto_is_recognised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("is_auto");
        QTest::newRow("auto") << "auto" << true;
        QTest::newRow("auto/N") << "auto/4" << true;
        QTest::newRow("auto/ bad") << "auto/x" << true;
        QTest::newRow("I/N") << "0/4" << false;
        QTest::newRow("prefix only") << "autox" << false;
        QTest::newRow("upper case") << "AUTO" << false;
    }

    void auto_is_recognised()
    {
        QFETCH(QString, text);
        QFETCH(bool, is_auto);
        QCOMPARE(is_auto_shard(text), is_auto);
    }
};

// QTEST_MAIN builds the application object that matches the Qt modules linked, then runs every
// private slot.
QTEST_MAIN(TestShardEnv)
#include "tst_shard_env.moc"
