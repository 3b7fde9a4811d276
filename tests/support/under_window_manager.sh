#!/bin/sh
# Runs a command on a private X server (xvfb-run, 1024x768) with openbox as its window manager,
# as a clerk's desktop has one. Usage: under_window_manager.sh COMMAND [ARG...]
exec xvfb-run -a -s '-screen 0 1024x768x24' sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages windows.
  i=0
  while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    sleep 0.1; i=$((i + 1))
  done
  QT_QPA_PLATFORM=xcb "$@"
  rc=$?
  kill $wm 2>/dev/null
  exit $rc' sh "$@"
