#!/usr/bin/env bash
# Builds all of our code (the platform layer, the engine and its module, the
# tools, the tracker, the demo portal, the client and every test program) with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitized/, then
# runs the tests there with only loopback networking. Qt, the web engine,
# libmpv, POCO and the other system libraries are not instrumented; what is
# found inside them is listed, each with its reason, in scripts/sanitizers/.
# A finding in our own code fails the run. Separate from ./test.sh: it doubles
# the build and slows the tests, which would not fit CI's time beside the rest.
# Run it before resolving an issue that touches threads, shutdown or memory
# ownership.
#
#   scripts/test-sanitized.sh [ctest arguments...]   e.g. -R kembo_client_player_tests
#   KEMBO_SANITIZED_BUILD_DIR     build folder (default build-sanitized)
#   KEMBO_SANITIZED_TARGETS       targets to build (default all), e.g. to build
#                                 only the programs of the tests selected
#   KEMBO_SANITIZED_TESTS_IN      source folders whose tests run (default all),
#                                 e.g. "platform shared engine tools updater
#                                 services/tracker services/portal tests"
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

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEMBO_SANITIZE=address,undefined >/dev/null
read -r -a targets <<<"${KEMBO_SANITIZED_TARGETS:-all}"
echo "sanitized: building ${targets[*]} into $build"
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
built=$SECONDS

# Mesa's GL driver (software, under Xvfb) draws the frames of windows that
# hold web views on a real X display (Qt's backing store composes them through
# OpenGL); on such a frame it keeps two blocks of 56 bytes that point at each
# other, reachable only from its own globals. Closing the display at exit
# unloads the driver before the leak check, so LeakSanitizer no longer sees
# those globals, reports the pair, and cannot name the unloaded library (no
# suppression can match it). Loaded from the start, the driver is never
# unloaded and its globals are scanned like any other library's. Only for the
# tests (the compilers need not load it); ASan's check that it comes first
# among the libraries would refuse the preload.
gl_driver="/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so"
if [ -f "$gl_driver" ]; then
  export LD_PRELOAD="$gl_driver${LD_PRELOAD:+ $LD_PRELOAD}"
  ASAN_OPTIONS+=":verify_asan_link_order=0"
fi

# Without a session bus address libdbus (under libmpv's SDL audio output and
# Qt's tray icon) forks to start a bus. The child of an instrumented process
# can block for ever on an allocator lock another thread held at the fork
# (this libasan does not guard fork), which hung the player tests. No bus is
# started there anyway (dbus-launch is not installed): an address where no
# bus can be gives that answer without the fork.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$build/no-session-bus}"

# The tests' waits are bounds for a normal build on a loaded machine; here
# the same work runs several times slower: the browse window tests' first
# list page of a window finished 13-47 s after the window opened (loads of
# 9-13 on 2 cores), every one of them, against a bound of 20 s. So every
# bound is scaled, and QtTest's limit of a test function with them.
export KEMBO_TEST_WAIT_SCALE="${KEMBO_TEST_WAIT_SCALE:-3}"
export QTEST_FUNCTION_TIMEOUT=$((300000 * KEMBO_TEST_WAIT_SCALE))

cd "$build"
status=0
read -r -a folders <<<"${KEMBO_SANITIZED_TESTS_IN:-.}"
for folder in "${folders[@]}"; do
  "$root/scripts/in-private-net.sh" ctest --test-dir "$build/$folder" --output-on-failure --timeout 1800 "$@" || status=$?
done
echo "sanitized: build $((built - started)) s, tests $((SECONDS - built)) s, status $status"
exit "$status"
