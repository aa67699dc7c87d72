#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the demo and all tests need.
# Idempotent: when everything is installed already it touches nothing.
set -euo pipefail

packages=(
  # build; readelf for the checks of what loads before main
  cmake ninja-build g++ pkg-config binutils
  # fuzzers: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # Qt windows and the chart
  qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev libqcustomplot-dev qt6-translations-l10n
  # tests, benchmarks, simulator state
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev
  # archive over ODBC, with the drivers and servers the tests use
  unixodbc-dev odbc-postgresql libsqliteodbc sqlite3 postgresql
  # windows without a display, screenshots, fonts, a comma locale
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-dejavu-extra locales
  # trying the window as a user would: keyboard layouts, raw key codes, what
  # a screen reader reads (the accessibility bus on a session bus)
  x11-xkb-utils python3-xlib python3-pyatspi at-spi2-core dbus
  # Windows parts: cross compiler and Wine (64-bit only); Debian's Qt sources
  # for the Windows Qt (apt-get source), pictures rendered for it, the
  # program driven on a virtual screen, the Windows package
  g++-mingw-w64-x86-64-posix wine64 libodbc2 dpkg-dev librsvg2-bin xdotool zip
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" != installed ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: missing ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: missing ${missing[*]}"
echo "install-deps: apt-get update"
"${as_root[@]}" apt-get update -q </dev/null

unknown=()
for p in "${missing[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | awk '/Candidate:/ {print $2}')
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    unknown+=("$p")
  fi
done
if [ ${#unknown[@]} -ne 0 ]; then
  echo "install-deps: no installable version of: ${unknown[*]}" >&2
  exit 1
fi

echo "install-deps: apt-get install -y --no-install-recommends ${missing[*]}"
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
echo "install-deps: done"
