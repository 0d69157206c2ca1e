# Sourced by bench/run.sh: the slow-origin download with peer exchange on, by
# kembo-get alone and with one, then two, other engines holding the complete
# file. Uses run.sh's measure, data_name, kembo, wait_http, wait_serving, $work, $cache,
# $stage, $rows, $slow_rate, $slow_runs.
#
# Lab: network namespaces joined by a bridge, all made here and inside run.sh's
# private namespace, so the LAN query (a broadcast to 255.255.255.255:9980)
# stays on that bridge. The bridge's namespace holds the throttled origin
# (nginx) and kembo-tracker at 10.99.0.254; k1 and k2 hold the file, k3
# downloads it. Every engine uses the same origin URL, hence the same data name.

peers_prefix="kbench$$-"
peers_sw="${peers_prefix}sw"
peers_bridge_ip=10.99.0.254
peers_origin_port=8081
peers_pids=()
peers_namespaces=()

peers_ns() { echo "$peers_prefix$1"; }
in_ns() { ip netns exec "$(peers_ns "$1")" "${@:2}"; }
tx_bytes() { ip netns exec "$(peers_ns "$1")" cat "/sys/class/net/$2/statistics/tx_bytes"; }
holders_tx_bytes() { echo $(( $(tx_bytes k1 eth0) + $(tx_bytes k2 eth0) )); }

# Labs of earlier runs killed before their clean-up (the names carry the pid).
peers_remove_abandoned() {
  local name owner
  for name in $(ip netns list | awk '/^kbench[0-9]+-/ { print $1 }'); do
    owner="${name#kbench}"; owner="${owner%%-*}"
    kill -0 "$owner" 2>/dev/null || ip netns del "$name" 2>/dev/null || true
  done
}

peers_setup() {
  peers_remove_abandoned
  ip netns add "$peers_sw"
  peers_namespaces+=("$peers_sw")
  ip -n "$peers_sw" link set lo up
  ip -n "$peers_sw" link add br0 type bridge
  ip -n "$peers_sw" link set br0 up
  ip -n "$peers_sw" addr add "$peers_bridge_ip/24" dev br0
  local i ns
  for i in 1 2 3; do
    ns="$(peers_ns k$i)"
    ip netns add "$ns"
    peers_namespaces+=("$ns")
    ip -n "$ns" link set lo up
    ip -n "$peers_sw" link add "p$i" type veth peer name eth0 netns "$ns"
    ip -n "$peers_sw" link set "p$i" master br0
    ip -n "$peers_sw" link set "p$i" up
    ip -n "$ns" addr add "10.99.0.$i/24" dev eth0
    ip -n "$ns" link set eth0 up
    # A default route out of eth0, so that the broadcast query leaves by it.
    ip -n "$ns" route add default dev eth0
    mkdir -p "$work/peers/k$i/data"
    printf '[Download]\nP2P=1\nTracker=%s:8880\nPrivateHostsAllowed=%s\n' "$peers_bridge_ip" "$peers_bridge_ip" > "$work/peers/k$i/Kembo.ini"
  done

  # The origin: the slow file, throttled as in the slow-origin runs, with its
  # per-piece list beside it (without a digest engines take nothing from
  # holders).
  mkdir -p "$work/peers/origin"
  "$here/piece_list.py" "$cache/slow.bin" > "$work/www/slow.flv.sha256pieces"
  chmod a+r "$work/www/slow.flv.sha256pieces"
  bench_nginx_conf "$work/peers/origin" \
    "server { listen $peers_bridge_ip:$peers_origin_port; root $work/www; limit_rate $slow_rate; }"
  ip netns exec "$peers_sw" /usr/sbin/nginx -e "$work/peers/origin/error.log" -p "$work/peers/origin" \
    -c "$work/peers/origin/nginx.conf" &
  peers_pids+=($!)
  ip netns exec "$peers_sw" "$stage/kembo-tracker" --bind "$peers_bridge_ip" > "$work/peers/tracker.log" 2>&1 &
  peers_pids+=($!)
  in_ns k3 bash -c "$(declare -f wait_http); wait_http $peers_url"
}

peers_teardown() {
  local pid ns
  for pid in "${peers_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  peers_pids=()
  for ns in "${peers_namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  peers_namespaces=()
}

# kembo-get --serve in namespace k$1; returns once its stream server is up.
peers_serve() {
  local home="$work/peers/k$1"
  # Started by ip itself (not through a function), so that $! is the engine.
  ip netns exec "$(peers_ns "k$1")" "$stage/kembo-get" --home "$home" --module "$stage/libkemboplus.so" \
    --serve "$peers_url" > "$home/serve.out" 2> "$home/serve.err" &
  peers_pids+=($!)
  wait_serving "$home/serve.out" "$home/serve.err"
}

# Measured runs of the downloader in k3 with the holders serving so far; the
# first is checked byte for byte. A "source" row per run gives the bytes the
# origin and the holders sent (interface counters, so headers included).
peers_runs() { # label
  local label="$1" home="$work/peers/k3" i origin_before peer_before
  local bytes; bytes="$(stat -c %s "$cache/slow.bin")"
  for i in $(seq "$slow_runs"); do
    rm -rf "$home/data" && mkdir -p "$home/data"
    origin_before="$(tx_bytes sw br0)"
    peer_before="$(holders_tx_bytes)"
    measure peers "$label" "$bytes" ip netns exec "$(peers_ns k3)" \
      "$stage/kembo-get" --home "$home" --module "$stage/libkemboplus.so" "$peers_url"
    printf 'source\t%s\t%s\t%s\n' "$label" $(( $(tx_bytes sw br0) - origin_before )) \
      $(( $(holders_tx_bytes) - peer_before )) >> "$rows"
    if [ "$i" = 1 ] && ! cmp -s "$cache/slow.bin" "$home/data/$(data_name "$peers_url")"; then
      echo "$label: downloaded file differs from the source" >&2; exit 1
    fi
    echo "   $label run $i: $(grep -v '^source' "$rows" | tail -1 | cut -f4-), from origin/peers: $(tail -1 "$rows" | cut -f3-)"
  done
}

peers_section() {
  peers_url="http://$peers_bridge_ip:$peers_origin_port/slow.flv"
  mkdir -p "$work/peers"
  peers_setup
  # The first holder fetches its copy from the origin; the second gets a copy
  # of the first one's data folder (state file included).
  in_ns k1 "$stage/kembo-get" --home "$work/peers/k1" --module "$stage/libkemboplus.so" "$peers_url" > /dev/null
  cp -a "$work/peers/k1/data/." "$work/peers/k2/data/"
  peers_runs "kembo-get, P2P on, no holder"
  peers_serve 1
  peers_runs "kembo-get, P2P on, 1 holder"
  peers_serve 2
  peers_runs "kembo-get, P2P on, 2 holders"
  peers_teardown
}
