#!/usr/bin/env bash
# The engine on its own: installs, builds, and lets kembo-get download a
# sample video from a local origin over several connections, with progress
# (tools/demo.sh), inside a network namespace that has only loopback.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${KEMBO_BUILD_DIR:-$root/build}"
exec "$root/scripts/in-private-net.sh" "$root/tools/demo.sh" "$build"
