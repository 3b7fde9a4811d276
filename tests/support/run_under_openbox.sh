#!/bin/sh
# Runs a test program on a real X server with a window manager: xvfb-run with openbox started inside,
# Qt on xcb. Exits 77 (CTest: skipped) when xvfb-run or openbox is not installed.
# Usage: run_under_openbox.sh WIDTHxHEIGHT program [arguments]
command -v xvfb-run >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 || {
  echo "xvfb-run or openbox is not installed: skipped"
  exit 77
}
screen=$1
shift
# The xcb platform's own libraries read bounded strings that AddressSanitizer's strict string checks
# (scripts/test.sh --sanitize) take for overflows.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
exec xvfb-run -a -s "-screen 0 ${screen}x24" sh -c '
  ready=$(mktemp -u)
  openbox --startup "touch $ready" >/dev/null 2>&1 &
  wm=$!
  for i in $(seq 400); do [ -e "$ready" ] && break; sleep 0.05; done
  rm -f "$ready"
  QT_QPA_PLATFORM=xcb "$@"
  status=$?
  kill $wm 2>/dev/null
  wait $wm 2>/dev/null
  exit $status
' sh "$@"
