#!/usr/bin/env bash
# Runs the staged client with its servers (./run.sh calls it, inside the
# private network unless --lan): the demo portal on 127.0.0.1:8890, the
# tracker on 127.0.0.1:8880, the engine registered in a registry of the run's
# own, then Kembo from the program folder. Without a display it starts Xvfb,
# waits for the main window, saves a screenshot and prints its path.
# State (portal database and media, registry, logs, screenshots) lives under
# $KEMBO_RUN_STATE, else $XDG_STATE_HOME/kembo-run, else ~/.local/state/kembo-run.
# Usage: scripts/run-client.sh BUILD_DIR [--once]
set -euo pipefail
build="$(cd "${1:?usage: run-client.sh BUILD_DIR [--once]}" && pwd)"
once="${2:-}"
stage="$build/stage"
state="${KEMBO_RUN_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/kembo-run}"
mkdir -p "$state/logs" "$state/screenshots"
pids=()

cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries="$1"
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

echo "== Demo portal on http://127.0.0.1:8890/ (data in $state/portal; the first start makes sample videos)"
"$stage/kembo-portal" --bind 127.0.0.1 --port 8890 --data "$state/portal" >"$state/logs/portal.log" 2>&1 &
pids+=($!)
echo "== Tracker on 127.0.0.1:8880"
"$stage/kembo-tracker" --bind 127.0.0.1 --port 8880 >"$state/logs/tracker.log" 2>&1 &
pids+=($!)
if ! wait_for 1200 curl -sf -o /dev/null http://127.0.0.1:8890/ad/banner.asp; then
  echo "The portal did not come up; see $state/logs/portal.log" >&2
  exit 1
fi

export KEMBO_REGISTRY="$state/registry"
"$stage/kembo-regsvr" "$stage/libkemboplus.so"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "== No display here: the client runs under Xvfb"
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$state/logs/xvfb.log")
  pids+=($!)
  read -r -t 30 display <&3 || { echo "Xvfb did not start; see $state/logs/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$display"
  headless=1
  # A tray host, so the tray icon and its menu work on this display too.
  if command -v trayer >/dev/null 2>&1; then
    trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 \
      --transparent false --tint 0x1E2A33 >"$state/logs/trayer.log" 2>&1 &
    pids+=($!)
  fi
else
  headless=0
fi

echo "== Kembo from $stage"
"$stage/Kembo" >"$state/logs/kembo.log" 2>&1 &
kembo=$!
pids+=("$kembo")

if [ "$headless" -eq 1 ]; then
  if ! wait_for 600 xdotool search --onlyvisible --name '^KEMBO'; then
    echo "The main window did not come up; see $state/logs/kembo.log" >&2
    exit 1
  fi
  window="$(xdotool search --onlyvisible --name '^KEMBO' | head -n 1)"
  # The first list: the portal answers its request, the list view finishes
  # its page, then the thumbnails arrive; the picture is taken once two
  # grabs half a second apart are the same (at most 20 s more).
  if ! wait_for 600 grep -q 'GET /video/type.asp' "$state/logs/portal.log"; then
    echo "The client asked for no list; see $state/logs/kembo.log" >&2
    exit 1
  fi
  if ! wait_for 600 grep -q '^list view shows .*/XML/' "$state/logs/kembo.log"; then
    echo "The list view did not finish its page; see $state/logs/kembo.log" >&2
    exit 1
  fi
  picture() { import -window "$window" png:- 2>/dev/null | md5sum; }
  last="$(picture)"
  for _ in $(seq 40); do
    sleep 0.5
    now="$(picture)"
    [ "$now" = "$last" ] && break
    last="$now"
  done
  shot="$state/screenshots/kembo-main-$(date +%Y%m%d-%H%M%S).png"
  import -window "$window" "$shot"
  echo "== Screenshot of the main window: $shot"
  [ "$once" = "--once" ] && exit 0
  echo "== The client keeps running on display $DISPLAY; Ctrl-C ends it and the servers"
fi
wait "$kembo" || true
