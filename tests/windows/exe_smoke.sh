#!/usr/bin/env bash
# chanspect.exe as a user meets it: under Wine, on a virtual screen, on a demo
# folder, against the OPC DA test server registered in a prefix of its own
# (the COM client, not the simulator). The window fills, "ВГ" is changed and
# saved with the write buttons unlocked by their chord, the information box
# is answered, and "Закрыть" ends the program. Then: the project file is
# patched, the change log holds CRLF lines for the OPC write and the record,
# and the close rewrote the position in the settings.
#   exe_smoke.sh <wine-run.sh> <work dir> <chanspect.exe> <projgen.exe>
#                <opc_test_server.reg> <items json> [<locale dir>]
# Screenshots of each step stay in <work dir>/shots. With CHANSPECT_SMOKE_PACKAGE
# naming the Windows zip, the program runs from the unpacked package instead,
# on its own settings and units list, as a new user installs it. With
# CHANSPECT_SMOKE_ARCHIVEGEN (archivegen.exe) and CHANSPECT_SMOKE_SQLITE3 (the
# host's sqlite3 shell), "~" first opens the trend over an SQLite archive that
# the program reads through Wine's odbc32 and the host's SQLite driver: the
# window must show its curve with no box, and close.
set -uo pipefail

if [ -z "${CHANSPECT_SMOKE_ON_SCREEN:-}" ]; then
  exec env CHANSPECT_SMOKE_ON_SCREEN=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

wine_script=$1 work=$2 exe=$3 projgen=$4 reg=$5 items=$6 locales=${7:-}
prefix="$work/wineprefix"
folder="$work/demo"
shots="$work/shots"
pid=""

