#!/usr/bin/env bash
# Builds, once, a static Qt 6.4.2 (qtbase) for x86_64-w64-mingw32 with
# QCustomPlot 2.1 as a static library on top, from Debian's own source
# packages, and prints the install prefix on the last line of stdout.
#
#   scripts/windows-qt.sh            build if needed, print the prefix
#   prefix=$(scripts/windows-qt.sh | tail -n1)
#
# The cache root is $CHANSPECT_CACHE (default /var/cache/chanspect). The
# prefix below it is keyed by the source versions, the configure flags, the
# compilers and the recipe version below, so any change builds a new one and a
# present one is reused in seconds. The install is not relocatable: keep the
# cache root where it is. Progress and build output go to stderr.
#
# Needs (scripts/install-deps.sh): cmake, ninja-build, qt6-base-dev-tools
# (host moc/rcc/uic), g++-mingw-w64-x86-64-posix, dpkg-dev (apt-get source).
# Run as root, or with a writable cache root and dpkg-dev already installed.
set -euo pipefail

# Bump when the build steps change in a way the flags below do not show.
recipe=1

qt_version=6.4.2
triple=x86_64-w64-mingw32
host_qt_cmake_dir=/usr/lib/x86_64-linux-gnu/cmake
cache_root=${CHANSPECT_CACHE:-/var/cache/chanspect}
jobs=$(nproc)

qt_configure_flags=(
  -release -static -static-runtime
  -xplatform win32-g++ -qt-host-path /usr
  -nomake examples -nomake tests
  # Only Core, Gui, Widgets, PrintSupport and Test are needed.
  -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
  -no-dbus -no-icu -no-opengl -no-vulkan -no-zstd -no-pkg-config
  # Nothing of the build machine may leak into a Windows program.
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
  -qt-doubleconversion
  # Debian's source drops wintab.h, which tablet events need.
  -no-feature-tabletevent
)
qt_cmake_args=(
  # Debian keeps the host Qt's CMake packages in the multiarch folder.
  -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake_dir"
)

log() { echo "windows-qt: $*" >&2; }
die() { log "$*"; exit 1; }

# The -posix compilers give std::thread (winpthreads); the same as the
# project's own toolchain file.
toolchain_text() {
  cat <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs need no libgcc/libstdc++/winpthread DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
EOF
}

# Static library with plain (not dllexport/dllimport) symbols: neither
# QCUSTOMPLOT_COMPILE_LIBRARY nor QCUSTOMPLOT_USE_LIBRARY is defined. Target
# and package names match Debian's libqcustomplot-dev, so the project's
# find_package(QCustomPlotQt6) works on both.
qcp_cmakelists_text() {
  cat <<'EOF'
cmake_minimum_required(VERSION 3.21)
project(qcustomplot_static LANGUAGES CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
set(CMAKE_AUTOMOC ON)
add_library(QCustomPlotQt6 STATIC qcustomplot.cpp qcustomplot.h)
set_target_properties(QCustomPlotQt6 PROPERTIES OUTPUT_NAME qcustomplot)
target_include_directories(QCustomPlotQt6 PUBLIC
  "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>" "$<INSTALL_INTERFACE:include>")
target_link_libraries(QCustomPlotQt6 PUBLIC Qt6::Widgets Qt6::PrintSupport)
install(TARGETS QCustomPlotQt6 EXPORT QCustomPlotQt6Targets ARCHIVE DESTINATION lib)
install(FILES qcustomplot.h DESTINATION include)
install(EXPORT QCustomPlotQt6Targets NAMESPACE QCustomPlotQt6::
  DESTINATION lib/cmake/QCustomPlotQt6)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/QCustomPlotQt6Config.cmake" [=[
include(CMakeFindDependencyMacro)
find_dependency(Qt6 COMPONENTS Widgets PrintSupport)
include("${CMAKE_CURRENT_LIST_DIR}/QCustomPlotQt6Targets.cmake")
]=])
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/QCustomPlotQt6Config.cmake"
  DESTINATION lib/cmake/QCustomPlotQt6)
EOF
}

need_tool() {
  command -v "$1" >/dev/null 2>&1 || die "$1 not found; run scripts/install-deps.sh"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else die "need root for: $*"
  fi
}

for t in cmake ninja "$triple-gcc-posix" "$triple-g++-posix" "$triple-windres" flock sha256sum; do
  need_tool "$t"
done
if [ ! -x /usr/lib/qt6/libexec/moc ] || [ ! -d "$host_qt_cmake_dir/Qt6CoreTools" ]; then
  die "host Qt tools missing (qt6-base-dev, qt6-base-dev-tools); run scripts/install-deps.sh"
fi
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
case $host_qt in
  "$qt_version"*) ;;
  *) die "host Qt is '${host_qt:-none}', the cross build needs the same $qt_version" ;;
