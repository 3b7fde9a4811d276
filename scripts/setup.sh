#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing) and builds it.
# Usage: scripts/setup.sh [build-dir [cmake options]]
# QINGHE_SETUP_ONLY=1 installs the packages and builds nothing; QINGHE_JOBS limits the build's jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
[ $# -gt 0 ] && shift

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  qt6-charts-dev libqt6opengl6-dev
  libsqlcipher-dev libsodium-dev qtkeychain-qt6-dev mdbtools-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-xlrd poppler-utils sqlcipher
  fonts-wqy-microhei fonts-noto-cjk
  qt6-translations-l10n
  libcups2-dev cups-daemon cups-client
  libqrencode-dev
  libpq-dev postgresql postgresql-client
  xvfb xauth openbox x11-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${QINGHE_SETUP_ONLY:-}" = 1 ] && exit 0
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "${QINGHE_JOBS:-$(nproc)}"
