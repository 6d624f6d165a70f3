#!/usr/bin/env bash
# Shared by the scripts: installs the Debian packages a command needs (when
# run as root), then configures and builds into build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# What each command needs, on top of the build's packages.
# qt6-serialbus-dev: the network check listens on a CAN interface (the
# socketcan and virtualcan plugins come with libqt6serialbus6).
# pugixml is the oracle the tests compare the XML reader and writer with.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-serialbus-dev libpugixml-dev libssl-dev libcli11-dev libexpected-dev)
# The update tests run a Windows stand-in for the updater, cross-compiled
# with MinGW-w64, under Wine (wine64 runs 64-bit Windows programs).
TEST_PACKAGES=(libgtest-dev libxml2-utils wine wine64 gcc-mingw-w64-x86-64)
# The benchmarks' baseline parses with pugixml, whatever the programs use.
BENCH_PACKAGES=(libbenchmark-dev libpugixml-dev)
SOURCE_CHECK_PACKAGES=(clang-format git python3)
# What the install and package checks run: the desktop entry and metainfo
# validators, the man page reader, and dpkg-shlibdeps (which needs file).
INSTALL_CHECK_PACKAGES=(desktop-file-utils appstream man-db dpkg-dev file)
# The report's browser check: a real browser that prints it to PDF, the PDF's
# text per page, and the fonts the report names.
BROWSER_CHECK_PACKAGES=(chromium poppler-utils fonts-dejavu-core)
# scripts/fuzz: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Prints the packages among its arguments that are not installed.
missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$package"
        fi
    done
}

apt_install() {
    echo "Installing: $*"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

# install_packages required|optional PACKAGE...: installs what is missing when
# this is root. Otherwise it prints the line that installs them, and stops
# for required packages; for optional ones (only some checks need them) it
# goes on and those checks are skipped.
install_packages() {
    local need="$1" missing
    shift
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        apt_install "${missing[@]}"
        return 0
    fi
    if [ "$need" = required ]; then
        echo "Missing Debian packages. Install them with:" >&2
    else
        echo "Some checks will be skipped; to run them install:" >&2
    fi
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    [ "$need" = required ] || return 0
    exit 1
}

install_missing_packages() { install_packages required "$@"; }
install_check_packages() { install_packages optional "$@"; }

# configure_and_build [CMAKE_ARGS...]; QS_WERROR=ON turns warnings into errors.
configure_and_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        -DQS_WERROR="${QS_WERROR:-OFF}" "$@"
    cmake --build "$BUILD_DIR" -j"${QS_JOBS:-$(nproc)}"
}

# configure_release [CMAKE_ARGS...]: configures a Release build in $BUILD_DIR
# that is optimised from a profile of the command-line tool composing an image: the
# tool is first built to record one (in $BUILD_DIR/profile-generate) and run
# by scripts/train-profile, then the build reads it from $BUILD_DIR/profile.
# Both builds are incremental; the profile is recorded afresh each time, and
# when it differs from the last one (the sources changed), everything is
# built again from it, since make does not see a profile change.
configure_release() {
    local generate="$BUILD_DIR/profile-generate" profile="$BUILD_DIR/profile" digest
    cmake -S "$ROOT" -B "$generate" -DCMAKE_BUILD_TYPE=Release -DQS_BUILD_TESTS=OFF \
        -DQS_PROFILE=generate -DQS_PROFILE_DIR="$profile"
    cmake --build "$generate" -j"${QS_JOBS:-$(nproc)}" --target qs20418-image
    rm -rf "$profile"
    "$ROOT/scripts/train-profile" "$generate/bin/qs20418-image"
    digest="$(cd "$profile" && LC_ALL=C ls | xargs cat | sha256sum)"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQS_PROFILE=use -DQS_PROFILE_DIR="$profile" "$@"
    if [ "$(cat "$BUILD_DIR/profile.sha256" 2>/dev/null)" != "$digest" ]; then
        cmake --build "$BUILD_DIR" --target clean
        echo "$digest" >"$BUILD_DIR/profile.sha256"
    fi
}
