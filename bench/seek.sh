#!/usr/bin/env bash
# Seek latency: a player asks for a range far ahead of a running job. An
# origin on 127.0.0.1 (bench/throttled_origin.py) serves a 64 MiB file of
# random bytes at 4 MiB/s per connection, paced from each request's start
# (nginx's limit_rate lets every request send a second's worth at once, and
# the engine's many short range requests then run far faster than the rate).
# kembo-get plays it (default settings, peer exchange off) and, once 5 % of
# the file is stored, a client asks the stream URL for 1 MiB at 25, 50 and
# 80 % of the file. Measured: the time from that request to the first byte of
# its body (bench/first_body_byte.py; the head comes at once), with this
# build's engine module ("after") and a module built before seeking was
# possible ("before"); and, from the "before" runs, the time from the play
# until the job reached the offset in file order (the old stream server
# waited for exactly that).
# Not part of the test suite; prints a Markdown table and writes the rows to
# BUILD_DIR/bench/seek.tsv.
#
# Usage: bench/seek.sh BUILD_DIR BASELINE_MODULE
# Environment: BENCH_SEEK_RUNS (runs per offset and module, default 3),
#              BENCH_SEEK_RATE (bytes per second and connection, default 4194304), BENCH_SEEK_MIB (default 64).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
baseline="$(readlink -f "${2:?baseline engine module}")"

if [ "${KEMBO_BENCH_INSIDE:-}" != 1 ]; then
  export KEMBO_BENCH_INSIDE=1
  exec "$root/scripts/in-private-net.sh" "$0" "$build" "$baseline"
fi

runs="${BENCH_SEEK_RUNS:-3}"
rate="${BENCH_SEEK_RATE:-4194304}"
size_mib="${BENCH_SEEK_MIB:-64}"
stage="$build/stage"
cache="$build/bench"
work="$(mktemp -d /tmp/kembo-seek-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$cache"
size=$(( size_mib * 1048576 ))
file="$cache/seek.bin"
if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != "$size" ]; then
  head -c "$size" /dev/urandom > "$file.part" && mv "$file.part" "$file"
fi

ip link set lo up 2>/dev/null || true
python3 "$here/throttled_origin.py" "$file" "$rate" "$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")/seek.flv"

home="$work/home"
data_name="$(printf '%s' "$url" | md5sum | cut -c1-32).flv"
now() { date +%s.%N; }
seconds() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.3f}')" "$1" "$2"; }

# One seek: prints "ttfb_s since_start_s" (since_start: from the play to the request).
seek_once() { # module percent
  rm -rf "$home" && mkdir -p "$home/data"
  printf '[Download]\nP2P=0\nPrivateHostsAllowed=127.0.0.1\n' > "$home/Kembo.ini"
  local started; started="$(now)"
  "$stage/kembo-get" --home "$home" --module "$1" --serve --play "$url" > "$work/serve.out" 2> "$work/serve.err" &
  local serve=$!
  for _ in $(seq 200); do grep -q '^http://' "$work/serve.out" && break; sleep 0.02; done
  local stream; stream="$(grep -m1 '^http://' "$work/serve.out")"
  # 5 % of the file stored (allocated blocks of the sparse data file).
  while [ $(( $(stat -c '%b * %B' "$home/data/$data_name" 2>/dev/null || echo 0) )) -lt $(( size / 20 )) ]; do
    sleep 0.01
  done
  local offset=$(( size / 100 * $2 ))
  local asked; asked="$(now)"
  local ttfb
  ttfb="$(python3 "$here/first_body_byte.py" "$stream" "$offset" 1048576 "$work/part")"
  cmp -s "$work/part" <(tail -c +$(( offset + 1 )) "$file" | head -c 1048576) || { echo "wrong bytes at $2 %" >&2; exit 1; }
  kill -INT "$serve" && wait "$serve" || true
  echo "$ttfb $(seconds "$started" "$asked")"
}

rows="$cache/seek.tsv"
: > "$rows"
for percent in 25 50 80; do
  for run in $(seq "$runs"); do
    for label in after before; do
      module="$stage/libkemboplus.so"
      [ "$label" = before ] && module="$baseline"
      read -r ttfb since < <(seek_once "$module" "$percent")
      printf '%s\t%s\t%s\t%s\n' "$percent" "$label" "$ttfb" "$since" >> "$rows"
      echo "   $percent % $label run $run: first byte after ${ttfb}s (asked ${since}s after the play)" >&2
    done
  done
done

python3 - "$rows" "$size_mib" "$rate" <<'PY'
import statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
print(f"| offset of {sys.argv[2]} MiB | runs | before: first byte s, median (min–max) | after: first byte ms, median (min–max) | in file order: play to the offset s, median | before ÷ after |")
print("|---|---|---|---|---|---|")
for percent in ("25", "50", "80"):
    before = [float(r[2]) for r in rows if r[0] == percent and r[1] == "before"]
    after = [float(r[2]) for r in rows if r[0] == percent and r[1] == "after"]
    reach = [float(r[2]) + float(r[3]) for r in rows if r[0] == percent and r[1] == "before"]
    mb, ma = statistics.median(before), statistics.median(after)
    print(f"| {percent} % | {len(after)} | {mb:.2f} ({min(before):.2f}–{max(before):.2f}) | "
          f"{ma * 1000:.0f} ({min(after) * 1000:.0f}–{max(after) * 1000:.0f}) | {statistics.median(reach):.2f} | {mb / ma:.0f}× |")
PY
