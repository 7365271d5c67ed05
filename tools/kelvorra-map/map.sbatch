#!/bin/bash
# A regime map as a Slurm array job, one shard per array task:
#
#   sbatch --array=0-31 --cpus-per-task=8 tools/kelvorra-map/map.sbatch
#   kelvorra-map merge map-shards/shard*.csv --csv map.csv --png map.png   # once all have ended
#
# The shard count is the array's size, each shard's threads the CPUs Slurm gave its task.
# Settings come from the environment sbatch passes on (all of it by default), e.g.
#   KELVORRA_MAP=/shared/kelvorra/build/kelvorra-map MAP_OUT=/shared/run1 sbatch --array=0-31 ...
#   KELVORRA_MAP  the program, on a path every node sees (default: kelvorra-map on PATH)
#   MAP_OUT       the folder for the shard tables, one every node sees (default: map-shards in
#                 the folder sbatch was run in)
#   MAP_ARGS      the sweep's own options (default: the whole fill and leak grid in tenths)
#SBATCH --job-name=kelvorra-map
#SBATCH --cpus-per-task=4
#SBATCH --ntasks=1
set -euo pipefail

program=${KELVORRA_MAP:-kelvorra-map}
out=${MAP_OUT:-${SLURM_SUBMIT_DIR:-.}/map-shards}
read -r -a options <<< "${MAP_ARGS:---fill 0:20.9:0.1 --leak 0:10.9:0.1}"

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "map.sbatch: submit it as an array job: sbatch --array=0-N ..." >&2
  exit 2
fi
count=${SLURM_ARRAY_TASK_COUNT:-$((SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN + 1))}
# Shards are the array's tasks in order; an array with gaps or a step would leave some out.
if [ $((SLURM_ARRAY_TASK_MAX - SLURM_ARRAY_TASK_MIN + 1)) -ne "$count" ]; then
  echo "map.sbatch: --array must be a plain range like 0-31, not $SLURM_ARRAY_TASK_MIN..$SLURM_ARRAY_TASK_MAX in $count tasks" >&2
  exit 2
fi
index=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN))
threads=${SLURM_CPUS_PER_TASK:-1}

mkdir -p "$out"
exec "$program" "${options[@]}" --threads "$threads" --quiet --shard "$index/$count" \
  --csv "$out/shard$index.csv"
