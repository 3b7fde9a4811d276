#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: initdb into a folder, a free local port, trust logins.
# Usage: scripts/pg_test_cluster.sh start DIR [PORT]   prints the server URI on standard output
#        scripts/pg_test_cluster.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server programs not found (package postgresql)" >&2; exit 1; }
# The server refuses to run as root: run it as the postgres system user then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case $cmd in
start)
  port=${3:-}
  if [ -z "$port" ]; then
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  as_owner "$bindir/initdb" -D "$dir/data" -U qinghe -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  # Members of the role qinghe_password log in with a password (the tests of the password question).
  sed -i '1i host all +qinghe_password 127.0.0.1/32 scram-sha-256' "$dir/data/pg_hba.conf"
  # Test data only: durability off for speed.
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-p $port -c listen_addresses=127.0.0.1 -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  psql "postgresql://qinghe@127.0.0.1:$port/postgres" -X -q -c "CREATE ROLE qinghe_password NOLOGIN" >/dev/null
  echo "postgresql://qinghe@127.0.0.1:$port/postgres"
  ;;
stop)
  [ -d "$dir/data" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  ;;
*) echo "start or stop" >&2; exit 1 ;;
esac
