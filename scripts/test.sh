#!/usr/bin/env bash
# The one test command. Installs the packages, then configures, builds and
# tests these CMake presets:
#   dev    Debug build with the Qt windows; QtTest windows run offscreen; the
#          layer check
#   asan   the Qt-free core and adapter tests under AddressSanitizer + UBSan
#   fuzz   each libFuzzer target (clang, ASan + UBSan) for a few seconds from
#          its seed corpus
#   mingw  the core and the adapters cross-built as .exe files, tested under Wine
#   mingw-gui  all of mingw plus the whole program, chanspect.exe, on a static
#          Qt for Windows that scripts/windows-qt.sh builds once into a cache
#          outside the repository; its window tests and a run of chanspect.exe
#          on a virtual screen, under Wine
#   bench  the benchmarks in Release, each run once on tiny sizes so none rots
#          unseen (their figures mean nothing there)
# Usage: scripts/test.sh [preset...]   (default: dev asan fuzz mingw-gui bench)
# Ends with one line "N passed, M failed" summed over the ctest runs, and a
# non-zero status when anything failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1

jobs=${CHANSPECT_JOBS:-2}
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(dev asan fuzz mingw-gui bench)

export CTEST_OUTPUT_ON_FAILURE=1
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}

section() { printf '\n===== %s =====\n' "$*"; }
now() { date +%s; }

t0=$(now)
section "dependencies"
if ! bash scripts/install-deps.sh </dev/null; then
  echo "test.sh: installing the dependencies failed" >&2
  exit 1
fi

# LeakSanitizer needs ptrace-like access to the process; some sandboxes refuse
# it, and then every test would fail with an LSan fatal error. Probe once and
# turn leak detection off there (loudly) rather than report false failures.
probe_lsan() {
  local dir rc
  dir=$(mktemp -d)
  printf 'int main() { return 0; }\n' >"$dir/p.cpp"
  if ! g++ -fsanitize=address "$dir/p.cpp" -o "$dir/p" 2>/dev/null; then
    rm -rf "$dir"
    return 0
  fi
  ASAN_OPTIONS=detect_leaks=1 "$dir/p" >/dev/null 2>"$dir/err"
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "test.sh: WARNING: LeakSanitizer cannot run here; leak detection is OFF for this run:" >&2
    sed 's/^/  /' "$dir/err" >&2
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  fi
  rm -rf "$dir"
}

total_passed=0
total_failed=0
status=0
summaries=()

run_preset() {
  local preset=$1 log start passed=0 failed=0 skipped=0 note="" line
  log=$(mktemp)
  start=$(now)

  section "$preset: configure"
  if ! cmake --preset "$preset" </dev/null; then
    # No test ran; count the preset as one failure so the total never hides it.
    summaries+=("$preset: configure FAILED")
    total_failed=$((total_failed + 1))
    status=1
    rm -f "$log"
    return
  fi

  section "$preset: build"
  # -k 0: build what can be built; an executable that does not link shows up
  # in ctest as a failed *_NOT_BUILT test.
  if ! cmake --build --preset "$preset" -j "$jobs" -- -k 0 </dev/null; then
    note=", build FAILED"
    status=1
  fi

  section "$preset: test"
  case $preset in asan | fuzz) probe_lsan ;; esac
  ctest --preset "$preset" -j "$jobs" </dev/null 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -ne 0 ] && status=1

  line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    # ctest counts skipped tests as passed; they are listed as "(Skipped)".
    skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
    passed=$((BASH_REMATCH[2] - failed - skipped))
    [ "$skipped" -gt 0 ] && note+=", $skipped skipped"
  elif ! grep -q 'No tests were found' "$log"; then
    note+=", no ctest summary"
    failed=1
    status=1
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  summaries+=("$preset: $passed passed, $failed failed$note, $(($(now) - start)) s")
  rm -f "$log"
}

# Each benchmark program once, tiny; one failure per program that fails.
run_benchmarks() {
  local start passed=0 failed=0 program
  start=$(now)
  section "bench: configure"
  if ! cmake --preset bench </dev/null; then
    summaries+=("bench: configure FAILED")
    total_failed=$((total_failed + 1))
    status=1
    return
  fi
  section "bench: build"
  if ! cmake --build --preset bench -j "$jobs" </dev/null; then
    summaries+=("bench: build FAILED")
    total_failed=$((total_failed + 1))
    status=1
    return
  fi
  section "bench: run each once"
  for program in bench_project bench_opc bench_startup bench_archive bench_trend bench_history; do
    local exe
    exe=$(find build/bench/bench -maxdepth 1 -name "$program" -type f | head -n 1)
    if [ -n "$exe" ] && CHANSPECT_BENCH_TINY=1 QT_QPA_PLATFORM=offscreen "$exe" \
      --benchmark_min_time=0.01 </dev/null; then
      passed=$((passed + 1))
    else
      echo "test.sh: benchmark $program failed" >&2
      failed=$((failed + 1))
      status=1
    fi
  done
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  summaries+=("bench: $passed passed, $failed failed, $(($(now) - start)) s")
}

# The Windows program needs the Qt for Windows; without it the core and the
# adapters are still tested under Wine (preset mingw), and the run fails.
run_windows_program() {
  local start qt
  start=$(now)
  section "mingw-gui: Qt for Windows"
  if qt=$(bash scripts/windows-qt.sh </dev/null | tail -n 1) && [ -f "$qt/.complete" ]; then
    echo "Qt for Windows: $qt ($(($(now) - start)) s)"
    export CHANSPECT_WINDOWS_QT=$qt
    run_preset mingw-gui
  else
    summaries+=("mingw-gui: the Qt for Windows could not be built, $(($(now) - start)) s")
    total_failed=$((total_failed + 1))
    status=1
    run_preset mingw
  fi
}

for p in "${presets[@]}"; do
  case $p in
    bench) run_benchmarks ;;
    mingw-gui) run_windows_program ;;
    *) run_preset "$p" ;;
  esac
done

section "summary ($(($(now) - t0)) s)"
printf '%s\n' "${summaries[@]}"
echo "$total_passed passed, $total_failed failed"
exit $status
