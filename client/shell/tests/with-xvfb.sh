#!/usr/bin/env bash
# Runs a test program on a display of its own: a fresh Xvfb (free display
# number chosen by Xvfb itself) and, with --tray, a tray host (trayer) that
# the program's tray icon docks into. Everything it starts ends with it.
# Usage: with-xvfb.sh [--tray] PROGRAM [ARGUMENTS...]
set -euo pipefail
tray=0
if [ "${1:-}" = "--tray" ]; then
  tray=1
  shift
fi
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 30 display <&3 || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
if [ "$tray" -eq 1 ]; then
  # A small tray host at the bottom right; the test restarts it with the same options.
  export KEMBO_TRAYER_OPTIONS="--edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 28 --transparent false --tint 0x1E2A33"
  trayer $KEMBO_TRAYER_OPTIONS >/dev/null 2>&1 &
  pids+=($!)
  export KEMBO_TRAY_HOST_PID=$!
  # trayer's window first; the test waits (bounded) for the tray itself.
  for _ in $(seq 100); do
    # bounded: a search can hang when a window goes away while it looks
    if timeout 5 xdotool search --class trayer >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
fi
"$@"
