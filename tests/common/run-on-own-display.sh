#!/bin/bash
# Runs one window test on an X display of its own.  Simulated keys and
# clicks go to the window under the pointer, so two tests must never share a
# screen; Xvfb picks a free display number itself (-displayfd), which
# `xvfb-run -a` cannot do safely when several tests start at once.
# ZV_SCREEN chooses another screen than 1920x1080 (e.g. 1024x768x24).
# The display never resets (-noreset): an X server that resets when its
# last client leaves refuses whoever connects during the reset, such as the
# next program a test starts right after the one before has ended.
#
# Nothing outlives the test, however it ends: Xvfb and the test binary get
# SIGKILL when this script goes (also when it is killed itself, as CTest
# does at a time-out), and the test binary runs in a process group of its
# own, which is ended with it: whatever it started and left running (the
# server program, a display and window manager of its own) would otherwise
# hold CTest's output pipe, and CTest would wait for it until the time-out.
# A test that leaves something running fails: its helpers are tied to the
# binary (tests/common/TiedChild.h) and end with it by themselves.
#
# CTest starts this script with SIGTERM as its parent's death signal
# (cmake/zorvane.cmake), so a CTest that is killed or cancelled takes the
# test down with it through the TERM trap below; a SIGKILL here skips the
# trap, and leaves to the death signals of the binary and Xvfb.
set -u
dir=$(mktemp -d)
xvfb=
test_pid=

# How long the test's helpers may take to end once the binary has: the
# death signal that ends each of them has been sent when the binary is
# gone, but it takes a moment to land.
grace=5

# The processes left in the test's group, as "pid command line": a zombie
# has ended, even if nobody reaps it (pid 1 may not).
left_running() {
  ps -e -o pid=,pgid=,stat=,args= |
    awk -v group="$test_pid" '$2 == group && $3 !~ /^Z/ {
      pid = $1; sub(/^ *[0-9]+ +[0-9]+ +[^ ]+ */, ""); print pid, $0 }'
}

# Ends what is left in the test's process group, then Xvfb.  With
# "ended", the binary has ended by itself: what it leaves running after the
# grace is named, ended, and fails the test (status 1).
finish() {
  # CTest may be gone, and the pipe it read from with it: what is written
  # there then fails instead of ending this script half-way.
  trap '' PIPE
  local status=0 left=
  if [ -n "$test_pid" ]; then
    left=$(left_running)
    if [ "${1:-}" = ended ]; then
      local until=$((${EPOCHREALTIME//[.,]/} + grace * 1000000))
      while [ -n "$left" ] && [ "${EPOCHREALTIME//[.,]/}" -lt "$until" ]; do
        sleep 0.05
        left=$(left_running)
      done
    fi
    if [ -n "$left" ]; then
      kill -KILL -- "-$test_pid" 2>/dev/null
      echo "run-on-own-display: ending what the test left running:" >&2
      echo "$left" >&2
      [ "${1:-}" = ended ] && status=1
    fi
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  [ -d "$dir" ] && rm -rf "$dir"
  return $status
}
trap 'finish; exit 129' HUP
trap 'finish; exit 130' INT
trap 'finish; exit 143' TERM

setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${ZV_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
  3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# Up to a minute: a loaded machine starts many displays at once; an Xvfb
# that fails ends the wait at once.
for _ in $(seq 1200); do
  [ -s "$dir/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2
  finish; exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
# Its log is wanted only when it does not start.
rm -rf "$dir"
# setsid: the test's own process group (its pid is the group's number);
# started in the background so that a signal to this script is handled at
# once, with the test's standard input kept.
setsid -w setpriv --pdeathsig KILL -- "$@" <&0 &
test_pid=$!
wait "$test_pid"
rc=$?
finish ended || [ $rc -ne 0 ] || rc=1
exit $rc
