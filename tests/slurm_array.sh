#!/usr/bin/env bash
# The Slurm job array of docs/command-line.md, run on a real one-machine Slurm cluster.
#
# Starts munged, slurmctld and slurmd from Debian's packages (slurm-wlm,
# munge) with every key, socket, state, spool, log and pid file in a
# temporary folder, configured for a container without systemd or cgroups.
# Then:
#   1. submits the recipe exactly as docs/command-line.md shows it, with
#      `sbatch --array=0-3 --wait`: the union of the four shards' files must
#      equal an unsharded run byte for byte, and each shard must have written
#      its own manifest (and run file) holding its sources only;
#   2. submits it again into a fresh folder, cancels task 1 with scancel while
#      it runs, and resubmits the whole array: the set completes, equal to the
#      unsharded run, and every file that existed before the resubmission
#      keeps its inode and mtime.
# A scheduler that cannot start fails the test with one line saying why.
# Every daemon is stopped by its PID at the end, on failure too.
#
# Usage: slurm_array.sh QUILLANE_BINARY docs/command-line.md
# Needs root (slurmd runs the jobs). Keep the folder for a look afterwards
# with QUILLANE_KEEP_SLURM_TEST=1.
set -euo pipefail

quillane=$1
readme=$2
started=$SECONDS

fail() {
    echo "slurm_array: FAIL: $*" >&2
    exit 1
}

cannot_start() {
    fail "Slurm could not start: $*"
}

