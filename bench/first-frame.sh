#!/usr/bin/env bash
# Click to first frame (kembo-bench-first-frame): through the engine against
# mpv alone, on an unthrottled and a throttled origin on 127.0.0.1, inside a
# network namespace that has only loopback. Replaces the section
# "Click to first frame" of bench/results.md (or of BUILD_DIR/bench/results.md
# with BENCH_FRAME_REPORT=build). Not part of the test suite.
#
# Usage: bench/first-frame.sh [BUILD_DIR]   (needs the staged libkemboplus.so and kembo-bench-first-frame)
# Environment: BENCH_FRAME_RUNS (runs per case, default 7), BENCH_FRAME_RATE_KIB (throttle per
#              connection, default 1024).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

if [ "${KEMBO_BENCH_INSIDE:-}" != 1 ]; then
  export KEMBO_BENCH_INSIDE=1
  exec "$root/scripts/in-private-net.sh" "$0" "$build"
fi

runs="${BENCH_FRAME_RUNS:-7}"
rate="${BENCH_FRAME_RATE_KIB:-1024}"
report="$root/bench/results.md"
[ "${BENCH_FRAME_REPORT:-}" = build ] && report="$build/bench/results.md"
rows="$build/bench/first-frame.tsv"
mkdir -p "$build/bench"
"$build/bench/kembo-bench-first-frame" "$build/stage/libkemboplus.so" "$build/bench/clips" \
  --runs "$runs" --rate-kib "$rate" >"$rows"
python3 "$here/first_frame_report.py" "$rows" "$runs" "$rate" "$report"
echo "report: $report"
