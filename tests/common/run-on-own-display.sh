#!/bin/bash
# Runs one window test on an X display of its own.  Simulated keys and
# clicks go to the window under the pointer, so two tests must never share a
# screen; Xvfb picks a free display number itself (-displayfd), which
# `xvfb-run -a` cannot do safely when several tests start at once.
# ZV_SCREEN chooses another screen than 1920x1080 (e.g. 1024x768x24).
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${ZV_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2
  kill $xvfb 2>/dev/null; rm -rf "$dir"; exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
rc=$?
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
rm -rf "$dir"
exit $rc
