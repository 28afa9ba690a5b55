#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build (cmake --preset fuzz && cmake --build --preset fuzz) for a
# while, each from a fresh copy of its seed corpus (Tests/Fuzz/Corpus/<Target>/) in the build folder,
# and prints one summary line per target with its executions. Fails on any crash, sanitizer report,
# leak or time-out; the failing input is kept in the build folder.
#
#   bash Tests/Fuzz/run.sh [seconds per target, default 25] [target ...]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-25}
shift || true
build=build/fuzz/Tests/Fuzz
work=build/fuzz/fuzz-runs

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in Tests/Fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$PWD/Tests/Sanitizers/lsan-suppressions.txt"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
unset NOXA_FUZZ_LOG

# One target: its run from a fresh copy of the seeds, then its summary line (or its failure and log).
fuzz_one() {
  local target=$1
  local bin="$build/$target"
  if [ ! -x "$bin" ]; then
    echo "fuzz: $target: not built ($bin)" >&2
    return 1
  fi
  rm -rf "${work:?}/$target"
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp -R "Tests/Fuzz/Corpus/$target/." "$work/$target/corpus/"
  local log="$work/$target/fuzz.log" rc runs corpus
  set +e
  # The time limit of a whole target: its run, plus start-up and the seeds, plus the slowest input.
  timeout $((seconds + 120)) "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target/artifacts/" "$work/$target/corpus" > "$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -oE '^Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' || true)
  if [ -z "$runs" ]; then
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -n1 | tr -d '#' || true)
  fi
  corpus=$(find "$work/$target/corpus" -type f | wc -l)
  if [ "$rc" -eq 0 ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "fuzz: $target: ${runs:-0} runs in ${seconds} s, corpus of $corpus inputs: ok"
    return 0
  fi
  {
    echo "fuzz: $target: FAILED after ${runs:-0} runs (exit $rc)"
    echo "fuzz: $target: the input is in $work/$target/artifacts/; the log follows"
    tail -n 80 "$log"
  } >&2
  return 1
}

# Each target is one process on one core: as many run side by side as there are cores. Each leaves
# its verdict in a file, read once all have ended.
parallel=$(nproc)
mkdir -p "$work"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  rm -f "$work/$target.failed"
  (fuzz_one "$target" || touch "$work/$target.failed") &
done
wait

status=0
for target in "${targets[@]}"; do
  if [ -e "$work/$target.failed" ]; then
    status=1
  fi
done
exit "$status"
