#!/usr/bin/env bash
# The long fuzzing run: builds the preset fuzz and runs each fuzzer in turn
# (never two at once) for SECONDS, niced, from its seeds and what earlier runs
# learnt (build/fuzz/fuzz/corpus). A crash leaves its input in
# build/fuzz/fuzz/artifacts and fails the run; the logs are in
# build/fuzz/fuzz/logs.
# Usage: scripts/fuzz.sh [SECONDS [FUZZER...]]   (default: 600, every fuzzer)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
seconds=${1:-600}
shift || true

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "${CHANSPECT_JOBS:-2}" || exit 1

out=build/fuzz/fuzz
fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
  mapfile -t fuzzers < <(find "$out" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
fi
mkdir -p "$out/logs" "$out/artifacts"
status=0
for f in "${fuzzers[@]}"; do
  mkdir -p "$out/corpus/$f"
  log="$out/logs/$f.log"
  nice -n 10 "$out/$f" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$f-" \
    "$out/corpus/$f" fuzz/corpus/"$f" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ $rc -eq 0 ]; then
    echo "$f: ${runs:-?} runs in $seconds s, ${rate:-?} exec/s, no crash"
  else
    echo "$f: FAILED (status $rc) after ${runs:-?} runs; see $log"
    status=1
  fi
done
exit $status
