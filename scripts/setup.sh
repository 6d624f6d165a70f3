#!/usr/bin/env bash
# Shared by the scripts: installs the Debian packages a command needs (when
# run as root), then configures and builds into build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# What each command needs, on top of what the one before it needs.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libpugixml-dev)
TEST_PACKAGES=(libgtest-dev)
BENCH_PACKAGES=(libbenchmark-dev)
CHECK_PACKAGES=(clang-format git)
# scripts/fuzz: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# install_missing_packages PACKAGE...
install_missing_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

# configure_and_build [CMAKE_ARGS...]; QS_WERROR=ON turns warnings into errors.
configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DQS_WERROR="${QS_WERROR:-OFF}" "$@"
    cmake --build "$BUILD_DIR" -j2
}
