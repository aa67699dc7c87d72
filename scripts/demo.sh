#!/usr/bin/env bash
# Builds the program, stages the demo folder beside the executable and opens
# the passport window of a demo channel. Without a display it runs under
# Xvfb and writes a screenshot instead.
#   scripts/demo.sh [channel]   (default AI_12; also AI_13, AI_1, AO_7, DI_5, DI_50, "Задвижка 1", "Насос 2")
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
channel=${1:-AI_12}

bash "$root/scripts/install-deps.sh"
cd "$root"
cmake --preset dev >/dev/null
cmake --build --preset dev --target chanspect projgen

demo="$root/build/dev/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp build/dev/src/app/chanspect "$demo/chanspect"
build/dev/tools/projgen --demo "$demo"
cp demo/opcsim.json "$demo/opcsim.json"
printf '[Options]\r\nTop=100\r\nLeft=255\r\nTMProject=%s\r\nTMProject2=\r\nLog=1\r\nHost=\r\nDefaultPeriod=1.0\r\nOpcSimulator=opcsim.json\r\n' \
  "$demo/project.dat" > "$demo/chanspect.INI"

echo "demo folder: $demo"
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
