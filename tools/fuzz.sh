#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/fuzz_*.cpp) with clang and libFuzzer under
# AddressSanitizer + UndefinedBehaviorSanitizer in build-fuzz/, and runs each
# for the given time.
#   bash tools/fuzz.sh [SECONDS] [TARGET ...]     default: 120 s, every target
# Each target starts from its seed corpus fuzz/corpus/<target>/ and from what
# earlier runs found (build-fuzz/work/<target>/, not committed). A crash, a
# hang (over 10 s for one input) or an allocation over 1 GiB stops the target
# and leaves its input in build-fuzz/findings/<target>/; the script then
# goes on with the next target and fails at the end. To keep a finding as a
# regression case once it is fixed, copy it to fuzz/regressions/<target>/:
# the ordinary test run replays that folder (test fuzz_<target>_replay).
# Set NX_LOCK to a lock file to run the builds and the fuzzing under flock.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
shift || true
build_dir=${NX_FUZZ_BUILD_DIR:-build-fuzz}

locked() {
    if [ -n "${NX_LOCK:-}" ]; then flock "$NX_LOCK" "$@"; else "$@"; fi
}

packages=(clang libclang-rt-14-dev cmake ninja-build qt6-base-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${missing[@]}"
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ locked cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNX_BUILD_FUZZ=ON -DNX_BUILD_TESTS=OFF -DNX_BUILD_BENCH=OFF -DNX_BUILD_GUI=OFF "${launcher[@]}" >/dev/null
locked cmake --build "$build_dir" -j2 --target "${targets[@]}"

failed=()
for t in "${targets[@]}"; do
    work="$build_dir/work/$t"
    findings="$build_dir/findings/$t"
    mkdir -p "$work" "$findings"
    echo "== $t: ${seconds} s"
    if ! UBSAN_OPTIONS=print_stacktrace=1 locked "$build_dir/bin/$t" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$work" "fuzz/corpus/$t" 2>"$build_dir/$t.log"; then
        failed+=("$t")
        echo "   FOUND something: see $build_dir/$t.log and $findings/"
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE" "$build_dir/$t.log" | sed 's/^/   /' || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Targets with findings: ${failed[*]}"
    exit 1
fi
echo "No findings."
