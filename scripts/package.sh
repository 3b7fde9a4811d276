#!/usr/bin/env bash
# Builds the Debian package qinghe_VERSION-1_ARCH.deb from the install rules (cmake/packaging.cmake)
# with CPack, the dependencies from the binary (dpkg-shlibdeps), and checks it with lintian.
# Usage: scripts/package.sh [output-folder]   (default: the checkout's top folder)
# QINGHE_JOBS limits the build's parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$here}" && cd "${1:-$here}" && pwd)
build="$here/build-package"

# The build's packages, then the packaging tools: dpkg-shlibdeps and file for the dependencies,
# rsvg-convert for the icon's PNGs, the checkers of the package, desktop entry and AppStream data.
QINGHE_SETUP_ONLY=1 "$here/scripts/setup.sh"
tools=(dpkg-dev file librsvg2-bin lintian desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's hardening flags (fortified functions, stack protector, full RELRO, bind now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQINGHE_PACKAGE=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
# Only what the package holds; the tests are not built here.
cmake --build "$build" -j "${QINGHE_JOBS:-$(nproc)}" --target qinghe program_pictures package_files
desktop-file-validate "$here/packaging/cn.qinghe.qinghe.desktop"
appstreamcli validate --no-net "$build/packaging/cn.qinghe.qinghe.metainfo.xml"
rm -f "$build"/qinghe_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/qinghe_*.deb)
cp "$deb" "$out/"
deb="$out/$(basename "$deb")"

# lintian: errors fail, warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
