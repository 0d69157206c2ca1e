#!/usr/bin/env bash
# Benchmarks of the engine against curl, wget, aria2c and nginx, all on
# 127.0.0.1 inside a network namespace that has only loopback (the runs with
# peers: on a bridge of namespaces made inside it, see bench/peers.sh). Writes
# bench/results.md. Not part of the test suite.
#
# Usage: bench/run.sh [BUILD_DIR]        (default: build; needs kemboplus, kembo-get, kembo-tracker staged
#                                         and the bench programs built)
# Environment: BENCH_RUNS (runs per tool, default 5), BENCH_SIZE_MIB (default 1024),
#              BENCH_SLOW_MIB (file of the slow-origin runs, default 64),
#              BENCH_SLOW_RATE (nginx limit_rate per connection, default 4m),
#              BENCH_TRACKER_SECONDS (each kembo-tracker load run, default 5),
#              BENCH_ONLY (comma-separated sections: fast, tls, slow, stream, resume, peers, stateline, latency,
#              tracker, hostile;
#              default all of them; with a choice the report goes to BUILD_DIR/bench/results.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

if [ "${KEMBO_BENCH_INSIDE:-}" != 1 ]; then
  export KEMBO_BENCH_INSIDE=1
  exec "$root/scripts/in-private-net.sh" "$0" "$build"
fi

runs="${BENCH_RUNS:-5}"
size_mib="${BENCH_SIZE_MIB:-1024}"
slow_mib="${BENCH_SLOW_MIB:-64}"
slow_rate="${BENCH_SLOW_RATE:-4m}"
stage="$build/stage"
cache="$build/bench"
work="$(mktemp -d /tmp/kembo-bench-XXXXXX)"
out="$cache/out"
rows="$cache/rows.tsv" # kept, so that a report can be made again: bench/report.py ROWS ...
pids=()
source "$here/peers.sh"
source "$here/tracker.sh"

wanted() { # section... : true when one of them is to run
  local section
  [ -z "${BENCH_ONLY:-}" ] && return 0
  for section in "$@"; do [[ ",$BENCH_ONLY," == *",$section,"* ]] && return 0; done
  return 1
}

cleanup() {
  peers_teardown
  tracker_stop
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work" "$out"
}
trap cleanup EXIT

for tool in "$stage/kembo-get" "$stage/libkemboplus.so" "$stage/kembo-tracker" "$build/bench/kembo-bench-state-line" "$build/bench/kembo-bench-stream-latency" "$build/bench/kembo-bench-hostile" /usr/sbin/nginx curl wget aria2c openssl /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
mkdir -p "$cache" "$out"
: > "$rows"

# The random files are made once and kept in the build folder.
make_file() { # name MiB
  local file="$cache/$1"
  if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != $(( $2 * 1048576 )) ]; then
    echo "== making $file ($2 MiB of random bytes)"
    head -c $(( $2 * 1048576 )) /dev/urandom > "$file.part" && mv "$file.part" "$file"
  fi
}
uses_big_file=false
if wanted fast tls stream resume; then uses_big_file=true; fi
if $uses_big_file; then make_file big.bin "$size_mib"; fi
make_file slow.bin "$slow_mib"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
fast_port="$(free_port)"
slow_port="$(free_port)"
tls_port="$(free_port)"

mkdir -p "$work/www"
# nginx's workers drop to an unprivileged user when started as root.
chmod a+rx "$work" "$work/www"
chmod a+r "$cache/slow.bin"
ln -s "$cache/slow.bin" "$work/www/slow.flv"
if $uses_big_file; then
  chmod a+r "$cache/big.bin"
  ln -s "$cache/big.bin" "$work/www/big.flv"
fi
source "$root/scripts/nginx-conf.sh"
# Both origins (here and in bench/peers.sh) serve files alike; only their servers differ.
bench_nginx_conf() { # folder server-blocks
  nginx_conf "$1" "types { video/x-flv flv; }
  sendfile on;
  tcp_nopush on;
  access_log off;
  $2"
}
# The https origin's certificate comes from a CA made for this run, which
# every tool is told to trust (kembo-get through "CAFile").
tls="$work/tls"
mkdir -p "$tls" && chmod a+rx "$tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tls/ca.key" -out "$tls/ca.pem" \
  -days 2 -subj "/CN=Kembo bench CA" 2> "$tls/openssl.log"
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tls/server.key" -out "$tls/server.csr" \
  -subj "/CN=127.0.0.1" 2>> "$tls/openssl.log"
