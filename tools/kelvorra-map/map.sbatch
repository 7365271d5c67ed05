#!/bin/bash
# A regime map as a Slurm array job, one shard per array task. Submit it by running it
# (not through sbatch) with its settings in the environment:
#
#   MAP_ARGS="--fill 0:20.9:0.1 --leak 0:10.9:0.1" MAP_TASKS=32 MAP_CPUS=8 \
#   MAP_TIME=2:00:00 MAP_ACCOUNT=myproject MAP_PARTITION=compute \
#   KELVORRA_MAP=/shared/kelvorra/build/kelvorra-map MAP_OUT=/shared/run1 tools/kelvorra-map/map.sbatch
#   kelvorra-map merge /shared/run1/shard*.csv --csv map.csv --png map.png   # once all have ended
#
#   MAP_ARGS       the sweep's own options (required: a missing sweep is an error, never a
#                  default grid)
#   MAP_TASKS      shards, the array's size (default 32)
#   MAP_CPUS       CPUs, and threads, of each shard (default 4)
#   MAP_TIME       --time of each task, e.g. 2:00:00 (default: the partition's limit)
#   MAP_ACCOUNT    --account to charge (default: the user's default account)
#   MAP_PARTITION  --partition (default: the cluster's default partition)
#   KELVORRA_MAP   the program, on a path every node sees (default: kelvorra-map on PATH)
#   MAP_OUT        the folder for the shard tables, one every node sees (default: map-shards
#                  in the folder it was submitted from)
# Any arguments are passed on to sbatch (--wait, --output=..., --qos=... and the like).
# The settings reach the tasks as the batch file's arguments, so a site whose sbatch exports
# no environment (--export=NONE, SBATCH_EXPORT) still runs the sweep that was asked for.
#
# Submitted directly (sbatch --array=0-31 map.sbatch) it takes the settings from the
# environment sbatch passes on, and refuses to run when MAP_ARGS did not arrive.
#SBATCH --job-name=kelvorra-map
#SBATCH --cpus-per-task=4
#SBATCH --ntasks=1
set -euo pipefail

fail() {
  echo "map.sbatch: $*" >&2
  exit 2
}

if [ "${1:-}" = "--task" ]; then
  [ $# -eq 4 ] || fail "--task takes the program, the output folder and the sweep's options"
  program=$2 out=$3 args=$4
elif [ -n "${SLURM_JOB_ID:-}${SLURM_ARRAY_TASK_ID:-}" ]; then
  [ -n "${MAP_ARGS:-}" ] || fail "MAP_ARGS is not set in the job: sbatch passed no sweep (was the environment" \
    "not exported? --export=NONE or SBATCH_EXPORT keep it back); submit by running this file itself"
  program=${KELVORRA_MAP:-kelvorra-map} out=${MAP_OUT:-${SLURM_SUBMIT_DIR:-.}/map-shards} args=$MAP_ARGS
else
  # Submitting, on the machine sbatch runs on.
  [ -n "${MAP_ARGS:-}" ] || fail "MAP_ARGS must name the sweep, e.g. MAP_ARGS=\"--fill 0:20.9:0.1 --leak 0:10.9:0.1\""
  tasks=${MAP_TASKS:-32} cpus=${MAP_CPUS:-4}
  [[ $tasks =~ ^[1-9][0-9]{0,5}$ ]] || fail "MAP_TASKS must be a whole number 1 .. 999999, not \"$tasks\""
  [[ $cpus =~ ^[1-9][0-9]{0,3}$ ]] || fail "MAP_CPUS must be a whole number 1 .. 9999, not \"$cpus\""
  site=()
  [ -n "${MAP_TIME:-}" ] && site+=("--time=$MAP_TIME")
  [ -n "${MAP_ACCOUNT:-}" ] && site+=("--account=$MAP_ACCOUNT")
  [ -n "${MAP_PARTITION:-}" ] && site+=("--partition=$MAP_PARTITION")
  out=${MAP_OUT:-$PWD/map-shards}
  [[ $out = /* ]] || out=$PWD/$out
  command -v sbatch > /dev/null || fail "no sbatch on PATH; run this on a machine that submits Slurm jobs"
  exec sbatch --array="0-$((tasks - 1))" --cpus-per-task="$cpus" "${site[@]}" "$@" "$0" \
    --task "${KELVORRA_MAP:-kelvorra-map}" "$out" "$MAP_ARGS"
fi
read -r -a options <<< "$args"

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  fail "submit it as an array job: sbatch --array=0-N ..."
fi
count=${SLURM_ARRAY_TASK_COUNT:-$((SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN + 1))}
# Shards are the array's tasks in order; an array with gaps or a step would leave some out.
if [ $((SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN + 1)) -ne "$count" ]; then
  fail "--array must be a plain range like 0-31, not $SLURM_ARRAY_TASK_MIN..$SLURM_ARRAY_TASK_MAX in $count tasks"
fi
index=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN))
threads=${SLURM_CPUS_PER_TASK:-1}

mkdir -p "$out"
exec "$program" "${options[@]}" --threads "$threads" --quiet --shard "$index/$count" \
  --csv "$out/shard$index.csv"
