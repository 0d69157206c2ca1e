#!/usr/bin/env bash
# Installs what is needed, builds, fuzzes the parsers of outside input for a
# bounded time, and runs every test with only loopback networking.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/in-private-net.sh" "$root/scripts/run-fuzzers.sh"
build="${KEMBO_BUILD_DIR:-$root/build}"
cd "$build"
"$root/scripts/in-private-net.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
