#!/usr/bin/env bash
# Runs operator_trial.py against the real program: a demo folder, a virtual
# screen with the Russian layout, a session bus with the accessibility bus,
# and then checks that the keyboard's mask reached the project file and the
# change log.
#   operator_trial.sh <chanspect> <projgen> <opcsim.json> <work dir>
set -uo pipefail

if [ -z "${CHANSPECT_TRIAL_INSIDE:-}" ]; then
  exec env CHANSPECT_TRIAL_INSIDE=1 xvfb-run -a -s "-screen 0 800x600x24" \
    dbus-run-session -- bash "$0" "$@"
fi

program=$1 projgen=$2 opcsim=$3 work=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
folder="$work/demo"
pid="" bus=""
fail() {
  echo "operator_trial: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null
  exit 1
}
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$bus" ] && kill "$bus" 2>/dev/null
}
trap cleanup EXIT

rm -rf "$work" && mkdir -p "$folder"
cp "$program" "$folder/chanspect"
"$projgen" --demo "$folder" >/dev/null || fail "projgen failed"
cp "$opcsim" "$folder/opcsim.json"
printf '[Options]\r\nTop=20\r\nLeft=20\r\nTMProject=%s\r\nLog=1\r\nHost=\r\nDefaultPeriod=1.0\r\nOpcSimulator=opcsim.json\r\n' \
  "$folder/project.dat" >"$folder/chanspect.INI"
cp "$folder/project.dat" "$work/project.before"

setxkbmap ru || fail "cannot set the Russian layout"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
sleep 1
(cd "$folder" && exec env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb ./chanspect DI_5) &
pid=$!

/usr/bin/python3 "$here/operator_trial.py" "$folder" "$work/accessibility-tree.txt" ||
  fail "the trial failed; the tree is in $work/accessibility-tree.txt"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not close on its close button"
pid=""

cmp -s "$work/project.before" "$folder/project.dat" && fail "the save left the project file as it was"
grep -aq 'DI_5\.NSOV' "$folder/chanspect.bin" 2>/dev/null ||
  fail "the change log has no line for the incompatibility mask: $(cat "$folder/chanspect.bin" 2>/dev/null)"
echo "operator_trial: passed"
