#!/usr/bin/env bash
# One entry for a newcomer: ./tavro.sh demo | test | bench | build
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev clang-format libmodbus-dev pkg-config valgrind)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() { # build DIR [cmake options...]
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir"
}

check_format() { # the tree follows .clang-format
    local files
    files=$(find link kit measure trends monitor display config app sim tests bench -name '*.cpp' -o -name '*.h')
    # shellcheck disable=SC2086
    clang-format --dry-run --Werror $files || {
        echo "Formatting differs from .clang-format: run clang-format -i on the files above." >&2
        exit 1
    }
}

start_sim() { # start_sim ARGS...: starts tavro-sim, sets SIM_PID and SIM_DEVICE
    local out
    out=$(mktemp)
    ./build/tavro-sim --exit-with-parent "$@" >"$out" &
    SIM_PID=$!
    for _ in $(seq 100); do
        SIM_DEVICE=$(head -n 1 "$out" 2>/dev/null || true)
        [ -n "$SIM_DEVICE" ] && break
        sleep 0.05
    done
    rm -f "$out"
    [ -n "$SIM_DEVICE" ] || { echo "tavro-sim did not start" >&2; exit 1; }
}

cmd=${1:-help}
case "$cmd" in
demo)
    install_missing
    build build
    state_dir="${XDG_CONFIG_HOME:-$HOME/.config}/Tavro"
    mkdir -p "$state_dir"
    # The simulated instrument keeps what is written to it, as a real one keeps its settings.
    # It also plays the external indicator on the same line. Its load moves as a real grid's.
    start_sim --emulate-line --baud 9600 --moving --state "$state_dir/tavro-sim.state"
    INSTRUMENT_PID=$SIM_PID
    INSTRUMENT_DEVICE=$SIM_DEVICE
    # The instrument's second port in the information mode, on a line of its own.
    start_sim --channel-only --emulate-line --moving
    trap 'kill $INSTRUMENT_PID $SIM_PID 2>/dev/null' EXIT
    echo "Instrument simulator on $INSTRUMENT_DEVICE (logical number 1), mapped to Comm1"
    echo "Its information channel on $SIM_DEVICE, mapped to Comm2"
    ./build/tavro --port-map "1=$INSTRUMENT_DEVICE" --port-map "2=$SIM_DEVICE"
    ;;
build)
    install_missing
    build build
    ;;
test)
    install_missing
    check_format
    build build -DTAVRO_WERROR=ON
    (cd build && ctest --output-on-failure -j2)
    # The robustness tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=ON -DTAVRO_WERROR=ON >/dev/null
    cmake --build build-asan --target tst_robust tst_robust_window
    (cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j2 -R 'tst_robust')
    ;;
bench)
    install_missing
    build build
    shift
    ./build/tavro-bench "$@"
    ;;
*)
    echo "usage: $0 demo | test | bench [--soak SECONDS] | build"
    exit 2
    ;;
esac
