#!/usr/bin/env bash
# Builds the client's own code (its libraries, windows, program and test
# programs) with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitized/ (the engine module, the demo portal and the platform layer
# as they are normally built), then
# runs the client's tests there with only loopback networking. Qt, the web
# engine, libmpv and the system libraries are not instrumented; leaks that
# begin and end inside them are listed in scripts/sanitizers/lsan.supp. A
# finding in our own code fails the run. Separate from ./test.sh: it doubles
# the build and slows the tests, which would not fit CI's time beside the rest.
#
#   scripts/test-sanitized.sh [ctest arguments...]   e.g. -R kembo_client_player_tests
#   KEMBO_SANITIZED_BUILD_DIR   build folder (default build-sanitized)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KEMBO_SANITIZED_BUILD_DIR:-$root/build-sanitized}"
started=$SECONDS
here="$root/scripts/sanitizers"
# Also for the build, which lists the tests of each GoogleTest program by
# running it; child processes (the web engine's, the staged Kembo) inherit them.
# The web engine frees one of its own objects with a sized delete of another
# size (Qt 6.4's QWebEnginePage teardown), which ASan's sized-delete check
# reports in every test with a page: that check is off.
export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/ubsan.supp"

# What is not the client's comes from the compiler cache of the normal build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEMBO_SANITIZE= \
  -DKEMBO_SANITIZE_CLIENT=address,undefined >/dev/null
# The client's programs: every executable target defined under client/.
mapfile -t targets < <(cmake --build "$build" --target help |
  sed -n 's/^\(kembo_client[a-z_]*tests\|kembo_skin_tests\|kembo_pages_tests\|Kembo\): .*/\1/p' | sort -u)
echo "sanitized: building ${#targets[@]} targets into $build"
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
built=$SECONDS

cd "$build"
status=0
"$root/scripts/in-private-net.sh" ctest --test-dir "$build/client" --output-on-failure --timeout 1800 "$@" || status=$?
echo "sanitized: build $((built - started)) s, tests $((SECONDS - built)) s, status $status"
exit "$status"
