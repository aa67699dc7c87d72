#!/usr/bin/env bash
# The Windows zip as a new user meets it: made by scripts/package-windows.sh
# from the built chanspect.exe, unpacked, and run like exe_smoke.sh runs the
# program, on the package's own settings and units list.
#   package_smoke.sh <package-windows.sh> <work dir> <exe_smoke.sh arguments...>
set -uo pipefail
package_script=$1 work=$2
shift 2
exe=$3
zip=$(bash "$package_script" --exe "$exe" "$work/dist" | tail -n 1) || {
  echo "package_smoke: the package could not be made" >&2
  exit 1
}
listing=$(unzip -Z1 "$zip") || exit 1
for f in chanspect.exe chanspect.INI INI/razmer.ini README.txt; do
  grep -q "/$f\$" <<<"$listing" || { echo "package_smoke: $f missing from $zip" >&2; exit 1; }
done
CHANSPECT_SMOKE_PACKAGE=$zip exec bash "$(dirname "$0")/exe_smoke.sh" "$@"
