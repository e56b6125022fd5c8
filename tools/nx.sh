#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12.
#   bash tools/nx.sh run    installs what is missing, builds, starts NX on the simulated instrument
#   bash tools/nx.sh test   installs what is missing, builds, runs every test with ctest
#   bash tools/nx.sh build  installs what is missing and builds
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
build_dir=${NX_BUILD_DIR:-build}

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev fonts-wqy-microhei
          libbenchmark-dev libusb-1.0-0-dev fonts-liberation poppler-utils umockdev libumockdev-dev
          desktop-file-utils appstream dpkg-dev file libzstd-dev cmark-gfm
          shared-mime-info libglib2.0-bin libxml2-utils lintian help2man
          libzip-dev pybind11-dev python3-dev python3-numpy)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build() {
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build_dir" -j2
}

install_missing
build

case "$mode" in
build) ;;
test)
    ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300
    ;;
run)
    if [ -x "$build_dir/bin/NX" ]; then
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            echo "No display is available: NX needs an X11 or Wayland session." >&2
            echo "Run it under a virtual display with:  xvfb-run -a $build_dir/bin/NX --demo" >&2
            echo "or use the command-line tool:         $build_dir/bin/nxcli --help" >&2
            exit 1
        fi
        exec "$build_dir/bin/NX" --demo
    elif [ -x "$build_dir/bin/nxcli" ]; then
        exec "$build_dir/bin/nxcli" --demo scan
    else
        echo "Built. The application is not there yet; see $build_dir/bin for what is."
    fi
    ;;
*)
    echo "usage: bash tools/nx.sh run|test|build" >&2
    exit 2
    ;;
esac
