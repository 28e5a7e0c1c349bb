#!/usr/bin/env bash
# Gathers the Windows package from a cross-build: the two programs, the Qt
# libraries and plug-ins they reach, the MinGW runtime, qt.conf, the README
# and the licence texts, and zips it.
#   package.sh BUILD_DIR QT_PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
qt=$2
dist="$build/dist"
folder="$dist/qvt-4000"
zip="$dist/qvt-4000-windows-x64.zip"
mingw_dirs=("$qt/bin" /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32/12-posix)

rm -rf "$dist"
mkdir -p "$folder"
cp "$build/src/app/qvt-4000.exe" "$build/src/cli/qvt-run.exe" "$folder/"

# Plug-ins: the window's platform and style, the offscreen platform of
# qvt-run's certificates, TLS for the mail and the server, the SQLite store
# and the picture formats of a certificate's logo.
for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll \
              tls/qschannelbackend.dll tls/qcertonlybackend.dll sqldrivers/qsqlite.dll \
              imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll; do
  mkdir -p "$folder/plugins/$(dirname "$plugin")"
  cp "$qt/plugins/$plugin" "$folder/plugins/$plugin"
done

# Every library a binary of the package imports that is not Windows' own,
# followed to the libraries those import.
find_library() {
  for dir in "${mingw_dirs[@]}"; do
    [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
  done
  return 1
}
pending=$(find "$folder" -name '*.exe' -o -name '*.dll')
while [ -n "$pending" ]; do
  next=""
  for binary in $pending; do
    for name in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
      [ -f "$folder/$name" ] && continue
      if library=$(find_library "$name"); then
        cp "$library" "$folder/$name"
        next="$next $folder/$name"
      fi
    done
  done
  pending=$next
done

# Debug information stays in the build; the package is three times smaller.
find "$folder" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

printf '[Paths]\nPrefix = .\nPlugins = plugins\n' >"$folder/qt.conf"
sed 's/$/\r/' "$here/README.md" >"$folder/README.txt"

mkdir -p "$folder/licences"
copy_licence() {
  if [ -f "$2" ]; then cp "$2" "$folder/licences/$1"; else echo "package: no licence text $2" >&2; exit 1; fi
}
copy_licence Qt.txt /usr/share/doc/libqt6core6/copyright
copy_licence GCC-runtime.txt /usr/share/doc/gcc-mingw-w64-base/copyright
copy_licence MinGW-w64.txt /usr/share/doc/mingw-w64-common/copyright
# The copyright files above name these by their Debian paths, which a PC
# lacks; base-files ships the full texts.
copy_licence LGPL-3.txt /usr/share/common-licenses/LGPL-3
copy_licence GPL-3.txt /usr/share/common-licenses/GPL-3
[ -f "$here/LICENSE" ] && cp "$here/LICENSE" "$folder/licences/QVT-4000.txt"
cat >"$folder/licences/README.txt" <<'TEXT'
Qt 6.4.2 (qtbase) is used under the GNU LGPL version 3: its libraries are the
unchanged shared Qt6*.dll beside the program and may be replaced by another
build of the same version. Qt.txt lists Qt's parts, SQLite (public domain)
among them. The GCC runtime (libgcc_s, libstdc++) is under the GPL with the
GCC Runtime Library Exception, winpthreads under the MIT/X11 licence.
The full texts of the GNU LGPL version 3 and GPL version 3 are LGPL-3.txt
and GPL-3.txt; where the other files name /usr/share/common-licenses/LGPL-3
or GPL-3, these are meant.
TEXT

(cd "$dist" && rm -f "$zip" && zip -qr -X "$zip" qvt-4000)
echo "== package: $zip ($(du -h "$zip" | cut -f1))"
