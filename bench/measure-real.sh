#!/usr/bin/env bash
# Measures the real program from outside, in a private X server:
#   start-up   launch to the window being viewable (the timer's calibration included)
#   running    fill knob dragged to 5, start pressed; over 10 s of running: processor use
#              (utime + stime from /proc/<pid>/stat) and how far the simulated clock,
#              read from the window at the moments its tenths change, advanced against
#              the wall clock
#   lab        the same run with the lab window open (key L) and a twin running (key T)
#   slow       the same with the slow button down (frames every 20 ms: half the pace)
#   memory     peak resident size (VmHWM from /proc/<pid>/status)
#   x8         a second program started with --fill 5 --start, run speed x8 (key ] three
#              times): processor use
#   small      the same at x1 on a 1024 x 768 screen, where the window is shown scaled down
#   full       the same in full screen (--fullscreen) on a 1920 x 1080 screen: scaled 1.38
# The figures follow the load of the host: on a shared virtual machine the same build varies
# by a factor of two or more from one hour to the next, so builds are compared side by side.
# Usage: bench/measure-real.sh [build directory]   (needs Xvfb, xdotool; Debian packages
# xvfb and xdotool). Prints one "name=value" line per figure and a verdict.
# MEASURE_SECONDS changes the 10 s spans; MEASURE_WRAP runs the program under a tool, e.g.
# MEASURE_WRAP="valgrind --tool=callgrind" to see where a running frame's time goes.
set -euo pipefail
build=${1:-build}
seconds=${MEASURE_SECONDS:-10}
program="$build/kelvorra"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure-real: $tool is missing (Debian package ${tool,,})" >&2; exit 1; }
done
cmake --build "$build" --target kelvorra kelvorra-readout >/dev/null
reader="$build/bench/kelvorra-readout"

server=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The first free display number from $1 on.
free_display() {
  local d=$1
  while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
  echo "$d"
}
# Starts an X server on display $1 with a screen of $2 (W x H), in the background ($! is
# its process), and waits until it answers.
start_server() {
  Xvfb ":$1" -screen 0 "${2}x24" -nolisten tcp >/dev/null 2>&1 &
  for _ in $(seq 200); do DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.02; done
}
# The first visible window of process $1, waited for up to $2 tries 5 ms apart; empty if none.
window_of() {
  local w=""
  for _ in $(seq "$2"); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1) || true
    [ -n "$w" ] && break
    sleep 0.005
  done
  echo "$w"
}

n=$(free_display 70)
export DISPLAY=":$n"
start_server "$n" 1280x1024
server=$!

now_ms() { echo $(($(date +%s%N) / 1000000)); }
clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
# Percent of one core: $1 ticks of processor time over $2 ms of wall time.
percent() { awk -v d="$1" -v hz="$clk_tck" -v w="$2" 'BEGIN { printf "%.1f", 100 * d / hz / (w / 1000) }'; }
clock_ms() {
  # The moment the clock's tenths change: "<monotonic ms> HH:MM:SS:T" -> "<monotonic ms> <clock ms>"
  "$reader" "$win" clock-edge | awk '{ split($2, t, ":"); if (t[4] == "") { print $1, -1; exit }
    print $1, ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4] * 100 }'
}

launch=$(now_ms)
# shellcheck disable=SC2086  # the wrapper is a command line
${MEASURE_WRAP:-} "$program" >/dev/null 2>&1 &
app=$!
win=$(window_of "$app" 4000)
shown=$(now_ms)
[ -n "$win" ] || { echo "measure-real: no window appeared" >&2; exit 1; }
startup_ms=$((shown - launch))
sleep 0.5

# Fill knob fillWholeKnob (client 928, 528, 38 x 97; ten pixels a step) up by five steps.
xdotool mousemove --window "$win" 947 576 mousedown 1
for dy in $(seq 2 2 56); do xdotool mousemove --window "$win" 947 $((576 - dy)); done
xdotool mouseup 1
sleep 0.2
fill=$("$reader" "$win" fill | awk '{ print $2 }')
# The start label (664, 528, 65 x 25); its run loop begins on the press.
xdotool mousemove --window "$win" 696 540 click 1
sleep 1

measure() {
  local t0 c0 m0 t1 c1 m1
  read -r m0 c0 < <(clock_ms)
  t0=$(cpu_ticks)
  sleep "$seconds"
  read -r m1 c1 < <(clock_ms)
  t1=$(cpu_ticks)
  local wall=$((m1 - m0))
  cpu_pct=$(percent $((t1 - t0)) "$wall")
  sim_ms=$((c1 - c0))
  wall_ms=$wall
}

measure
run_cpu=$cpu_pct run_sim=$sim_ms run_wall=$wall_ms
# The lab opens at the top left of this screen (no window manager places it); the clock and
# the slow toggle, right of it, stay uncovered.
xdotool windowfocus "$win" key l
lab=""
for _ in $(seq 400); do
  lab=$(xdotool search --onlyvisible --name "^Kelvorra lab" 2>/dev/null | head -n 1) || true
  [ -n "$lab" ] && break
  sleep 0.01
