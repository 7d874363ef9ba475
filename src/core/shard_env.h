#pragma once

#include "batch_plan.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// --shard auto and auto/N: the shard of this process, read from the
// environment that a scheduler gives each of its tasks, so that one job
// script serves every task.
//
// - Slurm job arrays: the index is SLURM_ARRAY_TASK_ID; with a bare "auto"
//   the count is SLURM_ARRAY_TASK_COUNT, or SLURM_ARRAY_TASK_MAX + 1 with
//   SLURM_ARRAY_TASK_MIN = 0. The array must then be 0 to N - 1 in steps of
//   1 (an array 1-4 would leave shard 0 unrun); anything else is refused.
// - Kubernetes Indexed Jobs: the index is JOB_COMPLETION_INDEX; the count
//   is not in the environment and must be given as auto/N.
// - GNU parallel: the index is PARALLEL_SEQ - 1 (the job's sequence number
//   starts at 1); the count must be given as auto/N.
//
// Exactly one of the three index variables must be set: two at once (a
// Slurm task started by GNU parallel, or the reverse) cannot tell which one
// splits the work, and are refused.

// The variables looked at for the index, in the order the messages name them.
const QStringList& shard_index_variables();

// Whether text asks for the shard from the environment: "auto" or "auto/..."
bool is_auto_shard(const QString& text);

// The shard of "I/N" (parse_shard), "auto" or "auto/N", the latter two read
// from env. Throws AppError with the one line to show, e.g.
// "--shard auto: 未找到调度器的任务号 (已查看 SLURM_ARRAY_TASK_ID、JOB_COMPLETION_INDEX、PARALLEL_SEQ)".
Shard resolve_shard(const QString& text, const QProcessEnvironment& env);