tmp=$(mktemp -d /tmp/quillane-slurm.XXXXXX)
munged_pid=
slurmctld_pid=
slurmd_pid=
watchdog_pid=
waited_pid=

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
    local status=$?
    set +e
    # A reader that went away must not stop the cleaning up.
    trap '' PIPE
    stop_pid "$watchdog_pid"
    stop_pid "$waited_pid"
    # Jobs first, so that no job step outlives its slurmd.
    if [ -n "$slurmctld_pid" ]; then
        scancel --user=root >/dev/null 2>&1
        for _ in $(seq 100); do
            [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    stop_pid "$slurmd_pid"
    stop_pid "$slurmctld_pid"
    stop_pid "$munged_pid"
    if [ "$status" -ne 0 ] && [ -d "$tmp/log" ]; then
        for log in "$tmp"/log/*.log; do
            echo "--- last lines of $log" >&2
            tail -n 5 "$log" >&2
        done
    fi
    if [ -n "${QUILLANE_KEEP_SLURM_TEST:-}" ]; then
        echo "slurm_array: kept $tmp" >&2
    else
        rm -rf "$tmp"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap '[ -e "$tmp/timed-out" ] && echo "slurm_array: FAIL: still running after 150 s" >&2; exit 143' TERM

# CTest ends a test past its timeout with SIGKILL, which no trap sees, and
# the daemons would outlive it: stop well before, through the TERM trap.
# Long waits below run in the background under `wait`, which a trapped
# signal interrupts at once.
(
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep 150 &
    sleeper=$!
    wait "$sleeper"
    touch "$tmp/timed-out"
    kill -TERM $$
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

# Runs a command in the background and waits for it, interruptibly.
waiting() {
    "$@" &
    waited_pid=$!
    wait "$waited_pid"
}

# ---- the cluster

[ "$(id -u)" -eq 0 ] || cannot_start "the test must run as root (slurmd starts the jobs)"
for tool in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol sinfo; do
    command -v "$tool" >/dev/null || cannot_start "$tool not found (Debian packages slurm-wlm and munge)"
done
[ -x "$quillane" ] || fail "no program at $quillane"

mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/run"
# munged insists on a key readable by its owner only and on a socket folder
# that everyone may enter.
chmod 755 "$tmp" "$tmp/munge"
mungekey --create --keyfile="$tmp/munge/munge.key" >/dev/null 2>&1 || cannot_start "mungekey could not make a key"
munged --socket="$tmp/munge/socket" --key-file="$tmp/munge/munge.key" --pid-file="$tmp/run/munged.pid" \
    --log-file="$tmp/log/munged.log" --seed-file="$tmp/munge/seed" 2>"$tmp/log/munged.err" ||
    cannot_start "munged: $(head -n 1 "$tmp/log/munged.err")"

wait_for_pid_file() {
    for _ in $(seq 100); do
        if [ -s "$1" ]; then
            cat "$1"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
munged_pid=$(wait_for_pid_file "$tmp/run/munged.pid") || cannot_start "munged wrote no pid file"

# Two ports nobody listens on: a system Slurm (6817, 6818) or another test may be running.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
base=$((20000 + RANDOM % 20000))
while port_in_use "$base" || port_in_use $((base + 1)); do
    base=$((base + 2))
done

node=$(hostname -s)
export SLURM_CONF="$tmp/slurm.conf"
# CPUs is more than the machine has (config_overrides lets slurmd accept
# it), so that the four tasks of the recipe's --cpus-per-task=4 run at once.
cat >"$SLURM_CONF" <<EOF
ClusterName=quillane-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
SchedulerType=sched/builtin
ReturnToService=2
MinJobAge=600
KillWait=30
NodeName=$node NodeAddr=127.0.0.1 CPUs=16 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

last_error() {
    grep -E 'error|fatal' "$1" 2>/dev/null | tail -n 1 || true
}
slurmctld -f "$SLURM_CONF" 2>"$tmp/log/slurmctld.err" ||
    cannot_start "slurmctld: $(head -n 1 "$tmp/log/slurmctld.err") $(last_error "$tmp/log/slurmctld.log")"
slurmctld_pid=$(wait_for_pid_file "$tmp/run/slurmctld.pid") ||
    cannot_start "slurmctld wrote no pid file: $(last_error "$tmp/log/slurmctld.log")"
slurmd -f "$SLURM_CONF" 2>"$tmp/log/slurmd.err" ||
    cannot_start "slurmd: $(head -n 1 "$tmp/log/slurmd.err") $(last_error "$tmp/log/slurmd.log")"
slurmd_pid=$(wait_for_pid_file "$tmp/run/slurmd.pid") ||
    cannot_start "slurmd wrote no pid file: $(last_error "$tmp/log/slurmd.log")"
state=
for _ in $(seq 150); do
    state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 0.2
done
[ "$state" = idle ] ||
    cannot_start "node $node is '${state:-unknown}' after 30 s: $(sinfo -h -R 2>/dev/null | head -n 1) $(last_error "$tmp/log/slurmd.log")"

# ---- the sources, the layout and the recipe

# 64 sources of noise (PPM, read by content like any source), 40 selections
# each: 2560 small files, enough that a task is still running when it is
# cancelled a few dozen files in.
data="$tmp/data"
mkdir -p "$data/scans"
for i in $(seq -w 0 63); do
    { printf 'P6\n400 300\n255\n'; head -c $((400 * 300 * 3)) /dev/urandom; } >"$data/scans/s$i.ppm"
done
ls "$data"/scans/*.ppm >"$data/list.txt"
{
    printf '{"format": "quillane-layout", "version": 1, "image": {"width": 400, "height": 300}, "selections": ['
    for k in $(seq 0 39); do
        type=rectangle
        [ $((k % 5)) -eq 3 ] && type=circle
        [ $((k % 7)) -eq 6 ] && type=square
        [ "$k" -gt 0 ] && printf ', '
        printf '{"type": "%s", "x": %s.5, "y": %s, "width": 48, "height": 48, "corner_radius": %s}' \
            "$type" $(((k % 8) * 50 - 10)) $(((k / 8) * 60)) $((k % 3))
    done
    printf ']}\n'
} >"$data/layout.json"
sources=64
files=$((64 * 40))
per_shard=$((16 * 40))

# The first shell block after "A Slurm job array" in the command-line document, unchanged.
awk '/^A Slurm job array/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" >"$data/job.sh"
grep -q -- '--shard auto' "$data/job.sh" || fail "no Slurm recipe with --shard auto found in $readme"

waiting "$quillane" --batch --quiet --layout "$data/layout.json" --out "$tmp/whole" --files-from "$data/list.txt" \
    >/dev/null || fail "the unsharded run failed"
[ "$(find "$tmp/whole" -type f | wc -l)" -eq "$files" ] || fail "the unsharded run did not write $files files"

# A folder that a job is submitted from, as a user would: layout.json and list.txt.
submit_folder() {
    mkdir -p "$1"
    cp "$data/layout.json" "$data/list.txt" "$data/job.sh" "$1/"
}

export PATH="$(cd "$(dirname "$quillane")" && pwd):$PATH"
# The shard must come from Slurm alone.
unset PARALLEL_SEQ JOB_COMPLETION_INDEX

same_as_unsharded() {
    diff -r -q "$tmp/whole" "$1/out" >"$tmp/diff.txt" ||
        fail "$2: the shards' files differ from the unsharded run: $(head -n 1 "$tmp/diff.txt")"
}

# ---- 1. the whole array

run1="$tmp/run1"
submit_folder "$run1"
waiting sh -c 'cd "$1" && exec sbatch --array=0-3 --wait job.sh >"$2" 2>&1' - "$run1" "$tmp/sbatch1.txt" ||
    fail "sbatch --array=0-3 --wait failed: $(tail -n 1 "$tmp/sbatch1.txt"); $(cat "$run1"/slurm-*.out 2>/dev/null | head -n 1)"
same_as_unsharded "$run1" "the array"
for shard in 0 1 2 3; do
    manifest="$run1/manifest-$shard.csv"
    [ -f "$manifest" ] || fail "shard $shard wrote no manifest"
    [ -f "$manifest.run.json" ] || fail "shard $shard wrote no run file"
    [ "$(($(wc -l <"$manifest") - 1))" -eq "$per_shard" ] || fail "manifest of shard $shard has not $per_shard rows"
    tr -d ' \n' <"$manifest.run.json" | grep -q "\"shard_count\":4,\"shards\":\[$shard\]" ||
        fail "the run file of shard $shard does not name shard $shard of 4"
    [ "$(grep -c '"status":"written"' "$run1/cuts-$shard.jsonl")" -eq "$per_shard" ] ||
        fail "shard $shard did not write its $per_shard files"
done
# Every source in exactly one shard's manifest.
tail -q -n +2 "$run1"/manifest-[0-3].csv | cut -d, -f1 | sort -u >"$tmp/sources.txt"
[ "$(wc -l <"$tmp/sources.txt")" -eq "$sources" ] || fail "the manifests do not hold all $sources sources"
for shard in 0 1 2 3; do tail -n +2 "$run1/manifest-$shard.csv" | cut -d, -f1 | sort -u; done | sort | uniq -d >"$tmp/twice.txt"
[ ! -s "$tmp/twice.txt" ] || fail "source in two shards: $(head -n 1 "$tmp/twice.txt")"
(cd "$run1" && quillane --merge-manifests all.csv manifest-0.csv manifest-1.csv manifest-2.csv manifest-3.csv \
    >"$tmp/merge1.txt" 2>/dev/null) || fail "merging the four manifests failed"
grep -q "\"sources\":$sources,\"sources_total\":$sources,\"sources_failed\":0,\"written\":$files,\"skipped\":0,\"failed\":0" \
    "$tmp/merge1.txt" || fail "merged totals wrong: $(cat "$tmp/merge1.txt")"

# ---- 2. one task cancelled midway, then the array resubmitted

run2="$tmp/run2"
submit_folder "$run2"
job=$(cd "$run2" && sbatch --parsable --array=0-3 job.sh) || fail "sbatch of the second array failed"
job=${job%%;*}
for _ in $(seq 600); do
    [ "$(cat "$run2/cuts-1.jsonl" 2>/dev/null | wc -l)" -ge 20 ] && break
    sleep 0.05
done
scancel "${job}_1" || fail "scancel ${job}_1 failed"
for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$job" -o %i 2>/dev/null)" ] && break
    sleep 0.1
done
[ -z "$(squeue -h -j "$job" -o %i 2>/dev/null)" ] || fail "array $job still queued after 60 s"
scontrol show job "${job}_1" | grep -q 'JobState=CANCELLED' ||
    fail "task 1 was not cancelled: $(scontrol show job "${job}_1" | grep -o 'JobState=[A-Z_]*')"
written=$(grep -c '"status":"written"' "$run2/cuts-1.jsonl" || true)
[ "$written" -gt 0 ] && [ "$written" -lt "$per_shard" ] ||
    fail "task 1 was not cancelled midway ($written of $per_shard files written); a faster machine needs a larger set"
# Each file listed with its inode and mtime (to the nanosecond).
(cd "$run2/out" && find . -type f -printf '%p %i %T@\n' | sort) >"$tmp/before.txt"
[ "$(wc -l <"$tmp/before.txt")" -lt "$files" ] || fail "the cancelled array left nothing to do"

waiting sh -c 'cd "$1" && exec sbatch --array=0-3 --wait job.sh >"$2" 2>&1' - "$run2" "$tmp/sbatch2.txt" ||
    fail "resubmitted array failed: $(tail -n 1 "$tmp/sbatch2.txt")"
same_as_unsharded "$run2" "the resubmitted array"
(cd "$run2/out" && find . -type f -printf '%p %i %T@\n' | sort) >"$tmp/after.txt"
comm -23 "$tmp/before.txt" "$tmp/after.txt" >"$tmp/touched.txt"
[ ! -s "$tmp/touched.txt" ] || fail "a finished file was written again: $(head -n 1 "$tmp/touched.txt")"
[ "$(grep -c '"status":"skipped"' "$run2/cuts-1.jsonl")" -eq "$written" ] ||
    fail "the resubmitted task 1 did not skip the $written files it had finished"
(cd "$run2" && quillane --merge-manifests all.csv manifest-0.csv manifest-1.csv manifest-2.csv manifest-3.csv \
    >"$tmp/merge2.txt" 2>/dev/null) || fail "merging the resubmitted array's manifests failed"
# Task 1's second run wrote what its first had left; everything else was found.
grep -q "\"written\":$((per_shard - written)),\"skipped\":$((files - per_shard + written)),\"failed\":0" \
    "$tmp/merge2.txt" || fail "merged totals after the resubmission wrong: $(cat "$tmp/merge2.txt")"

echo "slurm_array: passed in $((SECONDS - started)) s (task 1 cancelled after $written of $per_shard files)"
