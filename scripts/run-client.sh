#!/usr/bin/env bash
# Runs the staged client with its servers (./run.sh calls it, inside the
# private network unless --lan): the demo portal on 127.0.0.1:8890, the
# tracker on 127.0.0.1:8880, the engine registered in a registry of the run's
# own, then Kembo from the program folder. Without a display it starts Xvfb,
# waits for the main window and its first list, saves a screenshot, plays the
# list's first video, waits until its picture moves in the player, saves a
# second screenshot and prints both paths.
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

looks=""
cleanup() {
  local pid
  [ -n "$looks" ] && rm -rf "$looks"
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

# The play link of the first record of list document $1 whose clip has
# moving pictures (FLV, MP4, WMV, RM), as the list page plays it.
first_video_link() {
  grep -o '<playlink>[^<]*</playlink>' "$1" 2>/dev/null |
    sed -e 's/<[^>]*>//g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g' |
    grep -m 1 -iE '\.(flv|mp4|wmv|rm|rmvb)\?' || true
}

# The player's place in the main window: the player panel starts at x 446,
# its players at (17,58), 376 x 280.
PlayerPlace=376x280+463+58

# True when picture $1 is not one flat colour: its grey levels spread by
# more than 4 % of the range.
picture_shown() {
  local spread
  spread="$(convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:)" || return 1
  awk -v s="$spread" 'BEGIN { exit !(s > 0.04) }'
}

# Waits up to $3 half seconds until window $1's player place shows a picture
# that changed since the last look, three times in a row (compare says 1 for
# different pictures); the looks go to folder $2.
wait_until_playing() {
  local moved=0 previous="$2/player-previous.png" now="$2/player-now.png"
  rm -f "$previous"
  for _ in $(seq "$3"); do
    sleep 0.5
    import -window "$1" -crop "$PlayerPlace" +repage "$now" 2>/dev/null || continue
    local verdict=0
    [ -f "$previous" ] && { compare -metric AE "$previous" "$now" null: >/dev/null 2>&1 || verdict=$?; }
    if [ -f "$previous" ] && [ "$verdict" -eq 1 ] && picture_shown "$now"; then
      moved=$((moved + 1))
      [ "$moved" -ge 3 ] && return 0
    else
      moved=0
    fi
    mv -f "$now" "$previous"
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

  # Play the first video of that list the way a "kembo://" link on a web
  # page does: a second start hands the link to the running client, which
  # plays it through the engine. Audio clips have no picture to show, so the
  # first record with moving pictures is taken.
  link="$(first_video_link "$stage/XML/Video.xml")"
  if [ -z "$link" ]; then
    echo "The first list has no video; see $stage/XML/Video.xml" >&2
    exit 1
  fi
  echo "== Playing $link"
  if ! timeout 30 "$stage/Kembo" "kembo://$link" >"$state/logs/second-start.log" 2>&1; then
    echo "The running client did not take the link; see $state/logs/second-start.log" >&2
    exit 1
  fi
  # Playing shows as a picture in the player's place that is not blank and
  # moves on from one look to the next (at most 60 s).
  looks="$(mktemp -d)"
  if ! wait_until_playing "$window" "$looks" 120; then
    cp -f "$looks/player-previous.png" "$state/screenshots/player-last-look.png" 2>/dev/null || true
    echo "No moving picture in the player; see $state/logs/kembo.log and $state/screenshots/player-last-look.png" >&2
    exit 1
  fi
  shot="$state/screenshots/kembo-playing-$(date +%Y%m%d-%H%M%S).png"
  import -window "$window" "$shot"
  convert "$shot" -crop "$PlayerPlace" +repage "$looks/player-shown.png"
  if ! picture_shown "$looks/player-shown.png"; then
    echo "The screenshot's player place is blank: $shot" >&2
    exit 1
  fi
  echo "== Screenshot of the main window playing: $shot"
  [ "$once" = "--once" ] && exit 0
  echo "== The client keeps running on display $DISPLAY; Ctrl-C ends it and the servers"
fi
wait "$kembo" || true
