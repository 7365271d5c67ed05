#!/usr/bin/env bash
# Runs the README's GNU parallel lines for one machine, as printed, on a tiny grid, and
# checks that the merged table is byte for byte the table of one run.
set -euo pipefail
readme=$1 map=$2
command -v parallel > /dev/null || { echo "GNU parallel is missing (scripts/install-deps installs it)"; exit 1; }
run=$(grep -m1 '^parallel .*build/kelvorra-map \$grid ' "$readme") || { echo "no parallel line in $readme"; exit 1; }
merge=$(grep -m1 '^build/kelvorra-map merge shard\*.csv' "$readme") || { echo "no merge line in $readme"; exit 1; }
case $run in *--threads*) ;; *) echo "the parallel line gives no --threads: $run"; exit 1 ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/build"
ln -s "$map" "$work/build/kelvorra-map"
cd "$work"
export HOME=$work  # parallel keeps its notes under the home folder
grid="--fill 9:11:1 --leak 2.5:3.5:0.5 --transient 5 --seconds 5"
echo "+ $run"
eval "$run"
echo "+ $merge"
eval "$merge"
# shellcheck disable=SC2086
build/kelvorra-map $grid --csv one.csv
ls shard*.csv | wc -l | grep -qx 8 || { echo "expected 8 shard files: $(ls)"; exit 1; }
cmp map.csv one.csv
[ -s map.png ] || { echo "no map.png"; exit 1; }
echo "ok: 8 shards from parallel merge to the table of one run"
