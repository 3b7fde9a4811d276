#!/usr/bin/env bash
# Runs a command on a real X server (Xvfb, 1024x768) with Debian's openbox as the window manager, as a
# clerk's desktop has it. Exits 77 (skipped) when xvfb-run or openbox is missing.
# Usage: scripts/under_window_manager.sh COMMAND [ARGS...]
set -euo pipefail
command -v xvfb-run >/dev/null && command -v openbox >/dev/null || { echo "xvfb-run or openbox not installed" >&2; exit 77; }
exec xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break; sleep 0.1; done
  QT_QPA_PLATFORM=xcb "$@"; rc=$?
  kill $wm 2>/dev/null || true
  exit $rc' _ "$@"
