#!/usr/bin/env bash
# Renders the PNG sizes a desktop menu needs from qs20418.svg; run it after
# changing the logo and commit the results (needs rsvg-convert, Debian
# package librsvg2-bin). The build only installs them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" qs20418.svg -o "qs20418-$size.png"
done
