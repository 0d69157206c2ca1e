#!/usr/bin/env bash
# The one entry point for a newcomer: installs what is needed, builds, stages
# the program folder (build/stage) and runs the demonstration: kembo-get
# downloading a sample video from a local origin over several connections.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${KEMBO_BUILD_DIR:-$root/build}"
# Only loopback inside: the engine's peer queries stay on this machine.
"$root/scripts/in-private-net.sh" "$root/tools/demo.sh" "$build"
