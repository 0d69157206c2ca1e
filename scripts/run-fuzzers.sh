#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, address and
# undefined sanitizers) into build-fuzz/ and runs each for a bounded time,
# starting from its corpus in tests/fuzz/corpus/<name>/. Prints one summary
# line per target; exits non-zero when a target fails to build or finds a
# crash (the input is kept under build-fuzz/artifacts/<name>/).
#
#   scripts/run-fuzzers.sh [name...]     names as in tests/fuzz/fuzz_<name>.cpp; default all
#   KEMBO_FUZZ_SECONDS   time per target (default 20)
#   KEMBO_FUZZ_BUILD_DIR build folder (default build-fuzz)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz="$root/tests/fuzz"
build="${KEMBO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${KEMBO_FUZZ_SECONDS:-20}"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in "$fuzz"/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    names+=("${name#fuzz_}")
  done
fi

echo "fuzz: building ${#names[@]} targets into $build"
cmake -S "$fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${names[@]/#/fuzz_}"

# Freed memory is overwritten, so that a stale node read inside an
# uninstrumented library (pugixml) faults instead of seeing old contents.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:max_free_fill_size=1048576:free_fill_byte=255}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Targets that write files do so in a scratch folder, in memory when possible.
scratch="$(mktemp -d /dev/shm/kembo-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

# The last value of a libFuzzer statistic ("stat::name: value") in a log.
statistic() {
  sed -n "s/^stat::$1: *//p" "$2" | tail -n 1
}

failed=0
failures=()
for name in "${names[@]}"; do
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  log="$build/logs/$name.log"
  mkdir -p "$work" "$artifacts" "$build/logs" "$fuzz/corpus/$name"
  rm -f "$artifacts"/*
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if [ -f "$fuzz/dict/$name.dict" ]; then
    options+=(-dict="$fuzz/dict/$name.dict")
  fi
  # New inputs go to the build folder; the kept corpus is only read.
  status=0
  "$build/fuzz_$name" "${options[@]}" "$work" "$fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  runs="$(statistic number_of_executed_units "$log")"
  coverage="$(sed -n 's/.*DONE *cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
  if [ "$status" -eq 0 ]; then
    printf 'fuzz %-16s passed  %10s runs  %6s edges  %4s s\n' "$name" "${runs:-?}" "${coverage:-?}" "$seconds"
    continue
  fi
  failed=1
  failures+=("$name")
  printf 'fuzz %-16s FAILED  exit %s; input kept in %s (log %s)\n' "$name" "$status" "$artifacts" "$log"
  grep -E -A 30 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error|property violated' "$log" | head -n 60 || tail -n 40 "$log"
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: ${#failures[@]} of ${#names[@]} targets failed: ${failures[*]}"
else
  echo "fuzz: all ${#names[@]} targets passed"
fi
exit "$failed"
