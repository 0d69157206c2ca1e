# Sourced by bench/run.sh: kembo-tracker under load from wrk (bench/tracker-load.lua,
# a mix of "?" and "+" from simulated engines behind a trusted proxy), on
# 127.0.0.1 only. Uses run.sh's $stage, $work, $rows, $here and pids.
#
# Configurations: one process in memory, one process on Redis, two processes
# on one Redis sharing one port (--reuse-port); as the anchor, nginx (one
# worker, like one tracker process) answering every request with a fixed text.
# For each: wrk with the connection closed after each request (64 at once),
# with 1,000 kept-alive connections, and both again beside 1,000 idle
# connections (bench/tracker_clients.py idle). Then the peak memory of a fresh
# configuration holding 100,000 entries (bench/tracker_clients.py fill).
#
# Rows: tracker CONFIG MODE requests/s p50-ms p99-ms requests errors
#       trackermem CONFIG entries tracker-KiB redis-KiB tracker-KiB-empty

tracker_seconds="${BENCH_TRACKER_SECONDS:-5}"
tracker_entries=100000
tracker_pids=()

tracker_free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

tracker_wait_port() { # port
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2; exit 1
}

tracker_stop() {
  local pid
  for pid in "${tracker_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  tracker_pids=()
}

# A fresh configuration on port $tracker_port: memory, redis, redis2 or nginx.
tracker_start() { # configuration
  local count=1 store=() i
  case "$1" in
    redis) store=(--store "redis://127.0.0.1:$tracker_redis_port") ;;
    redis2) store=(--store "redis://127.0.0.1:$tracker_redis_port"); count=2 ;;
    nginx)
      /usr/sbin/nginx -e "$work/tracker-nginx/error.log" -p "$work/tracker-nginx" -c "$work/tracker-nginx/nginx.conf" &
      tracker_pids+=($!)
      tracker_wait_port "$tracker_port"
      return ;;
  esac
  redis-cli -p "$tracker_redis_port" flushall > /dev/null
  for i in $(seq "$count"); do
    "$stage/kembo-tracker" --port "$tracker_port" --reuse-port --log-level warning --trusted-proxy 127.0.0.1 \
      "${store[@]}" 2>> "$work/tracker-$1.log" &
    tracker_pids+=($!)
  done
  tracker_wait_port "$tracker_port"
}

tracker_load() { # configuration mode(close|keep-alive) label-suffix
  local close=0 connections=1000 line
  [ "$2" = close ] && { close=1; connections=64; }
  line="$(TRACKER_CLOSE=$close wrk -t2 -c"$connections" -d"${tracker_seconds}s" --timeout 5s \
    -s "$here/tracker-load.lua" "http://127.0.0.1:$tracker_port/" | tail -1)"
  printf 'tracker\t%s\t%s\t%s\n' "$1" "$2$3" "$line" >> "$rows"
  echo "   $1, $2$3: $line"
}

tracker_kib() { # pid...: resident set now, summed
  local pid total=0
  for pid in "$@"; do total=$(( total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status") )); done
  echo "$total"
}

tracker_redis_kib() { redis-cli -p "$tracker_redis_port" info memory | awk -F: '/^used_memory:/ { print int($2 / 1024) }'; }

tracker_memory() { # configuration
  tracker_start "$1"
  local empty redis_before
  empty="$(tracker_kib "${tracker_pids[@]}")"
  redis_before="$(tracker_redis_kib)"
  python3 "$here/tracker_clients.py" fill "$tracker_port" "$tracker_entries" > /dev/null
  local redis_kib=0
  [ "$1" = memory ] || redis_kib=$(( $(tracker_redis_kib) - redis_before ))
  printf 'trackermem\t%s\t%s\t%s\t%s\t%s\n' "$1" "$tracker_entries" "$(tracker_kib "${tracker_pids[@]}")" "$redis_kib" "$empty" >> "$rows"
  echo "   $1 with $tracker_entries entries: $(tail -1 "$rows" | cut -f4-)"
  tracker_stop
}

tracker_section() {
  for tool in wrk redis-server redis-cli; do command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 2; }; done
  ulimit -n "$(ulimit -Hn)"
  # Loopback only, in run.sh's own namespace: room for the closed connections.
  sysctl -qw net.ipv4.ip_local_port_range="1024 65000" net.ipv4.tcp_tw_reuse=1 2>/dev/null || true
  tracker_port="$(tracker_free_port)"
  tracker_redis_port="$(tracker_free_port)"
  mkdir -p "$work/tracker-redis" "$work/tracker-nginx/tmp"
  redis-server --bind 127.0.0.1 --port "$tracker_redis_port" --dir "$work/tracker-redis" --save "" --appendonly no \
    > "$work/tracker-redis/log" &
  pids+=($!)
  tracker_wait_port "$tracker_redis_port"
  cat > "$work/tracker-nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/tracker-nginx/nginx.pid;
error_log $work/tracker-nginx/error.log;
events { worker_connections 4096; }
http {
  client_body_temp_path $work/tracker-nginx/tmp;
  access_log off;
  server { listen 127.0.0.1:$tracker_port; location / { default_type text/plain; return 200 "1\n10.1.0.1:8000\n"; } }
}
CONF
  local configuration mode idle
  for configuration in memory redis redis2 nginx; do
    tracker_start "$configuration"
    for mode in close keep-alive; do tracker_load "$configuration" "$mode" ""; done
    python3 "$here/tracker_clients.py" idle "$tracker_port" 1000 > "$work/tracker-idle.out" &
    idle=$!
    for _ in $(seq 100); do grep -q ready "$work/tracker-idle.out" && break; sleep 0.1; done
    grep -q ready "$work/tracker-idle.out" || { echo "the idle connections did not open" >&2; exit 1; }
    for mode in close keep-alive; do tracker_load "$configuration" "$mode" ", 1,000 idle beside"; done
    kill "$idle"; wait "$idle" 2>/dev/null || true
    tracker_stop
  done
  for configuration in memory redis redis2; do tracker_memory "$configuration"; done
}
