#!/usr/bin/env bash
# Sets up, lays out the program directory and starts the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
prog="$here/build/program"
exec "$prog/qinghe" "$@"
