#!/usr/bin/env bash
# Writes dist/chanspect-<version>-win64.zip: chanspect.exe (static, stripped),
# a sample chanspect.INI, INI\razmer.ini and a short Russian README.txt, the
# texts in CP1251 with CRLF line ends as the program and Notepad read them.
# Builds chanspect.exe first (preset mingw-gui, on the Qt for Windows of
# scripts/windows-qt.sh) unless --exe names one already built. Prints the
# zip's path.
#   scripts/package-windows.sh [--exe chanspect.exe] [output folder]   (default: dist)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=""
if [ "${1:-}" = --exe ]; then
  exe=$(realpath "$2")
  shift 2
fi
out=${1:-$root/dist}
cd "$root"

if [ -z "$exe" ]; then
  bash scripts/install-deps.sh >&2
  CHANSPECT_WINDOWS_QT=$(bash scripts/windows-qt.sh </dev/null | tail -n 1)
  export CHANSPECT_WINDOWS_QT
  cmake --preset mingw-gui >&2
  cmake --build --preset mingw-gui --target chanspect >&2
  exe=build/mingw-gui/src/app/chanspect.exe
fi

version=$(sed -n 's/^project(Chanspect VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
name=chanspect-$version-win64

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/INI"
x86_64-w64-mingw32-strip -o "$stage/$name/chanspect.exe" "$exe"
# UTF-8 in the repository, CP1251 + CRLF in the package; iconv fails on a
# character the code page cannot hold.
to_windows_text() { sed 's/\r*$/\r/' "$1" | iconv -f UTF-8 -t CP1251 >"$2"; }
to_windows_text packaging/windows/chanspect.INI "$stage/$name/chanspect.INI"
to_windows_text packaging/windows/razmer.ini "$stage/$name/INI/razmer.ini"
sed "s/@VERSION@/$version/" packaging/windows/README.txt >"$stage/readme.utf8"
to_windows_text "$stage/readme.utf8" "$stage/$name/README.txt"

mkdir -p "$out"
zip_file=$(cd "$out" && pwd)/$name.zip
rm -f "$zip_file"
(cd "$stage" && zip -q -r -X "$zip_file" "$name")
echo "$zip_file"
