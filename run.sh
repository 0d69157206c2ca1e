#!/usr/bin/env bash
# The one entry point for a newcomer: installs what is needed, builds, stages
# the program folder (build/stage) and opens the client Kembo against the demo
# portal and tracker on this machine. Everything stays inside a private
# network namespace that has only loopback (the engine broadcasts its peer
# queries), unless --lan asks for the real network. Without a display the
# client runs under Xvfb and a screenshot of its main window is saved.
#
# Usage: ./run.sh [--lan] [--once]
#   --lan   use this machine's real network (peer queries reach the LAN)
#   --once  without a display: end after the screenshot
# Ctrl-C ends everything it started. The engine alone: tools/engine-demo.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
lan=0
pass=()
for argument in "$@"; do
  case "$argument" in
    --lan) lan=1 ;;
    --once) pass+=(--once) ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument $argument (see --help)" >&2; exit 64 ;;
  esac
done
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${KEMBO_BUILD_DIR:-$root/build}"
if [ "$lan" -eq 1 ]; then
  exec "$root/scripts/run-client.sh" "$build" "${pass[@]}"
fi
exec "$root/scripts/in-private-net.sh" "$root/scripts/run-client.sh" "$build" "${pass[@]}"
