#!/usr/bin/env bash
# Installs what building, testing and running need. Safe to run again.
#   --windows  what the Windows cross-build and its tests under Wine need
set -euo pipefail

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-base-dev-tools libqt6sql6-sqlite
  qt6-charts-dev libqt6opengl6-dev
  libgl1-mesa-dev libxkbcommon-dev
  xvfb xauth x11-utils xdotool imagemagick
  clang libclang-rt-14-dev
  poppler-utils fonts-dejavu-core fonts-dejavu-extra
  fonts-droid-fallback libqrencode-dev
  libqt6sql6-psql postgresql
  python3 python3-jsonschema
)

if [ "${1:-}" = "--windows" ]; then
  DEBIAN_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    wine wine64 zip unzip poppler-utils cmake ninja-build qt6-base-dev-tools qt6-base-dev
    dpkg-dev util-linux
  )
fi

if command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  missing=()
  for p in "${DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq || echo "apt-get update failed; trying with the package lists present" >&2
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
else
  cat <<MSG
This system has no apt-get. Install by hand:
  a C++20 compiler, CMake >= 3.25, Ninja,
  Qt 6.4 or newer with the modules Core, Gui, Widgets, PrintSupport, SerialPort, Network,
  Sql (with its SQLite and PostgreSQL drivers), Charts, Test,
  libqrencode (with its pkg-config file) for the certificates' QR code,
  a font covering CJK (Droid Sans Fallback or Noto Sans CJK) so any DUT serial prints,
  poppler-utils (pdftotext, pdfdetach) for 'qvt-run verify' and the tests,
  the PostgreSQL server programs (initdb, pg_ctl) for the shared-store tests,
  and for the headless tests Xvfb.
MSG
fi