fail() {
  echo "exe_smoke: $*" >&2
  import -window root "$shots/failure.png" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  exit 1
}
shot() { import -window root "$shots/$1.png" 2>/dev/null; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "$folder" "$shots"
mkdir -p "$folder" "$shots"

# A Russian user's Windows: Wine keeps the regional settings the prefix was
# made with, so every Wine process here runs in the Russian locale.
locale_env=()
if [ -n "$locales" ] && [ -d "$locales/ru_RU.UTF-8" ]; then
  locale_env=(LOCPATH="$locales" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8)
fi
wine_run() { env "${locale_env[@]}" "$wine_script" "$prefix" "$@"; }

# The prefix: made once, with the test server registered under the
# production ProgID.
if [ ! -f "$prefix/chanspect-test-server.stamp" ]; then
  wine_run --init || fail "cannot make the Wine prefix"
  wine_run reg import "$reg" || fail "cannot register the OPC test server"
  wine_run --server-stop
  touch "$prefix/chanspect-test-server.stamp"
fi

wine_run "$projgen" --demo "$(windows_path "$folder")" >/dev/null ||
  fail "projgen.exe could not write the demo project"
[ -f "$folder/project.dat" ] || fail "no demo project written"
if [ -n "${CHANSPECT_SMOKE_PACKAGE:-}" ]; then
  rm -rf "$work/unpacked"
  unzip -q "$CHANSPECT_SMOKE_PACKAGE" -d "$work/unpacked" || fail "cannot unpack $CHANSPECT_SMOKE_PACKAGE"
  cp -r "$work"/unpacked/*/. "$folder/" || fail "nothing in the package"
  [ -f "$folder/chanspect.exe" ] && [ -f "$folder/INI/razmer.ini" ] || fail "the package lacks a file"
  # What the user does: name the project; the position is set apart so the
  # close shows it rewrote it.
  sed -i "s|^TMProject=\r\$|TMProject=$(windows_path "$folder/project.dat" | sed 's/\\/\\\\/g')\r|; s|^Top=[0-9]*\r\$|Top=0x20\r|" \
    "$folder/chanspect.INI"
  grep -aq '^TMProject=Z:' "$folder/chanspect.INI" || fail "the packaged settings have no empty TMProject line"
else
  cp "$exe" "$folder/chanspect.exe"
  printf '[Options]\r\nTop=0x20\r\nLeft=40\r\nTMProject=%s\r\nLog=1\r\nHost=\r\nDefaultPeriod=1.0\r\n' \
    "$(windows_path "$folder/project.dat")" >"$folder/chanspect.INI"
fi
archive_connection=""
if [ -n "${CHANSPECT_SMOKE_ARCHIVEGEN:-}" ] && [ -n "${CHANSPECT_SMOKE_SQLITE3:-}" ]; then
  wine_run "$CHANSPECT_SMOKE_ARCHIVEGEN" --days 2 | "$CHANSPECT_SMOKE_SQLITE3" "$folder/archive.db" ||
    fail "archivegen.exe | sqlite3 could not write the archive"
  # The host's driver opens the host's path.
  archive_connection="DRIVER={SQLite3};Database=$folder/archive.db;"
  ini="$folder/chanspect.INI"
  if grep -aq '^ArchiveConnection=' "$ini"; then
    sed -i "s|^ArchiveConnection=\r\$|ArchiveConnection=$archive_connection\r|" "$ini"
  else
    printf 'ArchiveConnection=%s\r\n' "$archive_connection" >>"$ini"
  fi
  grep -aq "^ArchiveConnection=DRIVER" "$ini" || fail "no ArchiveConnection in the settings"
fi
cp "$folder/project.dat" "$work/project.before"

(
  cd "$folder" &&
    export CHANSPECT_WINE_DISPLAY="$DISPLAY" \
      CHANSPECT_OPC_TEST_SERVER_ITEMS="$(windows_path "$items")" &&
    wine_run "$folder/chanspect.exe" AI_12
) &
pid=$!

window=""
for _ in $(seq 1 180); do
  window=$(xdotool search --onlyvisible --name '^Паспорт канала$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "chanspect.exe ended before its window showed"
  sleep 0.5
done
[ -n "$window" ] || fail "no passport window within 90 s"
sleep 2
# A box on top at start-up (a failed read, a missing record) fails the run.
shot 1-window
boxes=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | while read -r w; do
  xdotool getwindowname "$w" 2>/dev/null; done | grep -v '^$' || true)
[ -z "$boxes" ] || fail "a box at start-up: $boxes"

# The client area's corner: the frame Wine draws is what the window is wider
# and taller than the form's 329 x 302.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 329) / 2))
left=$((X + border))
top=$((Y + HEIGHT - 302 - border))
click() {
  xdotool mousemove $((left + $1)) $((top + $2)) click 1
  sleep 0.7
}

if [ -n "$archive_connection" ]; then
  click 294 87                  # "~"
  trend=""
  for _ in $(seq 1 60); do
    trend=$(xdotool search --onlyvisible --name '^Тренд' 2>/dev/null | head -n 1)
    [ -n "$trend" ] && break
    sleep 0.5
  done
  [ -n "$trend" ] || fail "no trend window within 30 s of \"~\""
  sleep 3
  shot 1-trend
  boxes=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx -e "$window" -e "$trend" | while read -r w; do
    xdotool getwindowname "$w" 2>/dev/null; done | grep -v '^$' || true)
  [ -z "$boxes" ] || fail "a box over the trend: $boxes"
  # The curve is the only strong colour of the chart, left of the 130-pixel
  # panel of buttons (grid and axes are grey); the demo's day of AI_12 gives
  # some 3000 such pixels, an empty chart none.
  import -window "$trend" "$shots/trend-window.png" 2>/dev/null || fail "cannot capture the trend window"
  chart_width=$(($(identify -format '%w' "$shots/trend-window.png") - 130))
  coloured=$(convert "$shots/trend-window.png" -crop "${chart_width}x10000+0+0" -colorspace HSL \
    -channel G -separate +channel -threshold 50% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${coloured:-0}" -gt 1000 ] || fail "no curve on the trend (${coloured:-no} strongly coloured pixels)"
  # Esc keeps the trend (pasted curves would go with it); the system close ends it.
  xdotool key --window "$trend" Escape
  sleep 1
  xdotool search --onlyvisible --name '^Тренд' >/dev/null 2>&1 || fail "Esc closed the trend window"
  xdotool key --window "$trend" alt+F4
  sleep 1
  for _ in $(seq 1 20); do
    xdotool search --onlyvisible --name '^Тренд' >/dev/null 2>&1 || break
    sleep 0.5
  done
  xdotool search --onlyvisible --name '^Тренд' >/dev/null 2>&1 && fail "the trend window did not close"
fi

click 145 92                    # tab "Границы и обработка"
click 89 131                    # the "ВГ" edit
xdotool key End shift+Home      # select what is there (Ctrl+A would type a control character)
xdotool type --delay 80 160
xdotool key ctrl+alt+shift+k    # unlock the write buttons
sleep 0.5
shot 2-edited
click 212 288                   # "Сохранить (DBB)"
sleep 2
shot 3-saved
box=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | head -n 1)
[ -n "$box" ] || fail "no box after the save"
caption=$(xdotool getwindowname "$box" 2>/dev/null)
[ "$caption" = "Информация" ] || fail "the save ended with the box \"$caption\", not the information box"
xdotool key Return
sleep 1
click 292 288                   # "Закрыть"

for _ in $(seq 1 60); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$pid" 2>/dev/null && fail "chanspect.exe still runs 30 s after Закрыть"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "chanspect.exe ended with $rc"

# The save patched the record in place.
cmp -s "$work/project.before" "$folder/project.dat" && fail "the project file is unchanged"
[ "$(stat -c %s "$work/project.before")" = "$(stat -c %s "$folder/project.dat")" ] ||
  fail "the project file changed its size"

log="$folder/chanspect.bin"
[ -f "$log" ] || fail "no change log"
grep -aq ': OPC AI_12\.HL : 100 -> 160'$'\r''$' "$log" || fail "no OPC line in the change log: $(cat -A "$log")"
grep -aq ': DBB  AI_12\.HL : 100 -> 160'$'\r''$' "$log" || fail "no DBB line in the change log: $(cat -A "$log")"
if grep -aqv $'\r$' "$log"; then fail "a change-log line without CRLF"; fi
if iconv -f CP1251 -t UTF-8 "$log" >/dev/null 2>&1; then :; else fail "the change log is not CP1251"; fi

ini="$folder/chanspect.INI"
grep -aq '^Top=0x20'$'\r''$' "$ini" && fail "the close did not rewrite Top"
grep -aq '^Top=[0-9-]*'$'\r''$' "$ini" || fail "no Top in the settings after close: $(cat -A "$ini")"
grep -aq '^TMProject=Z:' "$ini" || fail "the close lost TMProject"
grep -aq '^DefaultPeriod=1'$'\r''$' "$ini" || fail "no DefaultPeriod after close"

echo "exe_smoke: chanspect.exe filled, saved, logged and closed; screenshots in $shots"
