#!/usr/bin/env bash
# Runs a Windows program under Wine in a private prefix:
#   wine-run.sh <prefix> <program.exe> [args...]   run it
#   wine-run.sh <prefix> --init                     make the prefix if missing
#   wine-run.sh <prefix> --server-start|--server-stop
# Used as CMAKE_CROSSCOMPILING_EMULATOR and by the CTest fixture that keeps one
# wineserver up for the whole run. Programs run without a display unless
# CHANSPECT_WINE_DISPLAY names one (an X server for a program that shows
# windows on the Windows platform plugin).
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
if [ -n "${CHANSPECT_WINE_DISPLAY:-}" ]; then
  export DISPLAY=$CHANSPECT_WINE_DISPLAY
fi
# Wine hides every variable whose name starts with QT_ from the program, and
# hands on WINE<name> as <name>. Qt's offscreen platform on Windows finds
# fonts only where QT_QPA_FONTDIR says, and QtTest writes to the debugger
# rather than to a pipe unless told otherwise.
for name in $(compgen -e | grep '^QT_' || true); do
  export "WINE$name=${!name}"
done
export WINEQT_QPA_FONTDIR=${WINEQT_QPA_FONTDIR:-'C:\windows\Fonts'}
export WINEQT_FORCE_STDERR_LOGGING=1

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
    # Without a font it knows Wine draws a box for every glyph.
    if [ -d /usr/share/fonts/truetype/dejavu ]; then
      mkdir -p "$prefix/drive_c/windows/Fonts"
      cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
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
