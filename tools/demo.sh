#!/usr/bin/env bash
# The demonstration that ./run.sh gives: a local origin on 127.0.0.1 serves a
# generated sample video, and kembo-get downloads it through the engine over
# several connections, with progress. Run it inside a network namespace with
# only loopback (./run.sh does), so nothing reaches beyond this machine.
# Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)"
stage="$build/stage"
demo="$build/demo"
origin="$(mktemp -d /tmp/kembo-origin-XXXXXX)"
nginx_pid=""

cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$origin"
}
trap cleanup EXIT

mkdir -p "$demo"
sample="$demo/sample.mp4"
if [ ! -s "$sample" ]; then
  echo "== Making a 20-second sample video"
  if ! ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 \
        -f lavfi -i sine=frequency=440:duration=20 \
        -c:v libx264 -preset ultrafast -b:v 6M -c:a aac -shortest -movflags +faststart "$sample"; then
    echo "ffmpeg failed; serving 16 MiB of random bytes instead"
    head -c 16777216 /dev/urandom > "$sample"
  fi
fi

# nginx answers byte ranges; each connection is held to 1 MiB/s so that the
# progress can be watched and the parallel connections show in its log.
mkdir -p "$origin/www"
cp "$sample" "$origin/www/sample.mp4"
chmod -R a+rX "$origin"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
source "$(dirname "$0")/../scripts/nginx-conf.sh"
nginx_conf "$origin" "types { video/mp4 mp4; }
  log_format ranges '\$remote_addr \"\$request\" \$status \$body_bytes_sent range=\"\$http_range\"';
  access_log $origin/access.log ranges;
  server {
    listen 127.0.0.1:$port;
    root $origin/www;
    limit_rate 1m;
  }"
/usr/sbin/nginx -e "$origin/error.log" -p "$origin" -c "$origin/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -sf -o /dev/null -I "http://127.0.0.1:$port/sample.mp4" && break
  sleep 0.1
done
url="http://127.0.0.1:$port/sample.mp4"
echo "== Origin: $url ($(stat -c %s "$sample") bytes)"

# The engine keeps its settings and data beside its module: the demo folder
# gets a link to the module, registered in the demo's own registry.
export KEMBO_REGISTRY="$demo/registry"
"$stage/kembo-regsvr" "$stage/libkemboplus.so"
"$stage/kembo-get" --home "$demo" --clear-all
echo "== kembo-get --home $demo $url"
status=0
"$stage/kembo-get" --home "$demo" "$url" || status=$?

requests="$(grep -c '"GET ' "$origin/access.log" || true)"
ranged="$(grep '"GET ' "$origin/access.log" | grep -c 'range="bytes=' || true)"
echo "== The origin answered $requests GET requests, $ranged of them for byte ranges; the first ones:"
grep '"GET ' "$origin/access.log" | head -n 6
if [ "$status" -eq 0 ]; then
  path="$("$stage/kembo-get" --home "$demo" --info "$url" | head -n 1)"
  echo "== Downloaded to: $path"
  cmp "$sample" "$path" && echo "== Identical to the origin's file."
fi
exit "$status"
