#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, each in its own build folder.
#   bash tools/sanitize.sh asan    every test under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   bash tools/sanitize.sh tsan    the test programs marked THREADED under ThreadSanitizer (build-tsan)
#   bash tools/sanitize.sh tsan-canary  shows the tsan run fails on a deliberate race (build-tsan-canary)
#   bash tools/sanitize.sh         both
# Any sanitizer report fails the test that caused it. Each build takes a while
# (the whole project for asan). Set NX_LOCK to a lock file to run the builds
# and the test runs under flock.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-all}

locked() {
    if [ -n "${NX_LOCK:-}" ]; then flock "$NX_LOCK" "$@"; else "$@"; fi
}

configure() { # folder sanitizers [extra cmake options...]
    local dir=$1 sanitizers=$2; shift 2
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    locked cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNX_SANITIZE="$sanitizers" \
        -DNX_BUILD_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
}

asan() {
    configure build-asan address,undefined
    locked cmake --build build-asan -j2
    # The USB tests preload umockdev's library ahead of the sanitizer runtime.
    LSAN_OPTIONS=suppressions="$PWD/tools/lsan-suppressions.txt" \
    ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        locked ctest --test-dir build-asan --no-tests=error --output-on-failure -j2 --timeout 900
}

# The ThreadSanitizer run takes exactly the test programs marked THREADED in
# tests/**/CMakeLists.txt: those whose tests run worker threads of our own code
# (the capture engine, the view's preparer, the decoders, the packet table).
# They carry the ctest label "threads" and the target nx_threaded_tests builds
# them. Widget and dialog test programs are never marked (Qt's GUI libraries are
# not built for the sanitizer, and CMake refuses a THREADED program that links
# Qt Test), so a new test program is in this run only when its CMakeLists says so.
tsan_build() { # folder target [extra cmake options...]
    local dir=$1 target=$2; shift 2
    configure "$dir" thread "$@"
    locked cmake --build "$dir" -j2 --target "$target"
}

tsan_test() { # folder [ctest options...]
    local dir=$1; shift
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        locked ctest --test-dir "$dir" -L '^threads$' --no-tests=error --output-on-failure -j2 --timeout 900 "$@"
}

tsan() {
    tsan_build build-tsan nx_threaded_tests -DNX_TSAN_CANARY=OFF
    tsan_test build-tsan
}

# Shows that the run still fails on a race in our code: builds a deliberately
# racy threaded program (tests/tsan_canary, never in an ordinary build), runs it
# the way the tsan run does, and succeeds only when ThreadSanitizer fails it.
tsan_canary() {
    tsan_build build-tsan-canary tsan_canary_tests -DNX_TSAN_CANARY=ON
    if tsan_test build-tsan-canary -R '^TsanCanary\.'; then
        echo "tsan-canary: the racy program passed: ThreadSanitizer did not catch the race" >&2
        return 1
    fi
    echo "tsan-canary: the run failed on the deliberate race, as it must"
}

case "$mode" in
asan) asan ;;
tsan) tsan ;;
tsan-canary) tsan_canary ;;
all) asan; tsan ;;
*) echo "usage: bash tools/sanitize.sh [asan|tsan|tsan-canary]" >&2; exit 2 ;;
esac
