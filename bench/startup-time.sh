#!/usr/bin/env bash
# Time from exec of the program until its window is visible, in a private Xvfb: the
# window is polled for every 5 ms (xdotool), over several launches. Prints each launch and
#   startup_ms=<median> min_ms=<min> max_ms=<max> runs=<n>
# Usage: bench/startup-time.sh [build directory] [runs]   (needs Xvfb, xdotool; the
# program's messages go to $STARTUP_LOG when set)
set -euo pipefail
build=${1:-build}
runs=${2:-9}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "startup-time: $tool is missing (Debian package ${tool,,})" >&2; exit 1; }
done
program="$build/kelvorra"
[ -x "$program" ] || { echo "startup-time: $program is missing" >&2; exit 1; }

server=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

d=90
while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
export DISPLAY=":$d"
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.02; done

times=()
for i in $(seq "$runs"); do
  t0=$(date +%s%N)
  "$program" >/dev/null 2>>"${STARTUP_LOG:-/dev/null}" &
  app=$!
  shown=""
  for _ in $(seq 2000); do  # up to about 10 s
    if [ -n "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1)" ]; then shown=yes; break; fi
    if ! kill -0 "$app" 2>/dev/null; then
      status=0
      wait "$app" || status=$?
      echo "startup-time: run $i: the program ended (status $status) before its window showed" >&2
      exit 1
    fi
    sleep 0.005
  done
  t1=$(date +%s%N)
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
  [ -n "$shown" ] || { echo "startup-time: run $i: no window within 10 s" >&2; exit 1; }
  ms=$(((t1 - t0) / 1000000))
  echo "run $i: ${ms} ms"
  times+=("$ms")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  printf "startup_ms=%d min_ms=%d max_ms=%d runs=%d\n", v[int((NR + 1) / 2)], v[1], v[NR], NR }'