esac
if ! command -v dpkg-source >/dev/null 2>&1; then
  log "installing dpkg-dev for apt-get source"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends dpkg-dev </dev/null >&2
fi

mkdir -p "$cache_root"
cache_root=$(cd "$cache_root" && pwd -P)

# A private deb-src list beside the cache, so the machine's apt sources and
# lists stay as they are.
apt_dir=$cache_root/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' \
  /etc/apt/sources.list.d/debian.sources >"$apt_dir/sources.list.d/debian-src.sources"
apt_opts=(
  -o Dir::Etc::SourceList=/dev/null
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  # Root-owned download folders; apt's _apt user could not write them.
  -o APT::Sandbox::User=root
)
if ! apt-get "${apt_opts[@]}" -q update </dev/null >&2; then
  # Offline with lists from an earlier run: the versions they name still count.
  compgen -G "$apt_dir/lists/*Sources*" >/dev/null || die "apt-get update of the deb-src list failed"
  log "apt-get update failed; using the deb-src lists from an earlier run"
fi

# The version apt-get source would fetch, from the name of its .dsc.
source_version() {
  local dsc
  dsc=$(apt-get "${apt_opts[@]}" -qq --print-uris source "$1" </dev/null |
    awk '$2 ~ /\.dsc$/ { print $2 }' | sed -n 1p)
  [ -n "$dsc" ] || die "no source package $1 in the deb-src list"
  dsc=${dsc#"$1"_}
  echo "${dsc%.dsc}"
}
qtbase_src_version=$(source_version qt6-base)
qcp_src_version=$(source_version qcustomplot)
case $qtbase_src_version in
  "$qt_version"*) ;;
  *) die "Debian's qt6-base source is $qtbase_src_version, not $qt_version" ;;
esac
case $qcp_src_version in
  2.1.*) ;;
  *) die "Debian's qcustomplot source is $qcp_src_version, not 2.1" ;;
esac

key=$(
  {
    echo "recipe $recipe"
    echo "qt6-base $qtbase_src_version"
    echo "qcustomplot $qcp_src_version"
    printf '%s\n' "${qt_configure_flags[@]}" "${qt_cmake_args[@]}"
    "$triple-gcc-posix" --version | sed -n 1p
    "$triple-g++-posix" --version | sed -n 1p
    toolchain_text
    qcp_cmakelists_text
  } | sha256sum | cut -c1-12
)
prefix=$cache_root/qt-$qt_version-$triple-static-$key

if [ -f "$prefix/.complete" ]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi

# One build per key at a time; a second caller waits and then reuses it.
exec 9>"$cache_root/.lock-$key"
flock 9
if [ -f "$prefix/.complete" ]; then
  log "reusing $prefix (built meanwhile)"
  echo "$prefix"
  exit 0
fi

start=$(date +%s)
log "building $prefix (qt6-base $qtbase_src_version, qcustomplot $qcp_src_version, $jobs jobs)"
# Leftovers of an interrupted run are not trusted.
rm -rf "$prefix" "$cache_root/build-$key".*
work=$(mktemp -d "$cache_root/build-$key.XXXXXX")
log "build tree $work (kept if the build fails)"

cd "$work"
apt-get "${apt_opts[@]}" -q source qt6-base="$qtbase_src_version" \
  qcustomplot="$qcp_src_version" </dev/null >&2
qtbase_src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | sed -n 1p)
qcp_src=$(find "$work" -maxdepth 1 -type d -name 'qcustomplot-*' | sed -n 1p)
if [ ! -f "$qtbase_src/configure" ] || [ ! -f "$qcp_src/qcustomplot.cpp" ]; then
  die "unpacked sources not found in $work"
fi

# The installed Qt's qt.toolchain.cmake loads this file again, so it lives
# in the prefix, not in the build tree.
mkdir -p "$prefix/lib/cmake"
toolchain=$prefix/lib/cmake/$triple-posix-toolchain.cmake
toolchain_text >"$toolchain"

mkdir -p "$work/qtbase-build"
cd "$work/qtbase-build"
"$qtbase_src/configure" -prefix "$prefix" "${qt_configure_flags[@]}" -- \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${qt_cmake_args[@]}" </dev/null >&2
cmake --build . --parallel "$jobs" </dev/null >&2
cmake --install . </dev/null >&2
qt_done=$(date +%s)
log "qtbase built and installed in $(( (qt_done - start) / 60 )) min"

qcp_cmakelists_text >"$qcp_src/CMakeLists.txt"
cmake -S "$qcp_src" -B "$work/qcp-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" </dev/null >&2
cmake --build "$work/qcp-build" --parallel "$jobs" </dev/null >&2
cmake --install "$work/qcp-build" </dev/null >&2

cd "$cache_root"
rm -rf "$work"
touch "$prefix/.complete"
log "done in $(( ($(date +%s) - start) / 60 )) min; $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
