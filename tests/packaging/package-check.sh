#!/usr/bin/env bash
# Checks a Debian package of the programs: its name and version, that
# dpkg-shlibdeps found the Qt library (and no XML library: the programs read
# and write XML themselves) and the package names
# libcrypto's (opened at run time, not linked), and that both programs,
# unpacked with dpkg -x into a scratch root, print their version from there.
#   package-check.sh VERSION DEB          checks DEB (scripts/package)
#   package-check.sh VERSION --build DIR  first packs build DIR with cpack
# Exits 77 (skipped) when the Debian tools to make or read a package are
# missing; ./scripts/test and ./scripts/package install them.
set -euo pipefail
VERSION=$1
shift

for tool in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIPPED: ${tool%%:*} is missing (Debian package ${tool#*:}); the package cannot be built or read"
        exit 77
    fi
done

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

if [ "$1" = "--build" ]; then
    cpack --config "$2/CPackConfig.cmake" -B "$SCRATCH/out" >"$SCRATCH/cpack.log" 2>&1 \
        || { cat "$SCRATCH/cpack.log"; echo "FAILED: cpack"; exit 1; }
    DEB="$(ls "$SCRATCH"/out/*.deb)"
else
    DEB=$1
fi

failed=0
fail() { echo "FAILED: $*"; failed=1; }

arch="$(dpkg --print-architecture)"
[ "$(basename "$DEB")" = "qs20418_${VERSION}_${arch}.deb" ] || fail "the package is named $(basename "$DEB")"
[ "$(dpkg-deb -f "$DEB" Package)" = qs20418 ] || fail "Package is $(dpkg-deb -f "$DEB" Package)"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "Version is $(dpkg-deb -f "$DEB" Version)"
depends="$(dpkg-deb -f "$DEB" Depends)"
for library in libqt6widgets6 libc6 libssl3; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] \
        || fail "Depends does not name $library: $depends"
done
[[ "$depends" != *libpugixml* ]] || fail "Depends names pugixml, which no program links: $depends"

ROOT="$SCRATCH/root"
dpkg -x "$DEB" "$ROOT"
for program in qs20418 qs20418-image; do
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$ROOT/usr/bin/$program" --version)" \
        || fail "$program --version exited with $?"
    [ "$answer" = "$program $VERSION" ] || fail "$program --version printed '$answer'"
done
for file in usr/share/applications/example.tavrix_strandel.qs20418.desktop \
            usr/share/metainfo/example.tavrix_strandel.qs20418.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/example.tavrix_strandel.qs20418.svg \
            usr/share/man/man1/qs20418.1.gz; do
    [ -f "$ROOT/$file" ] || fail "the package lacks /$file"
done

[ "$failed" -eq 0 ] && echo "$(basename "$DEB") (Depends: $depends) unpacks and runs."
exit "$failed"
