#!/usr/bin/env bash
# The cost of checking bytes taken from another engine: a job fetched by k3
# while k1, on the same LAN, holds a complete copy and the origin (nginx,
# throttled per connection) stays reachable. Runs of the same job:
#   unchecked    the engine module given as BASELINE (one built before the
#                digests: windows of each holder piece compared with the
#                origin, nothing else)
#   origin only  this build's module; the origin gives no digest, so the
#                engine takes nothing from k1
#   pieces       this build's module; the origin publishes the per-piece list
#                (<file>.sha256pieces, pieces of 1 MiB)
#   whole file   this build's module; the origin answers with "Repr-Digest"
#                only: windows, then the whole file hashed
# Reports wall seconds, CPU seconds of kembo-get, bytes sent by the origin and
# by k1 (interface counters, headers included) and the digest time the engine
# reported. Not part of the test suite; writes BUILD_DIR/bench/peercheck.md.
#
# Usage: bench/peercheck.sh BUILD_DIR BASELINE_MODULE
# Environment: BENCH_SIZE_MIB (default 1024), BENCH_CHECK_RATE (nginx
#              limit_rate per connection, default 2m), BENCH_RUNS (default 1).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
baseline="$(readlink -f "${2:?baseline engine module}")"

if [ "${KEMBO_BENCH_INSIDE:-}" != 1 ]; then
  export KEMBO_BENCH_INSIDE=1
  exec "$root/scripts/in-private-net.sh" "$0" "$build" "$baseline"
fi

size_mib="${BENCH_SIZE_MIB:-1024}"
rate="${BENCH_CHECK_RATE:-2m}"
runs="${BENCH_RUNS:-1}"
stage="$build/stage"
cache="$build/bench"
work="$(mktemp -d /tmp/kembo-peercheck-XXXXXX)"
prefix="kcheck$$-"
bridge_ip=10.98.0.254
namespaces=()
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$cache"

file="$cache/check.bin"
if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != $(( size_mib * 1048576 )) ]; then
  echo "== making $file ($size_mib MiB of random bytes)"
  head -c $(( size_mib * 1048576 )) /dev/urandom > "$file.part" && mv "$file.part" "$file"
fi
chmod a+r "$file"
start_ns=$(date +%s%N)
digest="$(openssl dgst -sha256 -binary "$file" | base64 -w0)"
openssl_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))

ns() { echo "$prefix$1"; }
tx() { ip netns exec "$(ns "$1")" cat "/sys/class/net/$2/statistics/tx_bytes"; }
ip netns add "$(ns sw)"; namespaces+=("$(ns sw)")
ip -n "$(ns sw)" link set lo up
ip -n "$(ns sw)" link add br0 type bridge
ip -n "$(ns sw)" link set br0 up
ip -n "$(ns sw)" addr add "$bridge_ip/24" dev br0
for i in 1 3; do
  ip netns add "$(ns k$i)"; namespaces+=("$(ns k$i)")
  ip -n "$(ns k$i)" link set lo up
  ip -n "$(ns sw)" link add "p$i" type veth peer name eth0 netns "$(ns k$i)"
  ip -n "$(ns sw)" link set "p$i" master br0
  ip -n "$(ns sw)" link set "p$i" up
  ip -n "$(ns k$i)" addr add "10.98.0.$i/24" dev eth0
  ip -n "$(ns k$i)" link set eth0 up
  ip -n "$(ns k$i)" route add default dev eth0
  mkdir -p "$work/k$i/data"
  printf '[Download]\nP2P=1\nTracker=%s:8880\nPrivateHostsAllowed=%s\n' "$bridge_ip" "$bridge_ip" > "$work/k$i/Kembo.ini"
done

