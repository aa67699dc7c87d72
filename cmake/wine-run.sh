#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix:
#   wine-run.sh <prefix> <program.exe> [args...]   run it
#   wine-run.sh <prefix> --init                     make the prefix if missing
#   wine-run.sh <prefix> --server-start|--server-stop
# Used as CMAKE_CROSSCOMPILING_EMULATOR and by the CTest fixture that keeps one
# wineserver up for the whole run.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 <prefix> <program.exe> [args...] | --init | --server-start | --server-stop" >&2
  exit 2
fi
prefix=$1
shift

wine=${CHANSPECT_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
if [ ! -x "$wine" ]; then
  echo "wine-run.sh: $wine not found (Debian package wine64)" >&2
  exit 2
fi

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts, no menu entries. No crash debugger: with
# winedbg a crashing test sometimes ended with exit code 0.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

init_prefix() {
  [ -f "$prefix/system.reg" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  # Parallel tests may race here; one makes the prefix, the others wait.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    echo "wine-run.sh: creating Wine prefix $prefix" >&2
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    # wineboot returns before the registry is flushed; the server writes it on exit.
    "$wineserver" -w </dev/null >/dev/null 2>&1
    if [ ! -f "$prefix/system.reg" ]; then
      echo "wine-run.sh: wineboot failed to create $prefix" >&2
      exit 1
    fi
  fi
  flock -u 9
  exec 9>&-
}

# A lingering server, started with its output detached. The first Wine
# process of a fresh server also starts services.exe, explorer.exe and the
# like, which inherit that process's stdout/stderr; whoever reads those pipes
# (CTest, the test discovery) would then wait until the server exits. So a
# detached wineboot is that first process. The lock makes parallel callers
# wait for it.
start_server() {
  exec 8>"$prefix.server.lock"
  flock 8
  if "$wineserver" -p30 </dev/null >/dev/null 2>&1; then
    "$wine" wineboot </dev/null >/dev/null 2>&1
  fi
  flock -u 8
  exec 8>&-
}

case $1 in
  --init)
    init_prefix
    exit 0
    ;;
  --server-start)
    init_prefix
    start_server
    exit 0
    ;;
  --server-stop)
    [ -d "$prefix" ] || exit 0
    "$wineserver" -k </dev/null >/dev/null 2>&1
    "$wineserver" -w </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac

init_prefix
start_server
# Windows text mode writes CRLF; CTest and the test discovery parse lines.
"$wine" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
