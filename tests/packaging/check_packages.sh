#!/usr/bin/env bash
# check_packages.sh BUILD_DIR APP_IDENTIFIER: installs the build into a temporary prefix, makes
# the .deb, and checks both: each release in a folder of its own behind a "current" link, the
# program on the PATH, the icon in every hicolor size, and a desktop entry and AppStream metadata
# that the distribution's validators accept.
set -euo pipefail
build=$1
app_id=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# check_tree ROOT PREFIX: ROOT holds an installation made for PREFIX.
check_tree() {
  local root=$1 prefix=$2
  local release
  release=$(readlink "$root$prefix/lib/ferrovane/current")
  check "current links to a release folder ($release)" test -f "$root$prefix/lib/ferrovane/$release/release.json"
  check "the program is in the release folder" test -x "$root$prefix/lib/ferrovane/$release/ferrovane"
  check "the App library is in the release folder" test -f "$root$prefix/lib/ferrovane/$release/libferrovane-app.so"
  check "bin/ferrovane leads to the current program" \
    test "$(readlink "$root$prefix/bin/ferrovane")" = "../lib/ferrovane/current/ferrovane"
  for size in 16 24 32 48 64 128 256; do
    check "icon ${size}x${size}" test -f "$root$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  local desktop="$root$prefix/share/applications/$app_id.desktop"
  check "the desktop entry starts the installed program" grep -qx "Exec=$prefix/bin/ferrovane" "$desktop"
  check "desktop-file-validate" desktop-file-validate "$desktop"
  check "appstreamcli validate" appstreamcli validate --no-net "$root$prefix/share/metainfo/$app_id.metainfo.xml"
}

# What `cmake --install` gives a person who installs into a folder of their own.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "" "$scratch/prefix"

# What the .deb installs under /usr.
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/ferrovane_*.deb)
dpkg-deb --extract "$deb" "$scratch/root"
check_tree "$scratch/root" /usr
check "the package depends on Qt" sh -c "dpkg-deb --field '$deb' Depends | grep -q libqt6widgets6"

echo "packaging: $failures failed"
exit $((failures > 0))