done
[ -n "$lab" ] || { echo "measure-real: key L opened no lab window" >&2; exit 1; }
xdotool windowfocus "$lab" key t
sleep 1
measure
lab_cpu=$cpu_pct lab_sim=$sim_ms lab_wall=$wall_ms
# The slow toggle (842, 16, 41 x 26).
xdotool mousemove --window "$win" 862 29 click 1
sleep 1
measure
slow_cpu=$cpu_pct slow_sim=$sim_ms slow_wall=$wall_ms
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app/status")

kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""

# Processor use of a program started from the command line on a screen of its own:
# span_cpu SCREEN KEYS [OPTIONS...] prints the percentage of one core over the span. A
# subshell with its own server and program, which the cleanup ends when it exits.
span_cpu() (
  local screen=$1 keys=$2 display w t0 t1 m0 m1
  shift 2
  trap cleanup EXIT
  display=$(free_display $((n + 1)))
  export DISPLAY=":$display"
  start_server "$display" "$screen"
  server=$!
  "$program" --fill 5 --start "$@" >/dev/null 2>&1 &
  app=$!
  w=$(window_of "$app" 800)
  [ -n "$w" ] || { echo "measure-real: no window appeared on the $screen screen" >&2; exit 1; }
  for k in $keys; do xdotool windowfocus "$w" key "$k"; done
  sleep 2
  t0=$(cpu_ticks)
  m0=$(now_ms)
  sleep "$seconds"
  t1=$(cpu_ticks)
  m1=$(now_ms)
  percent $((t1 - t0)) $((m1 - m0))
)
x8_cpu=$(span_cpu 1280x1024 "bracketright bracketright bracketright")
small_cpu=$(span_cpu 1024x768 "")
full_cpu=$(span_cpu 1920x1080 "" --fullscreen)

pace=$(awk -v s="$run_sim" -v w="$run_wall" 'BEGIN { printf "%.2f", 100 * (s - w) / w }')
lab_pace=$(awk -v s="$lab_sim" -v w="$lab_wall" 'BEGIN { printf "%.2f", 100 * (s - w) / w }')
slow_pace=$(awk -v s="$slow_sim" -v w="$slow_wall" 'BEGIN { printf "%.2f", 100 * (2 * s - w) / w }')
echo "startup_ms=$startup_ms"
echo "fill_readout=$fill"
echo "running_cpu_percent=$run_cpu"
echo "running_sim_ms=$run_sim wall_ms=$run_wall pace_error_percent=$pace"
echo "lab_running_cpu_percent=$lab_cpu"
echo "lab_running_sim_ms=$lab_sim wall_ms=$lab_wall pace_error_percent=$lab_pace"
echo "slow_cpu_percent=$slow_cpu"
echo "slow_sim_ms=$slow_sim wall_ms=$slow_wall pace_error_percent=$slow_pace (against half speed)"
echo "peak_rss_mb=$(awk -v k="$hwm_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
echo "x8_cpu_percent=$x8_cpu"
echo "small_screen_cpu_percent=$small_cpu"
echo "full_screen_cpu_percent=$full_cpu"

ok=1
awk -v v="$startup_ms" 'BEGIN { exit !(v < 800) }' || { echo "FAIL: start-up not within 0.8 s"; ok=0; }
awk -v v="$run_cpu" 'BEGIN { exit !(v < 10) }' || { echo "FAIL: running uses 10 % of a core or more"; ok=0; }
awk -v v="$pace" 'BEGIN { exit !(v <= 1 && v >= -1) }' || { echo "FAIL: running pace off by more than 1 %"; ok=0; }
awk -v v="$lab_cpu" 'BEGIN { exit !(v < 5) }' || { echo "FAIL: running with the lab and a twin uses 5 % of a core or more"; ok=0; }
awk -v v="$lab_pace" 'BEGIN { exit !(v <= 1 && v >= -1) }' || { echo "FAIL: running pace with the lab off by more than 1 %"; ok=0; }
awk -v v="$slow_pace" 'BEGIN { exit !(v <= 1 && v >= -1) }' || { echo "FAIL: slow pace off by more than 1 %"; ok=0; }
awk -v v="$hwm_kb" 'BEGIN { exit !(v < 60 * 1024) }' || { echo "FAIL: peak memory 60 MB or more"; ok=0; }
awk -v v="$x8_cpu" 'BEGIN { exit !(v < 15) }' || { echo "FAIL: running at x8 uses 15 % of a core or more"; ok=0; }
awk -v v="$small_cpu" 'BEGIN { exit !(v < 6) }' || { echo "FAIL: scaled down to a small screen uses 6 % of a core or more"; ok=0; }
awk -v v="$full_cpu" 'BEGIN { exit !(v < 6) }' || { echo "FAIL: full screen uses 6 % of a core or more"; ok=0; }
[ "$ok" = 1 ] && echo "all figures within their bounds"
[ "$ok" = 1 ]
