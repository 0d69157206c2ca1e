#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test with only loopback networking.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${KEMBO_BUILD_DIR:-$root/build}"
cd "$build"
"$root/scripts/in-private-net.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