# The origin: the same file without a digest, with its whole-file digest,
# and with its per-piece list beside it.
mkdir -p "$work/www" "$work/listed" "$work/origin"
chmod a+rx "$work" "$work/www" "$work/listed"
ln -s "$file" "$work/www/check.flv"
ln -s "$file" "$work/listed/check.flv"
"$here/piece_list.py" "$file" > "$work/listed/check.flv.sha256pieces"
chmod a+r "$work/listed/check.flv.sha256pieces"
source "$root/scripts/nginx-conf.sh"
nginx_conf "$work/origin" "types { video/x-flv flv; }
  sendfile on;
  access_log off;
  server { listen $bridge_ip:8081; root $work/www; limit_rate $rate; }
  server { listen $bridge_ip:8082; root $work/www; limit_rate $rate; add_header Repr-Digest \"sha-256=:$digest:\"; }
  server { listen $bridge_ip:8083; root $work/listed; limit_rate $rate; }"
ip netns exec "$(ns sw)" /usr/sbin/nginx -e "$work/origin/error.log" -p "$work/origin" -c "$work/origin/nginx.conf" &
pids+=($!)
ip netns exec "$(ns sw)" "$stage/kembo-tracker" --bind "$bridge_ip" > "$work/tracker.log" 2>&1 &
pids+=($!)
plain="http://$bridge_ip:8081/check.flv"
with_digest="http://$bridge_ip:8082/check.flv"
with_pieces="http://$bridge_ip:8083/check.flv"
for _ in $(seq 100); do ip netns exec "$(ns k3)" curl -sf -o /dev/null -r 0-0 "$plain" && break; sleep 0.1; done

# k1 holds a complete copy under both URLs' data names (links to the one file).
data_name() { printf '%s%s' "$(printf '%s' "$1" | md5sum | cut -c1-32)" ".${1##*.}"; }
for url in "$plain" "$with_digest" "$with_pieces"; do
  ln "$file" "$work/k1/data/$(data_name "$url")" 2>/dev/null || cp "$file" "$work/k1/data/$(data_name "$url")"
  printf '%s %s %s 0 \n' "$url" "$url" $(( size_mib * 1048576 )) > "$work/k1/data/$(data_name "$url").log"
done
ip netns exec "$(ns k1)" "$stage/kembo-get" --home "$work/k1" --module "$stage/libkemboplus.so" \
  --serve "$plain" "$with_digest" "$with_pieces" > "$work/k1/serve.out" 2> "$work/k1/serve.err" &
pids+=($!)
for _ in $(seq 100); do grep -q '^http://' "$work/k1/serve.out" && break; sleep 0.1; done

rows="$work/rows"
: > "$rows"
one_run() { # label module url
  local label="$1" module="$2" url="$3" origin_before holder_before
  rm -rf "$work/k3/data" && mkdir -p "$work/k3/data"
  origin_before="$(tx sw br0)"
  holder_before="$(tx k1 eth0)"
  /usr/bin/time -f "%e %U %S" -o "$work/time" ip netns exec "$(ns k3)" "$stage/kembo-get" --home "$work/k3" \
    --module "$module" "$url" > "$work/k3.out" 2> "$work/k3.err" || { cat "$work/k3.err" >&2; exit 1; }
  cmp -s "$file" "$work/k3/data/$(data_name "$url")" || { echo "$label: the saved file differs" >&2; exit 1; }
  local digest_ms
  digest_ms="$(sed -n 's/^checked .* digest (\([0-9]*\) ms)$/\1/p' "$work/k3.out")"
  local wall user system
  read -r wall user system < <(tail -1 "$work/time")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$wall" "$(echo "$user + $system" | bc)" $(( $(tx sw br0) - origin_before )) \
    $(( $(tx k1 eth0) - holder_before )) "${digest_ms:--}" >> "$rows"
  echo "   $(tail -1 "$rows")"
}
for i in $(seq "$runs"); do
  one_run unchecked "$baseline" "$plain"
  one_run "origin only" "$stage/libkemboplus.so" "$plain"
  one_run pieces "$stage/libkemboplus.so" "$with_pieces"
  one_run "whole file" "$stage/libkemboplus.so" "$with_digest"
done

report="$cache/peercheck.md"
{
  echo "| run | wall s | CPU s (user+sys) | origin sent MiB | holder sent MiB | digest ms (engine) |"
  echo "|---|---:|---:|---:|---:|---:|"
  awk -F'\t' '{ printf "| %s | %.1f | %.2f | %.1f | %.1f | %s |\n", $1, $2, $3, $4 / 1048576, $5 / 1048576, $6 }' "$rows"
  echo
  echo "$size_mib MiB of random bytes; origin nginx \`limit_rate $rate\` per connection; one holder on the LAN;"
  echo "default engine settings (3 connections). SHA-256 of the file by \`openssl dgst\`: $openssl_ms ms."
} > "$report"
cat "$report"
