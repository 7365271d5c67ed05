#!/usr/bin/env bash
# Runs every case of the table beside this script and compares the output byte for byte
# with the file recorded for it; prints the first differing line of each mismatch.
set -uo pipefail
trace=$1 map=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
while IFS='|' read -r file tool args; do
  case $file in ''|'#'*) continue ;; esac
  # Split into words first, then name the folder: a folder with a space stays one word.
  read -ra words <<< "$args"
  words=("${words[@]//@here@/$here}")
  case $tool in
    trace) "$trace" "${words[@]}" > "$work/out" 2> "$work/err" ;;
    map) "$map" "${words[@]}" --csv "$work/out" 2> "$work/err" ;;
    *) echo "unknown tool $tool"; failed=1; continue ;;
  esac
  status=$?
  if [ $status -ne 0 ]; then
    echo "FAIL $file: exit $status: $(head -1 "$work/err")"; failed=1
  elif ! cmp -s "$work/out" "$here/$file"; then
    echo "FAIL $file differs:"; diff "$here/$file" "$work/out" | head -4; failed=1
  else
    echo "ok   $file"
  fi
done < "$here/cases"
exit $failed
