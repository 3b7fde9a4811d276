#!/usr/bin/env bash
# Sets up and runs every test (widget tests on Qt's offscreen platform).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
# Jet files written by Access for the import tests (the tests say so when they are missing).
"$here/scripts/fetch_jet_fixtures.sh" "$here/build/jet-fixtures" || echo "Jet test files could not be fetched"
export QT_QPA_PLATFORM=offscreen
cd "$here/build"
ctest --output-on-failure -j "$(nproc)" "$@"
