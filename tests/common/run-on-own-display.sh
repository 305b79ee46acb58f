#!/bin/bash
# Runs one window test on an X display of its own.  Simulated keys and
# clicks go to the window under the pointer, so two tests must never share a
# screen; Xvfb picks a free display number itself (-displayfd), which
# `xvfb-run -a` cannot do safely when several tests start at once.
# ZV_SCREEN chooses another screen than 1920x1080 (e.g. 1024x768x24).
#
# Nothing outlives the test, however it ends: Xvfb and the test binary get
# SIGKILL when this script goes (also when it is killed itself, as CTest
# does at a time-out), and the test binary runs in a process group of its
# own, which is ended with it: whatever it started and left running (the
# server program, a display and window manager of its own) would otherwise
# hold CTest's output pipe, and CTest would wait for it until the time-out.
set -u
dir=$(mktemp -d)
xvfb=
test_pid=

# Ends what the test left in its process group, then Xvfb.
finish() {
  if [ -n "$test_pid" ]; then
    left=$(pgrep -g "$test_pid" -d ' ')
    if [ -n "$left" ]; then
      echo "run-on-own-display: ending what the test left running:" >&2
      ps -o pid=,args= -p "${left// /,}" >&2
      kill -KILL -- "-$test_pid" 2>/dev/null
    fi
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  [ -d "$dir" ] && rm -rf "$dir"
}
trap 'finish; exit 129' HUP
trap 'finish; exit 130' INT
trap 'finish; exit 143' TERM

setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${ZV_SCREEN:-1920x1080x24}" -nolisten tcp \
  3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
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
finish
exit $rc
