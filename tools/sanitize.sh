#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, each in its own build folder.
#   bash tools/sanitize.sh asan    every test under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan)
#   bash tools/sanitize.sh tsan    the engine, view and decoder tests under ThreadSanitizer (build-tsan)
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

configure() { # folder sanitizers
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    locked cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNX_SANITIZE="$2" \
        -DNX_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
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

tsan() {
    configure build-tsan thread
    # The engine (acquisition), the view and the decoders: the code the worker
    # threads run. The widget tests are left out (Qt itself is not built for
    # ThreadSanitizer).
    local targets
    mapfile -t targets < <(ninja -C build-tsan -t targets all | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p' |
        grep -E '^(nx_acquisition_tests|nxview_(core|frame|document)_test|.*decod.*test.*|packet_table_tests)$' | sort -u)
    locked cmake --build build-tsan -j2 --target "${targets[@]}"
    local labels
    labels=$(IFS='|'; echo "${targets[*]}")
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        locked ctest --test-dir build-tsan -L "^(${labels})\$" --no-tests=error --output-on-failure -j2 --timeout 900
}

case "$mode" in
asan) asan ;;
tsan) tsan ;;
all) asan; tsan ;;
*) echo "usage: bash tools/sanitize.sh [asan|tsan]" >&2; exit 2 ;;
esac
