#!/usr/bin/env bash
# "BufferSize": the engine's built-in value (8192) against larger ones, to
# choose the value the staged program folder ships in its Kembo.ini. For each
# size, kembo-get at otherwise default settings (3 connections, peer exchange
# off) downloads from nginx on 127.0.0.1:
#   fast  a 1024 MiB file, unthrottled; curl -o is the anchor
#   slow  a 64 MiB file at `limit_rate` per connection
# and nginx's access log gives the bytes the origin sent (headers included)
# per byte stored. What a crash may lose follows from the engine: a chunk is
# written and then recorded in the state line, so a process killed between
# the two loses at most one chunk per connection (fetched again on resume).
# Not part of the test suite; prints a Markdown table and writes the rows to
# BUILD_DIR/bench/buffer-size.tsv.
#
# Usage: bench/buffer-size.sh BUILD_DIR
# Environment: BENCH_BUFFER_SIZES (default "8192 65536 262144"), BENCH_RUNS (default 3),
#              BENCH_SIZE_MIB (default 1024), BENCH_SLOW_MIB (default 64), BENCH_SLOW_RATE (default 4m),
#              BENCH_MODULE (the engine module, default the staged one).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"

if [ "${KEMBO_BENCH_INSIDE:-}" != 1 ]; then
  export KEMBO_BENCH_INSIDE=1
  exec "$root/scripts/in-private-net.sh" "$0" "$build"
fi

sizes="${BENCH_BUFFER_SIZES:-8192 65536 262144}"
runs="${BENCH_RUNS:-3}"
size_mib="${BENCH_SIZE_MIB:-1024}"
slow_mib="${BENCH_SLOW_MIB:-64}"
slow_rate="${BENCH_SLOW_RATE:-4m}"
stage="$build/stage"
module="${BENCH_MODULE:-$stage/libkemboplus.so}"
cache="$build/bench"
work="$(mktemp -d /tmp/kembo-buffer-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$cache"
make_file() { # name MiB (the same files as bench/run.sh)
  local file="$cache/$1"
  if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != $(( $2 * 1048576 )) ]; then
    head -c $(( $2 * 1048576 )) /dev/urandom > "$file.part" && mv "$file.part" "$file"
  fi
  chmod a+r "$file"
}
make_file big.bin "$size_mib"
make_file slow.bin "$slow_mib"

ip link set lo up 2>/dev/null || true
mkdir -p "$work/www" && chmod a+rx "$work" "$work/www"
ln -s "$cache/big.bin" "$work/www/big.flv"
ln -s "$cache/slow.bin" "$work/www/slow.flv"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
fast_port="$(free_port)"
slow_port="$(free_port)"
source "$root/scripts/nginx-conf.sh"
nginx_conf "$work" "types { video/x-flv flv; }
  sendfile on;
  tcp_nopush on;
  log_format sent '\$bytes_sent';
  access_log $work/sent.log sent;
  server { listen 127.0.0.1:$fast_port; root $work/www; }
  server { listen 127.0.0.1:$slow_port; root $work/www; limit_rate $slow_rate; }"
/usr/sbin/nginx -e "$work/error.log" -p "$work" -c "$work/nginx.conf" &
pids+=($!)
for port in "$fast_port" "$slow_port"; do
  for _ in $(seq 100); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/big.flv" && break; sleep 0.1; done
done

rows="$cache/buffer-size.tsv"
: > "$rows"
# One download: wall seconds and the bytes nginx sent for it.
fetch() { # label url source-file command...
  local label="$1" url="$2" source="$3"; shift 3
  : > "$work/sent.log"
  /usr/bin/time -f "%e" -o "$work/time" "$@" > "$work/cmd.out" 2> "$work/cmd.err" \
    || { echo "failed: $*" >&2; cat "$work/cmd.err" >&2; exit 1; }
  # nginx writes a request's line when it notices the request ended, which
  # for a connection the tool closed may come a moment after the tool.
  sleep 0.5
  local sent; sent="$(awk '{ s += $1 } END { printf "%.0f\n", s }' "$work/sent.log")"
  printf '%s\t%s\t%s\t%s\t%s\n' "$label" "$url" "$(tail -1 "$work/time")" "$sent" "$(stat -c %s "$source")" >> "$rows"
  echo "   $label $url: $(tail -1 "$work/time") s, origin sent $sent" >&2
}
data_name() { printf '%s%s' "$(printf '%s' "$1" | md5sum | cut -c1-32)" ".${1##*.}"; }
for origin in fast slow; do
  port="$fast_port"; file=big; [ "$origin" = slow ] && { port="$slow_port"; file=slow; }
  url="http://127.0.0.1:$port/$file.flv"
  for run in $(seq "$runs"); do
    for size in $sizes; do
      home="$work/home-$size"
      rm -rf "$home" && mkdir -p "$home/data"
      printf '[Download]\nP2P=0\nPrivateHostsAllowed=127.0.0.1\nBufferSize=%s\n' "$size" > "$home/Kembo.ini"
      fetch "$origin $size" "$url" "$cache/$file.bin" "$stage/kembo-get" --home "$home" --module "$module" "$url"
      cmp -s "$cache/$file.bin" "$home/data/$(data_name "$url")" || { echo "$size: wrong file" >&2; exit 1; }
      rm -rf "$home"
    done
    rm -f "$work/curl.bin"
    fetch "$origin curl" "$url" "$cache/$file.bin" curl -sS -o "$work/curl.bin" "$url"
    rm -f "$work/curl.bin"
  done
done

python3 - "$rows" "$size_mib" "$slow_mib" "$slow_rate" <<'PY'
import statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
def runs(label):
    return [r for r in rows if r[0] == label]
def median(values):
    return statistics.median(values)
print(f"| BufferSize | {sys.argv[2]} MiB unthrottled: wall s, median (min–max) | ÷ curl -o | origin sent ÷ stored | "
      f"{sys.argv[3]} MiB at {sys.argv[4]} per connection: wall s, median | ÷ curl -o | origin sent ÷ stored | a crash may lose (3 connections) |")
print("|---|---|---|---|---|---|---|---|")
sizes = sorted({int(r[0].split()[1]) for r in rows if r[0].split()[1] != "curl"})
for size in sizes + ["curl"]:
    cells = []
    for origin in ("fast", "slow"):
        mine = runs(f"{origin} {size}")
        anchor = runs(f"{origin} curl")
        walls = [float(r[2]) for r in mine]
        ratio = median(walls) / median([float(r[2]) for r in anchor])
        sent = median([float(r[3]) / float(r[4]) for r in mine])
        cell = f"{median(walls):.2f}" + (f" ({min(walls):.2f}–{max(walls):.2f})" if origin == "fast" else "")
        cells += [cell, f"{ratio:.2f}", f"{sent:.3f}"]
    name = "curl -o (anchor)" if size == "curl" else str(size)
    loss = "–" if size == "curl" else f"{3 * size // 1024} KiB"
    print(f"| {name} | " + " | ".join(cells) + f" | {loss} |")
PY
