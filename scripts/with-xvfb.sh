#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb on the first free
# display number, no TCP), ends the display afterwards and exits with the
# command's status. Tests that need real windows run through it.
# Usage: scripts/with-xvfb.sh COMMAND [ARGUMENTS...]
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: with-xvfb.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }
log="$(mktemp -t kembo-xvfb-XXXXXX.log)"
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$log")
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -f "$log"
}
trap cleanup EXIT
if ! read -r -t 30 display <&3; then
  echo "Xvfb did not start:" >&2
  cat "$log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
