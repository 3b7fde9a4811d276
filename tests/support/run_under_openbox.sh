#!/bin/sh
# Runs a test program on a real X server (Xvfb) with a window manager (openbox), Qt on xcb.
# Exits 77 (CTest: skipped) when Xvfb or openbox is not installed.
# Usage: run_under_openbox.sh WIDTHxHEIGHT program [arguments]
command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 || {
  echo "Xvfb or openbox is not installed: skipped"
  exit 77
}
screen=$1
shift
# The xcb platform's own libraries read bounded strings that AddressSanitizer's strict string checks
# (scripts/test.sh --sanitize) take for overflows.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
dir=$(mktemp -d)
# The server picks a free display itself (-displayfd): tests run side by side never share a display,
# as they could with xvfb-run -a, where two runs may choose the same number.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for i in $(seq 400); do [ -s "$dir/display" ] && break; sleep 0.05; done
display=$(cat "$dir/display")
if [ -z "$display" ]; then
  echo "Xvfb did not start:"
  cat "$dir/xvfb.log"
  kill $xvfb 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
export DISPLAY=":$display"
openbox --startup "touch $dir/ready" >/dev/null 2>&1 &
wm=$!
for i in $(seq 400); do [ -e "$dir/ready" ] && break; sleep 0.05; done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
rm -rf "$dir"
exit $status
