# Sourced: makes a fresh Wine prefix at $1 for the Windows tests and exports
# what Wine needs. Wine drops every QT_* variable of the Linux environment,
# so Qt's are set in the prefix's own environment.
prefix=$1
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1
for setting in QT_QPA_PLATFORM=offscreen QT_FORCE_STDERR_LOGGING=1 "QT_LOGGING_RULES=qt.qpa.*=false"; do
  wine reg add 'HKCU\Environment' /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null 2>&1
done
wineserver -w
# A PC has its fonts in %WINDIR%\Fonts; a new prefix has none there. Not the
# formula font: a family the offscreen platform lacks falls back to the first
# font it finds, which must be a face for text (the formula font's lines are
# far taller).
mkdir -p "$prefix/drive_c/windows/Fonts"
for font in /usr/share/fonts/truetype/dejavu/*.ttf; do
  case $font in *MathTeX*) continue ;; esac
  cp "$font" "$prefix/drive_c/windows/Fonts/"
done
