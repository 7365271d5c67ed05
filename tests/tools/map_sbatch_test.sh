#!/usr/bin/env bash
# The Slurm batch file without Slurm: run as each task of a 4-task array would be (the
# variables Slurm sets), its shards merge to the table of one run; an array with a step,
# or no array at all, is refused. make test-slurm runs it under a real Slurm.
set -uo pipefail
sbatch_file=$1 map=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grid="--fill 9:11:1 --leak 2.5:3.5:0.5 --transient 5 --seconds 5"
task() {  # ID MIN MAX COUNT
  env -i PATH="$PATH" KELVORRA_MAP="$map" MAP_OUT="$work/shards" MAP_ARGS="$grid" SLURM_SUBMIT_DIR="$work" \
    SLURM_ARRAY_TASK_ID="$1" SLURM_ARRAY_TASK_MIN="$2" SLURM_ARRAY_TASK_MAX="$3" SLURM_ARRAY_TASK_COUNT="$4" \
    SLURM_CPUS_PER_TASK=2 bash "$sbatch_file"
}
failed=0
for id in 10 11 12 13; do task "$id" 10 13 4 || { echo "task $id failed"; failed=1; }; done
"$map" merge "$work"/shards/shard*.csv --csv "$work/merged.csv" || failed=1
# shellcheck disable=SC2086
"$map" $grid --csv "$work/one.csv"
cmp "$work/merged.csv" "$work/one.csv" || { echo "merged shards differ from one run"; failed=1; }
head -1 "$work/shards/shard1.csv" | grep -q -- '--shard 1/4$' || { echo "task 11 is not shard 1/4"; failed=1; }

task 2 0 6 4 2> "$work/err"
[ $? -eq 2 ] && grep -q "plain range" "$work/err" || { echo "a stepped array was not refused"; failed=1; }
env -i PATH="$PATH" KELVORRA_MAP="$map" bash "$sbatch_file" 2> "$work/err"
[ $? -eq 2 ] && grep -q "array job" "$work/err" || { echo "a run outside an array was not refused"; failed=1; }
head -c 2 "$sbatch_file" | grep -qx '#!' || { echo "sbatch needs #! on the first line"; failed=1; }
[ $failed -eq 0 ] && echo "ok: the batch file's tasks make one map"
exit $failed
