#!/usr/bin/env bash
# The client's figures (bench/client_bench.py): start to first list drawn,
# memory of the client with all its processes, CPU while idle in the tray,
# beside a bare web engine window. Everything on 127.0.0.1 inside a network
# namespace that has only loopback, on an Xvfb display of its own. Replaces
# the tables it measured (BENCH_CLIENT_PARTS) in the section "Client" of
# bench/results.md (or of BUILD_DIR/bench/results.md with
# BENCH_CLIENT_REPORT=build). Not part of the test suite.
#
# Usage: bench/client.sh [BUILD_DIR]   (needs the staged Kembo, kembo-portal, kembo-tracker,
#                                        kembo-regsvr, libkemboplus.so and kembo-bench-web-page)
# Environment: see bench/client_bench.py.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

if [ "${KEMBO_BENCH_INSIDE:-}" != 1 ]; then
  export KEMBO_BENCH_INSIDE=1
  exec "$root/scripts/in-private-net.sh" "$0" "$build"
fi

report="$root/bench/results.md"
[ "${BENCH_CLIENT_REPORT:-}" = build ] && report="$build/bench/results.md"
rows="$build/bench/client.tsv"
mkdir -p "$build/bench"
python3 "$here/client_bench.py" "$build" "$rows"
python3 "$here/client_report.py" "$rows" "$report"
echo "report: $report"