printf 'subjectAltName=IP:127.0.0.1\n' > "$tls/server.ext"
openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -set_serial 2 -days 2 \
  -extfile "$tls/server.ext" -out "$tls/server.pem" 2>> "$tls/openssl.log"
chmod a+r "$tls"/*
bench_nginx_conf "$work" "server { listen 127.0.0.1:$fast_port; root $work/www; }
  server { listen 127.0.0.1:$slow_port; root $work/www; limit_rate $slow_rate; }
  server { listen 127.0.0.1:$tls_port ssl; root $work/www;
           ssl_certificate $tls/server.pem; ssl_certificate_key $tls/server.key; }"
/usr/sbin/nginx -e "$work/error.log" -p "$work" -c "$work/nginx.conf" &
pids+=($!)
wait_http() {
  for _ in $(seq 100); do curl -sf -o /dev/null -r 0-0 "$1" && return 0; sleep 0.1; done
  echo "no answer from $1" >&2; cat "$work/error.log" >&2 2>/dev/null; exit 1
}
# kembo-get --serve prints its stream URLs once its engine is up.
wait_serving() { # stdout-file stderr-file
  for _ in $(seq 100); do grep -q '^http://' "$1" && return 0; sleep 0.1; done
  echo "kembo-get --serve did not come up" >&2; cat "$2" >&2; exit 1
}
if $uses_big_file; then wait_http "http://127.0.0.1:$fast_port/big.flv"; fi
wait_http "http://127.0.0.1:$slow_port/slow.flv"

# Program folders of the engine: default settings (peer exchange off, so the
# runs measure HTTP alone) and larger buffers with more connections.
engine_home() { # name [key=value...]
  local home="$work/$1"; shift
  mkdir -p "$home/data"
  { echo "[Download]"; echo "P2P=0"; echo "PrivateHostsAllowed=127.0.0.1"; for kv in "$@"; do echo "$kv"; done; } > "$home/Kembo.ini"
  echo "$home"
}
home_default="$(engine_home kembo-default)"
home_large="$(engine_home kembo-large BufferSize=262144 MaxThreadPerJob=8)"
home_tls_default="$(engine_home kembo-tls-default "CAFile=$tls/ca.pem")"
home_tls_large="$(engine_home kembo-tls-large BufferSize=262144 MaxThreadPerJob=8 "CAFile=$tls/ca.pem")"
data_name() { printf '%s%s' "$(printf '%s' "$1" | md5sum | cut -c1-32)" ".${1##*.}"; }
kembo() { "$stage/kembo-get" --home "$1" --module "$stage/libkemboplus.so" "${@:2}"; }

# One measured run: wall s, user s, sys s, peak RSS KiB into $rows.
measure() { # group label bytes command...
  local group="$1" label="$2" bytes="$3"; shift 3
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$work/cmd.out" 2> "$work/cmd.err" \
    || { echo "failed: $*" >&2; cat "$work/cmd.err" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\n' "$group" "$label" "$bytes" "$(tail -1 "$work/time" | tr ' ' '\t')" >> "$rows"
}

# A download tool run against a file; the first run of each tool is checked byte for byte.
download() { # group label source-file url runs command-builder
  local group="$1" label="$2" source="$3" url="$4" n="$5" builder="$6"
  local bytes; bytes="$(stat -c %s "$source")"
  for i in $(seq "$n"); do
    rm -rf "$out" && mkdir -p "$out"
    local target
    target="$("$builder" prepare "$url")"
    measure "$group" "$label" "$bytes" bash -c '"$@"' bash "$builder" run "$url"
    if [ "$i" = 1 ] && ! cmp -s "$source" "$target"; then
      echo "$label: downloaded file differs from the source" >&2; exit 1
    fi
    rm -f "$target"
    echo "   $label run $i: $(tail -1 "$rows" | cut -f4-)"
  done
}

kembo_with() { # home prepare|run url
  local home="$1" step="$2" url="$3"
  case "$step" in
    prepare) rm -rf "$home/data" && mkdir -p "$home/data"; echo "$home/data/$(data_name "$url")" ;;
    run) kembo "$home" "$url" ;;
  esac
}
kembo_default() { kembo_with "$home_default" "$@"; }
kembo_large() { kembo_with "$home_large" "$@"; }
kembo_tls_default() { kembo_with "$home_tls_default" "$@"; }
kembo_tls_large() { kembo_with "$home_tls_large" "$@"; }
curl_tool() { [ "$1" = prepare ] && echo "$out/curl.bin" || curl -sS --cacert "$tls/ca.pem" -o "$out/curl.bin" "$2"; }
wget_tool() { [ "$1" = prepare ] && echo "$out/wget.bin" || wget -q -O "$out/wget.bin" "$2"; }
aria_tool() { # connections prepare|run url
  [ "$2" = prepare ] && { echo "$out/aria-$1.bin"; return; }
  aria2c -q -x"$1" -s"$1" --allow-overwrite=true --auto-file-renaming=false --file-allocation=none \
    --ca-certificate="$tls/ca.pem" -d "$out" -o "aria-$1.bin" "$3"
}
aria3() { aria_tool 3 "$@"; }
aria16() { aria_tool 16 "$@"; }

# The measured commands run in a child shell (GNU time runs programs, not functions).
export stage out tls home_default home_large home_tls_default home_tls_large
export -f data_name kembo kembo_with kembo_default kembo_large kembo_tls_default kembo_tls_large curl_tool wget_tool \
  aria_tool aria3 aria16

tools=(kembo_default "kembo-get (default)" kembo_large "kembo-get (BufferSize 256 KiB, 8 connections)"
       curl_tool "curl -o" wget_tool "wget" aria3 "aria2c -x3 -s3" aria16 "aria2c -x16 -s16")

if wanted fast; then
  echo "== Download of $size_mib MiB from nginx, $runs runs each"
  for ((t = 0; t < ${#tools[@]}; t += 2)); do
    download fast "${tools[t+1]}" "$cache/big.bin" "http://127.0.0.1:$fast_port/big.flv" "$runs" "${tools[t]}"
  done
fi

# The same file over TLS (TLS 1.3, nginx's defaults); wget and aria2c -x16
# add nothing the plain table does not already show.
if wanted tls; then
  echo "== Download of $size_mib MiB from nginx over TLS, $runs runs each"
  tls_tools=(kembo_tls_default "kembo-get (default)" kembo_tls_large "kembo-get (BufferSize 256 KiB, 8 connections)"
             curl_tool "curl -o" aria3 "aria2c -x3 -s3")
  for ((t = 0; t < ${#tls_tools[@]}; t += 2)); do
    download tls "${tls_tools[t+1]}" "$cache/big.bin" "https://127.0.0.1:$tls_port/big.flv" "$runs" "${tls_tools[t]}"
  done
fi

slow_runs=$(( runs < 3 ? runs : 3 ))
if wanted slow; then
  echo "== Slow origin: $slow_mib MiB, nginx limit_rate $slow_rate per connection"
  for ((t = 0; t < ${#tools[@]}; t += 2)); do
    download slow "${tools[t+1]}" "$cache/slow.bin" "http://127.0.0.1:$slow_port/slow.flv" "$slow_runs" "${tools[t]}"
  done
fi

if wanted peers; then
  echo "== Slow origin with peers: kembo-get with P2P on, 0, 1 and 2 other engines holding the file"
  peers_section
fi

# Stream server: a complete job (left in the default home by a download) served
# to curl by kembo-get --serve, against nginx serving the same file.
big_url="http://127.0.0.1:$fast_port/big.flv"
if wanted stream resume; then bytes="$(stat -c %s "$cache/big.bin")"; fi
if wanted stream; then
  echo "== Stream server"
  kembo_default prepare "$big_url" > /dev/null
  kembo "$home_default" "$big_url" > /dev/null
  kembo "$home_default" --serve "$big_url" > "$work/serve.out" 2> "$work/serve.err" &
  pids+=($!)
  wait_serving "$work/serve.out" "$work/serve.err"
  stream_url="$(grep -m1 '^http://' "$work/serve.out")"
  wait_http "$stream_url"
  parallel_get() { # clients url
    local i
    for i in $(seq "$1"); do curl -sS -o /dev/null "$2" & done
    wait
  }
  for i in $(seq "$runs"); do
    measure stream "stream server, 1 client" "$bytes" curl -sS -o /dev/null "$stream_url"
    measure stream "nginx, 1 client" "$bytes" curl -sS -o /dev/null "$big_url"
    measure stream "stream server, 10 clients" $(( bytes * 10 )) bash -c "$(declare -f parallel_get); parallel_get 10 $stream_url"
    measure stream "nginx, 10 clients" $(( bytes * 10 )) bash -c "$(declare -f parallel_get); parallel_get 10 $big_url"
    echo "   stream run $i done"
  done
  kill "${pids[-1]}" && wait "${pids[-1]}" || true
  unset 'pids[-1]'
fi

# Resume: a default multi-connection job stopped (SIGTERM, as Ctrl-C) once half
# of the file is on disk, then run to the end; compared with a fresh run.
if wanted resume; then
  echo "== Resume at 50 %"
  for i in $(seq "$runs"); do
    target="$(kembo_default prepare "$big_url")"
    kembo "$home_default" "$big_url" > /dev/null 2>&1 &
    first=$!
    while kill -0 "$first" 2>/dev/null; do
      allocated=$(( $(stat -c '%b * %B' "$target" 2>/dev/null || echo 0) ))
      [ "$allocated" -ge $(( bytes / 2 )) ] && break
      sleep 0.02
    done
    kill -TERM "$first" 2>/dev/null || true
    wait "$first" || true
    measure resume "resume at 50 %, rest of the file" $(( bytes / 2 )) bash -c '"$@"' bash kembo "$home_default" "$big_url"
    cmp -s "$cache/big.bin" "$target" || { echo "resumed file differs" >&2; exit 1; }
    echo "   resume run $i: $(tail -1 "$rows" | cut -f4-)"
  done
fi

# The per-chunk state line on its own: the engine's classes replay a
# download's chunks without the network (bench/StateLineCost.cpp), writing
# into this run's folder, on the file system the downloads use.
if wanted stateline; then
  echo "== Cost of the per-chunk state line"
  for i in $(seq "$runs"); do
    "$build/bench/kembo-bench-state-line" --folder "$work" --size-mib "$size_mib" >> "$rows"
    echo "   state line run $i: $(tail -1 "$rows" | cut -f2-)"
  done
fi

# Stored -> sent: how long a byte the job has stored waits before the stream
# server sends it to a client that waits for it (bench/StreamLatency.cpp).
if wanted latency; then
  echo "== Stream server: from stored to sent"
  "$build/bench/kembo-bench-stream-latency" >> "$rows"
fi

# kembo-tracker under load: one process in memory, on Redis, two on one Redis,
# against nginx answering a fixed text (bench/tracker.sh).
if wanted tracker; then
  echo "== kembo-tracker under load"
  tracker_section
fi

# First byte for the local player while clients on a LAN hold connections
# open, the stream server against nginx (bench/HostileFirstByte.cpp, which
# builds its own lab of namespaces and starts nginx there).
if wanted hostile; then
  echo "== First byte for the local player under hostile LAN connections"
  bench_nginx_conf "$work/hostile" "server { listen 8090; root $work/hostile/www; }"
  "$build/bench/kembo-bench-hostile" --nginx-folder "$work/hostile" --nginx-port 8090 >> "$rows"
fi

report="$here/results.md"
[ -z "${BENCH_ONLY:-}" ] || report="$cache/results.md"
python3 "$here/report.py" "$rows" "$size_mib" "$slow_mib" "$slow_rate" > "$report"
echo "== wrote $report"
