#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root (debootstrap, then apt-get install ./deb
# so that the dependencies come from the package) and checks it there: --version, --help, an
# unknown option, a first start as a new user on Qt's offscreen platform that lays out
# ~/.local/share/qinghe and waits at the login, the login window on an X server, the menu entry,
# the AppStream data, lintian, and an upgrade that keeps the program directory.
# Usage: scripts/package_test.sh [qinghe_VERSION_ARCH.deb]   (default: makes one with scripts/package.sh)
# Needs root (debootstrap, chroot) and Debian's mirror (the first one of this machine's apt sources,
# or QINGHE_DEBIAN_MIRROR). Takes a few minutes; not part of .ci/run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "scripts/package_test.sh needs root (debootstrap, chroot)" >&2; exit 2; }

deb=${1:-}
if [ -z "$deb" ]; then
  made=$(mktemp -d)
  "$here/scripts/package.sh" "$made" >&2
  deb=$(ls "$made"/qinghe_*.deb)
fi
deb=$(realpath "$deb")
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}

command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
mirror=${QINGHE_DEBIAN_MIRROR:-$(grep -rhoE '^(URIs:|deb) +[a-z]+://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null \
  | head -1 | awk '{print $2}' || true)}
[ -n "$mirror" ] || { echo "no Debian mirror in the apt sources; set QINGHE_DEBIAN_MIRROR" >&2; exit 2; }

root=$(mktemp -d /var/tmp/qinghe-package-test.XXXXXX)
chmod 755 "$root"
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  # Never remove a root that still has anything mounted in it.
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "left $root in place: still mounted inside" >&2
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT
trap "exit 130" INT TERM

echo "== debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log" >&2; exit 2; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"

# As root in the chroot, with a plain environment.
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
# As the clerk, HOME the given folder; no display unless one is given.
as_clerk() {
  local home=$1; shift
  chroot --userspec="$clerk" "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" "$@"
}

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root apt-get install -y -qq "/tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 \
  || { tail -30 "$root/tmp/install.log"; exit 1; }
in_root useradd -m -s /bin/sh clerk
clerk="$(in_root id -u clerk):$(in_root id -g clerk)"

# Command line, without any display: a window would end the program with Qt's display error.
out=$(as_clerk /home/clerk qinghe --version 2>&1) && [[ "$out" == *"$upstream"* ]] \
  && pass "qinghe --version: $out" || fail "qinghe --version: $out"
out=$(as_clerk /home/clerk qinghe --help 2>&1) && [[ "$out" == 用法：qinghe* ]] \
  && [[ "$out" == *--import-jet* && "$out" == *--copy-database* && "$out" == *--version* ]] \
  && pass "qinghe --help" || fail "qinghe --help: $out"
echo "$out" | sed 's/^/    /'
set +e
out=$(as_clerk /home/clerk qinghe --no-such-option 2>&1); rc=$?
set -e
[ "$rc" -eq 1 ] && [[ "$out" == *用法：qinghe* ]] && pass "unknown option: usage, exit 1" \
  || fail "unknown option: exit $rc, $out"

# First start of a new user on the offscreen platform: the program directory is laid out, then
# the program waits at the login until the test ends it.
first_start() {
  local home=$1
  # exec: the pid is that of the program's timeout, which passes the test's kill on.
  (exec chroot --userspec="$clerk" "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" \
    QT_QPA_PLATFORM=offscreen timeout 120 qinghe >"$root/tmp/start.log" 2>&1) &
  local pid=$! dir="$root$home/.local/share/qinghe" i
  for i in $(seq 60); do
    [ -s "$dir/data/ZAzudo.mdb" ] && break
    sleep 1
  done
  sleep 3
  if kill -0 "$pid" 2>/dev/null; then
    pass "offscreen start ($home) still running, at the login"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  else
    local rc=0
    wait "$pid" || rc=$?
    fail "offscreen start ($home) ended: exit $rc, $(cat "$root/tmp/start.log")"
  fi
}
in_root install -d -o clerk -g clerk /tmp/home-new
first_start /tmp/home-new
dir="$root/tmp/home-new/.local/share/qinghe"
for f in data/ZAzudo.mdb PrintFormat/xsd.frf PrintFormat/zcd.frf PrintFormat/bb_xsd.frf PrintFormat/bb_rb.frf PrintFormat/xpjqh.piv image.jpg; do
  [ -s "$dir/$f" ] && pass "~/.local/share/qinghe/$f" || fail "~/.local/share/qinghe/$f missing"
done
[ -d "$dir/backup" ] && pass "~/.local/share/qinghe/backup/" || fail "~/.local/share/qinghe/backup/ missing"

echo "== checking tools"
in_root apt-get install -y -qq --no-install-recommends desktop-file-utils appstream lintian xvfb xauth x11-utils \
  >"$root/tmp/tools.log" 2>&1 || { tail -30 "$root/tmp/tools.log"; exit 1; }

# The login window on an X server, and its window class that the menu entry names.
cat >"$root/tmp/login-window.sh" <<'EOF'
qinghe & pid=$!
for i in $(seq 60); do
  id=$(xwininfo -root -tree | grep -F "$1" | awk '{print $1}' | head -1)
  [ -n "$id" ] && break
  sleep 1
done
xwininfo -root -tree | grep -F '": ("' | sed 's/^ */    window /'
[ -n "$id" ] && xprop -id "$id" WM_CLASS
kill $pid
EOF
in_root install -d -o clerk -g clerk /tmp/home-x
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/cn.qinghe.qinghe.desktop")
out=$(as_clerk /tmp/home-x timeout 90 xvfb-run -a sh /tmp/login-window.sh "v$upstream" 2>/dev/null || true)
echo "$out" | grep '^    window' || true
[[ "$out" == *WM_CLASS* ]] && pass "login window on X" || fail "no login window on X"
# xprop prints the class with octal escapes.
class=$(echo "$out" | sed -n 's/^WM_CLASS.*", "\(.*\)"$/\1/p')
class=$(python3 -c 'import codecs, sys; print(codecs.escape_decode(sys.argv[1])[0].decode())' "$class")
[ "$class" = "$wmclass" ] \
  && pass "window class is StartupWMClass=$wmclass" || fail "window class $out, StartupWMClass=$wmclass"

in_root desktop-file-validate /usr/share/applications/cn.qinghe.qinghe.desktop \
  && pass "desktop-file-validate" || fail "desktop-file-validate"
in_root appstreamcli validate --no-net /usr/share/metainfo/cn.qinghe.qinghe.metainfo.xml \
  && pass "appstreamcli validate --no-net" || fail "appstreamcli validate"
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -s "$root/usr/share/icons/hicolor/$size/apps/qinghe.png" ] || fail "icon $size missing"
done
[ -s "$root/usr/share/icons/hicolor/scalable/apps/qinghe.svg" ] && pass "icons" || fail "scalable icon missing"
zcat "$root/usr/share/man/man1/qinghe.1.gz" | grep -q '^\.TH QINGHE 1' && pass "manual page qinghe.1" \
  || fail "manual page qinghe.1"
echo "-- lintian (errors fail, warnings listed)"
as_clerk /home/clerk lintian --fail-on error --tag-display-limit 0 "/tmp/$(basename "$deb")" \
  && pass "lintian: no errors" || fail "lintian"

# An upgrade keeps the program directory: the studio's changed template, the database and every
# other file stay as they were.
echo "== upgrade to a newer package"
printf '\n' >>"$dir/PrintFormat/xsd.frf"
echo "own template" >"$dir/PrintFormat/own.frf"
before=$(cd "$dir" && find . -type f ! -path './data/*' -print0 | sort -z | xargs -0 sha256sum)
newer="$root/tmp/newer"
dpkg-deb -R "$deb" "$newer"
sed -i "s/^Version: .*/Version: $upstream-2/" "$newer/DEBIAN/control"
dpkg-deb -b "$newer" "$root/tmp/qinghe_$upstream-2.deb" >/dev/null
rm -rf "$newer"
in_root apt-get install -y -qq "/tmp/qinghe_$upstream-2.deb" >"$root/tmp/upgrade.log" 2>&1 \
  && [ "$(in_root dpkg-query -W -f='${Version}' qinghe)" = "$upstream-2" ] \
  && pass "upgraded to $upstream-2" || fail "upgrade: $(tail -5 "$root/tmp/upgrade.log")"
first_start /tmp/home-new
after=$(cd "$dir" && find . -type f ! -path './data/*' -print0 | sort -z | xargs -0 sha256sum)
[ "$before" = "$after" ] && pass "program directory unchanged by the upgrade" \
  || fail "program directory changed: $(diff <(echo "$before") <(echo "$after"))"
[ -s "$dir/data/ZAzudo.mdb" ] && pass "database kept" || fail "database lost"

echo
if [ "$failures" -eq 0 ]; then echo "package test passed"; else echo "package test: $failures failed"; exit 1; fi
