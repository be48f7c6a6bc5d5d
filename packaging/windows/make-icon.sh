#!/usr/bin/env bash
# Remakes ketrun.ico from ../ketrun.svg: the sizes Windows asks for (16 and
# 24 in lists and the title bar, 32 and 48 on the desktop, 64 and 256 for
# large views; the 256 one kept as PNG inside the icon). The icon is
# committed, so a build needs neither tool; run this after editing the SVG.
#
# Usage: packaging/windows/make-icon.sh
# Needs rsvg-convert (Debian's librsvg2-bin; RSVG_CONVERT names another copy)
# and ImageMagick's convert.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
rsvg_convert="${RSVG_CONVERT:-rsvg-convert}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pngs=()
for size in 16 24 32 48 64 256; do
  "$rsvg_convert" --width "$size" --height "$size" "$here/../ketrun.svg" --output "$work/$size.png"
  pngs+=("$work/$size.png")
done
convert "${pngs[@]}" "$here/ketrun.ico"
