#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs:
# the exact file list, both programs' versions from there, the desktop entry
# and AppStream metainfo as their validators see them, the icon sizes, and
# the man pages as man renders them.
#   install-check.sh BUILD_DIR VERSION
# Exits 77 (skipped) when a validator is missing; ./scripts/test installs them.
set -euo pipefail
BUILD_DIR=$1
VERSION=$2
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream man:man-db; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIPPED: ${tool%%:*} is missing (Debian package ${tool#*:}; ./scripts/test installs it)"
        exit 77
    fi
done

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PREFIX="$(mktemp -d)"
DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$PREFIX" "$DATA_HOME"' EXIT
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null

failed=0
fail() { echo "FAILED: $*"; failed=1; }

if ! diff -u "$HERE/installed-files.txt" <(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); then
    fail "the installed files differ from installed-files.txt (- expected, + installed)"
fi

for program in qs20418 qs20418-image; do
    [ -x "$PREFIX/bin/$program" ] || { fail "bin/$program is not executable"; continue; }
    # No display: the version must come before any window system is touched.
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$program" --version)" \
        || fail "$program --version exited with $?"
    [ "$answer" = "$program $VERSION" ] || fail "$program --version printed '$answer', not '$program $VERSION'"
done

desktop="$(ls "$PREFIX"/share/applications/*.desktop)"
metainfo="$(ls "$PREFIX"/share/metainfo/*.metainfo.xml)"
app_id="$(basename "$desktop" .desktop)"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejected $(basename "$desktop")"
# --no-net: the validator would otherwise try the homepage address.
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejected $(basename "$metainfo")"

# The entry starts an installed program and shows an installed icon; the
# metainfo names the entry.
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[ -x "$PREFIX/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ "$icon" = "$app_id" ] || fail "Icon=$icon is not the application id $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $app_id.desktop"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "the metainfo has no release $VERSION"
for png in "$PREFIX"/share/icons/hicolor/*x*/apps/"$icon".png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}"
done

for page in "$PREFIX"/share/man/man1/*.1.gz; do
    warnings="$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)" || fail "man cannot show $page"
    [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
    zcat "$page" | grep -q "$VERSION" || fail "$(basename "$page") does not name version $VERSION"
done

# The installed copy looks for the updater in its workspace (the user's data
# folder), where the user can put it, then beside itself in bin/.
workspace="$DATA_HOME/qs20418"
help_text() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$DATA_HOME" "$PREFIX/bin/qs20418" --help; }
grep -qF "was not found in \"$workspace\" (the workspace folder) or in \"$PREFIX/bin\" (the program's folder)" \
    <<<"$(help_text)" || fail "qs20418 --help does not say where it looked for the updater: $(help_text)"
mkdir -p "$workspace"
printf 'MZ' >"$workspace/TCP_20418_Update.exe"
grep -qxF "Updater: $workspace/TCP_20418_Update.exe" <<<"$(help_text)" \
    || fail "the installed copy does not find the updater placed in its workspace: $(help_text)"

[ "$failed" -eq 0 ] && echo "The install into $PREFIX is complete and valid."
exit "$failed"
