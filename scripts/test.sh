#!/usr/bin/env bash
# Sets up and runs every test (widget tests on Qt's offscreen platform).
# Usage: scripts/test.sh [--sanitize] [ctest options]
#   --sanitize  builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize
#               and runs the tests there; any finding fails its test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build=$here/build-sanitize
  cmake_args=(-DQINGHE_SANITIZE=ON)
  # Leaks of the toolkit's own one-time allocations (fonts, platform plugin) are not ours to judge.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
"$here/scripts/setup.sh" "$build" "${cmake_args[@]}"
# Jet files written by Access for the import tests (the tests say so when they are missing).
"$here/scripts/fetch_jet_fixtures.sh" "$build/jet-fixtures" || echo "Jet test files could not be fetched"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# A private PostgreSQL cluster for the tests of the server engine, stopped at the end. The first run
# uses it for the server's own tests; the second runs the database and screen tests again with their
# program directories on the server (QINGHE_TEST_ON_SERVER). QINGHE_TEST_NO_SERVER=1 skips both.
if [ "${QINGHE_TEST_NO_SERVER:-}" = 1 ]; then
  ctest --output-on-failure -j "$(nproc)" "$@"
  exit
fi
cluster=$(mktemp -d /tmp/qinghe-pg.XXXXXX)
trap '"$here/scripts/pg_test_cluster.sh" stop "$cluster"; rm -rf "$cluster"' EXIT
[ "$(id -u)" -eq 0 ] && chmod 755 "$cluster"
export QINGHE_TEST_SERVER
QINGHE_TEST_SERVER=$("$here/scripts/pg_test_cluster.sh" start "$cluster")
echo "Test server: $QINGHE_TEST_SERVER"
status=0
ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
echo "Database and screen tests again, on the server:"
QINGHE_TEST_ON_SERVER=1 ctest --output-on-failure -j "$(nproc)" -L both-engines "$@" || status=$?
exit $status
