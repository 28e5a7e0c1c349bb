#!/usr/bin/env bash
# Prints the prefix of a MinGW build of qtbase 6.4.2 and makes it first when
# needed: from the ready tarball when its checksum is right, otherwise built
# from Debian's source. Other output goes to stderr. The cache is shared by
# every clone of the user, so one lock guards the making.
#   --if-ready  print the prefix only when no long build is needed, else fail
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/qvt-win"
prefix="$cache/qt-mingw"
tarball=${QVT_WIN_QTBASE_TARBALL:-$here/../shared/win/qtbase-6.4.2-mingw64.tar.xz}
expected=c0f7cd24c4efbfb03062c273bf30404132f4ef9283c682eb714b791333695016
jobs=${QVT_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
(( jobs > 4 )) && jobs=4

tarball_ok() {
  [ -f "$tarball" ] && [ "$(sha256sum "$tarball" | cut -d' ' -f1)" = "$expected" ]
}

if [ "${1:-}" = "--if-ready" ]; then
  if [ -f "$prefix/.complete" ] || tarball_ok; then :; else exit 1; fi
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
rm -rf "$prefix"

if tarball_ok; then
  echo "qtbase: unpacking $tarball" >&2
  tar -xJf "$tarball" -C "$cache"
  touch "$prefix/.complete"
  echo "$prefix"
  exit 0
fi

echo "qtbase: no ready tarball (or a wrong checksum); building from Debian's source" >&2
work="$cache/source"
rm -rf "$work"
mkdir -p "$work"
sources=/etc/apt/sources.list.d/debian.sources
if ! grep -q '^Types:.*deb-src' "$sources" 2>/dev/null && [ ! -f /etc/apt/sources.list.d/qvt-deb-src.sources ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  sed 's/^Types:.*/Types: deb-src/' "$sources" | $SUDO tee /etc/apt/sources.list.d/qvt-deb-src.sources >/dev/null
  $SUDO apt-get update -qq >&2
fi
(cd "$work" && apt-get source --download-only qt6-base sqlite3 >&2)
(cd "$work" && for dsc in qt6-base_*.dsc sqlite3_*.dsc; do dpkg-source --skip-patches -x "$dsc" >&2; done)
qt_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
sqlite_src=$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
# The dfsg source lacks the SQLite amalgamation Qt builds in.
(cd "$sqlite_src" && ./configure >/dev/null && make sqlite3.c >/dev/null)
mkdir -p "$qt_src/src/3rdparty/sqlite"
cp "$sqlite_src/sqlite3.c" "$sqlite_src/sqlite3.h" "$qt_src/src/3rdparty/sqlite/"
# Debian's security fixes only; its other patches are about its Linux build.
for patch in $(grep -i 'cve' "$qt_src/debian/patches/series" || true); do
  patch -d "$qt_src" -p1 <"$qt_src/debian/patches/$patch" >&2
done
QTBASE_SRC="$qt_src" QTBASE_BUILD="$work/build" QT_PREFIX="$prefix" \
  TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  "$here/scripts/windows/configure-qtbase.sh" >&2
cmake --build "$work/build" -j "$jobs" >&2
cmake --install "$work/build" >&2
cp "$here/cmake/mingw-w64-x86_64.cmake" "$prefix/"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
