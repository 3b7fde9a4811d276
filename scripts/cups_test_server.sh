#!/usr/bin/env bash
# A private CUPS server for the tests: its own socket and folders, raw queues whose backend appends
# each job's bytes, exactly as sent, to DIR/QUEUE.out. The first queue is the default printer.
# Usage: scripts/cups_test_server.sh start DIR QUEUE...   prints the server's socket on standard output
#        scripts/cups_test_server.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder}
shift 2
case $cmd in
start)
  command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || { echo "cupsd not found (package cups-daemon)" >&2; exit 1; }
  command -v lpadmin >/dev/null || { echo "lpadmin not found (package cups-client)" >&2; exit 1; }
  rm -rf "$dir"; mkdir -p "$dir"/{spool/tmp,state,cache,log,bin/backend}
  chmod 755 "$dir"
  # The server's own programs, with a backend of ours beside them.
  for e in /usr/lib/cups/*; do [ "$(basename "$e")" = backend ] || ln -s "$e" "$dir/bin/"; done
  cat >"$dir/bin/backend/qinghe" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct qinghe "Unknown" "Qinghe test backend"'; exit 0; }
out=${DEVICE_URI#qinghe:}
if [ -n "${6:-}" ]; then cat "$6" >>"$out"; else cat >>"$out"; fi
EOF
  chmod 700 "$dir/bin/backend/qinghe"  # 0700: run as root, so it may write into the folder
  cat >"$dir/cupsd.conf" <<EOF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
StateDir $dir/state
CacheDir $dir/cache
ServerBin $dir/bin
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
SystemGroup root
EOF
  setsid /usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/cupsd.pid"
  for _ in $(seq 100); do [ -S "$dir/cups.sock" ] && break; sleep 0.05; done
  [ -S "$dir/cups.sock" ] || { cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null; exit 1; }
  first=
  for q in "$@"; do
    lpadmin -h "$dir/cups.sock" -p "$q" -v "qinghe:$dir/$q.out" -E -m raw 2>/dev/null
    [ -n "$first" ] || { first=$q; lpadmin -h "$dir/cups.sock" -d "$q"; }
  done
  echo "$dir/cups.sock"
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$dir/cupsd.pid"
  fi
  ;;
*) echo "usage: $0 start|stop DIR [QUEUE...]" >&2; exit 2 ;;
esac
