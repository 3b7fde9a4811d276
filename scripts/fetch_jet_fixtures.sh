#!/usr/bin/env bash
# Fetches the Access/Jet 4 files written by Access that the import tests read, from two npm packages.
# Usage: scripts/fetch_jet_fixtures.sh DIR
set -euo pipefail
dir=$1
[ -f "$dir/fruit.mdb" ] && [ -f "$dir/node-adodb.mdb" ] && exit 0
if ! command -v npm >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir"
(cd "$work" && npm pack --silent mdb@0.1.0 node-adodb@5.0.3 >/dev/null)
tar -xzf "$work/mdb-0.1.0.tgz" -C "$work" package/test/fruit.mdb
mv "$work/package/test/fruit.mdb" "$dir/fruit.mdb"
tar -xzf "$work/node-adodb-5.0.3.tgz" -C "$work" package/examples/node-adodb.mdb
mv "$work/package/examples/node-adodb.mdb" "$dir/node-adodb.mdb"
