#!/bin/sh
# Leak check: the instrumented program in a private X server, through a scripted session
# of clicks, drags and the close button, and the lab window's closes, under LeakSanitizer.
# A leak report makes the program end with a non-zero status, which fails the session test.
#   leakcheck.sh <test_e2e> <instrumented kelvorra> <suppressions file>
set -eu
if [ $# -ne 3 ]; then
  echo "usage: $0 <test_e2e> <instrumented kelvorra> <suppressions file>" >&2
  exit 2
fi
tests=$1
program=$2
suppressions=$3
for f in "$tests" "$program" "$suppressions"; do
  [ -e "$f" ] || { echo "leakcheck: $f is missing" >&2; exit 2; }
done
# The instrumented program reports on stderr and ends with status 23 when it leaked.
ASAN_OPTIONS=detect_leaks=1:exitcode=23
# Quoted: the sanitizers' option parser splits at spaces, ':' and ','.
LSAN_OPTIONS="suppressions='$suppressions':print_suppressions=0"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
KELVORRA_E2E_PROGRAM=$program
export ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS KELVORRA_E2E_PROGRAM
exec "$tests" --gtest_filter='Window.a_scripted_session_of_clicks_and_drags_ends_cleanly:EveryRunState/CloseIn.*:States/LabClose.*'
