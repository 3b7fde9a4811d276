#!/usr/bin/env bash
# Renders the order form, the products screen, the customers screen, 利润查询 and 销售单明细 with their
# takings charts at 1024×768 (offscreen)
# into a folder outside the repository, to be looked at by eye.
# Usage: scripts/screenshots.sh [folder]   (default /tmp/qinghe-screenshots)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/qinghe-screenshots}
mkdir -p "$out"
"$here/scripts/setup.sh" "$here/build"
QT_QPA_PLATFORM=offscreen QINGHE_SCREENSHOT_DIR="$out" \
  "$here/build/tests/widgets/test_screens_in_main_window" --gtest_filter='ScreensInMainWindow.ScreenshotsAt1024x768'
echo "Screenshots in $out"
