#!/usr/bin/env bash
# Builds the program, stages the demo folder beside the executable (with an
# SQLite archive of the last 30 days, opened through "ArchiveConnection"),
# shows the channel's trend load on the console and opens the passport window
# of the channel. Without a display it runs under Xvfb and writes a
# screenshot instead.
#   scripts/demo.sh [channel]   (default AI_12; also AI_13, AI_14, AI_1, AO_7, DI_5, DI_50, "Задвижка 1", "Насос 2")
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
channel=${1:-AI_12}

bash "$root/scripts/install-deps.sh"
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target chanspect projgen archivegen trendload

demo="$root/build/dev/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp build/dev/src/app/chanspect "$demo/chanspect"
# The trend window's module, loaded from beside the executable at the first "~".
cp build/dev/src/app/libchanspect_trend.so "$demo/libchanspect_trend.so"
build/dev/tools/projgen --demo "$demo"
cp demo/opcsim.json "$demo/opcsim.json"
# The archive: a value every 10 s for the archived channels over 30 days up
# to now, read through the SQLite ODBC driver that libsqliteodbc registers.
build/dev/tools/archivegen --days 30 | sqlite3 "$demo/archive.db" >/dev/null
printf '[Options]\r\nTop=100\r\nLeft=255\r\nTMProject=%s\r\nTMProject2=\r\nLog=1\r\nHost=\r\nDefaultPeriod=1.0\r\nOpcSimulator=opcsim.json\r\nArchiveConnection=DRIVER={SQLite3};Database=%s;\r\n' \
  "$demo/project.dat" "$demo/archive.db" > "$demo/chanspect.INI"

# unixODBC passes channel names to the SQLite driver, which has no wide
# functions, in the locale's character set: Cyrillic names need UTF-8.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_CTYPE=C.UTF-8
fi

echo "demo folder: $demo"
view=()
case $channel in
  DI_5 | DI_50 | "Задвижка 1" | "Насос 2") view=(--view H) ;;
esac
echo "the trend's load of the last day (build/dev/tools/trendload $demo/chanspect.INI <channel>):"
build/dev/tools/trendload "$demo/chanspect.INI" "$channel" "${view[@]}" || true
if [ -n "${DISPLAY:-}" ]; then
  exec "$demo/chanspect" "$channel"
fi

shot="$demo/screenshot.png"
export DEMO_BIN="$demo/chanspect" DEMO_CHANNEL="$channel" DEMO_SHOT="$shot"
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  "$DEMO_BIN" "$DEMO_CHANNEL" & pid=$!
  sleep 3
  import -window root "$DEMO_SHOT"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true'
echo "no display: screenshot written to $shot"
