#!/usr/bin/env bash
# The Slurm batch file without Slurm: run as each task of a 4-task array would be (the
# variables Slurm sets), its shards merge to the table of one run; an array with a step,
# no array at all, or a job that lost its sweep settings is refused. Submitting goes through
# a stand-in sbatch that records its arguments, and the tasks it would start get the sweep
# from their arguments alone. make test-slurm runs it under a real Slurm.
set -uo pipefail
sbatch_file=$1 map=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grid="--fill 9:11:1 --leak 2.5:3.5:0.5 --transient 5 --seconds 5"
slurm_task() {  # ID MIN MAX COUNT, then the batch file's arguments
  local id=$1 min=$2 max=$3 count=$4
  shift 4
  env -i PATH="$PATH" "${settings[@]}" SLURM_SUBMIT_DIR="$work" SLURM_JOB_ID=7 \
    SLURM_ARRAY_TASK_ID="$id" SLURM_ARRAY_TASK_MIN="$min" SLURM_ARRAY_TASK_MAX="$max" SLURM_ARRAY_TASK_COUNT="$count" \
    SLURM_CPUS_PER_TASK=2 bash "$sbatch_file" "$@"
}
failed=0
refused() {  # WHAT PATTERN: the last command's status was 2 and $work/err matches
  local status=$1 what=$2 pattern=$3
  [ "$status" -eq 2 ] && grep -q -- "$pattern" "$work/err" || { echo "$what was not refused:"; cat "$work/err"; failed=1; }
}

# Submitted with sbatch --array and the environment passed on.
settings=(KELVORRA_MAP="$map" MAP_OUT="$work/shards" MAP_ARGS="$grid")
for id in 10 11 12 13; do slurm_task "$id" 10 13 4 || { echo "task $id failed"; failed=1; }; done
"$map" merge "$work"/shards/shard*.csv --csv "$work/merged.csv" || failed=1
# shellcheck disable=SC2086
"$map" $grid --csv "$work/one.csv"
cmp "$work/merged.csv" "$work/one.csv" || { echo "merged shards differ from one run"; failed=1; }
head -1 "$work/shards/shard1.csv" | grep -q -- '--shard 1/4$' || { echo "task 11 is not shard 1/4"; failed=1; }

slurm_task 2 0 6 4 2> "$work/err"
refused $? "a stepped array" "plain range"
# A job whose environment did not arrive must not fall back to some default grid.
settings=(KELVORRA_MAP="$map" MAP_OUT="$work/lost")
slurm_task 1 0 3 4 2> "$work/err"
refused $? "a job without MAP_ARGS" "MAP_ARGS is not set"
[ -e "$work/lost" ] && { echo "a job without MAP_ARGS wrote shards"; failed=1; }
env -i PATH="$PATH" KELVORRA_MAP="$map" MAP_ARGS="$grid" bash "$sbatch_file" --task "$map" "$work/x" "$grid" 2> "$work/err"
refused $? "a task outside an array" "array job"

# Submitting: a stand-in sbatch writes its arguments one per line.
mkdir "$work/bin"
cat > "$work/bin/sbatch" <<'STUB'
#!/bin/bash
printf '%s\n' "$@" > "$SBATCH_ARGS_FILE"
STUB
chmod +x "$work/bin/sbatch"
submit() { env -i PATH="$work/bin:$PATH" SBATCH_ARGS_FILE="$work/args" "$@" bash "$sbatch_file" --wait 2> "$work/err"; }
submit KELVORRA_MAP="$map" MAP_OUT="$work/sub" MAP_ARGS="$grid" MAP_TASKS=3 MAP_CPUS=2 MAP_TIME=0:30:00 \
  MAP_ACCOUNT=proj7 MAP_PARTITION=short || { echo "submitting failed:"; cat "$work/err"; failed=1; }
mapfile -t args < "$work/args"
expected=(--array=0-2 --cpus-per-task=2 --time=0:30:00 --account=proj7 --partition=short --wait "$sbatch_file" --task "$map" "$work/sub" "$grid")
[ "${args[*]}" = "${expected[*]}" ] || { echo "sbatch got: ${args[*]}"; echo "expected:   ${expected[*]}"; failed=1; }
# The tasks that submission starts, with none of the settings in their environment.
settings=()
for id in 0 1 2; do slurm_task "$id" 0 2 3 "${args[@]:7}" || { echo "submitted task $id failed"; failed=1; }; done
"$map" merge "$work"/sub/shard*.csv --csv "$work/sub.csv" && cmp "$work/sub.csv" "$work/one.csv" ||
  { echo "submitted shards differ from one run"; failed=1; }
submit MAP_TASKS=3 2> "$work/err"
refused $? "submitting without MAP_ARGS" "MAP_ARGS must name the sweep"
for bad in MAP_TASKS=0 MAP_TASKS=3x MAP_CPUS=-1; do
  submit MAP_ARGS="$grid" "$bad"
  refused $? "submitting with $bad" "${bad%%=*} must be a whole number"
done
submit MAP_ARGS="$grid" MAP_OUT=rel
grep -qx "$PWD/rel" "$work/args" || { echo "a relative MAP_OUT was not made absolute"; failed=1; }

head -c 2 "$sbatch_file" | grep -qx '#!' || { echo "sbatch needs #! on the first line"; failed=1; }
[ $failed -eq 0 ] && echo "ok: the batch file's tasks make one map"
exit $failed
