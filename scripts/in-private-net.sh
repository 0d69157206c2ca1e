#!/usr/bin/env bash
# Runs a command inside a fresh network namespace that has only loopback, so
# nothing a test does can reach beyond this machine.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' bash "$@"
fi
exec unshare --map-root-user --net -- bash -c 'ip link set lo up && exec "$@"' bash "$@"
