#!/usr/bin/env bash
# Fails when a library of ours holds data with static storage that can be written after
# start-up (a global, a file-scope or function-local static, a thread-local): every piece
# of state belongs to a value someone owns and passes. Read by section, so a constant with
# a relocated pointer (.data.rel.ro) or in .rodata passes, a std::string constant does not.
# usage: mutable_globals.sh BUILD_DIR
set -uo pipefail
build=$1
# Headers of the standard library and Boost bring statics of their own; not ours.
# What may stay, each for a reason no owner can take over:
# - Application: the platform's application object, the one root of the window program;
# - pendingSignal: a signal handler can reach nothing else;
# - pendingNames, pendingState: the temporary files a signal's clean-up must find;
# - the font cache and the bitmap counter: one per process, as the font library's handle.
allowed='^(Application|\(anonymous namespace\)::(pendingSignal|pendingNames|pendingState|lastBitmapId)|kelvorra_fonts::\(anonymous namespace\)::(TheCache\(\)::holder|cacheGone))$'
status=0
while IFS= read -r lib; do
  found=$(nm -C --defined-only -f sysv "$lib" 2>/dev/null |
    awk -F'|' '$4 ~ /OBJECT/ && $7 ~ /^\.(bss|data|tbss|tdata)/ && $7 !~ /^\.data\.rel\.ro/ {
      name = $1; sub(/ +$/, "", name); print name }' |
    grep -Ev '^(guard variable for|std::|boost::|__odr_asan|__asan|__ubsan|__sancov|DW[.]ref[.])' |
    grep -Ev "$allowed" | sort -u)
  if [ -n "$found" ]; then
    echo "data that can be written, with static storage, in ${lib#"$build"/}:"
    printf '%s\n' "$found" | sed 's/^/  /'
    status=1
  fi
done < <(find "$build/src" -name 'libkelvorra_*.a' | sort)
exit $status
