#!/usr/bin/env bash
# Makes docs/gallery.png, the row of pictures at the top of README.md, with the command
# itself: one 64-pixel picture for each text below, side by side on a white strip; and
# the window's icon, ui/quiltmark.svg, the picture of the text "quiltmark".
# Usage: scripts/gallery.sh [path of quiltmark-render]   (default: build/cli/quiltmark-render)
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build/cli/quiltmark-render}
texts=(alice bob carol dave erin frank grace heidi)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "${texts[@]}" | "$render" --quiet -s 64 --text - -o "$work/{text}.png"
files=()
for t in "${texts[@]}"; do files+=("$work/$t.png"); done
# 8 pixels of white around and between the pictures; the result is a palette PNG.
convert "${files[@]}" -bordercolor white -border 4 +append -bordercolor white -border 4 \
  -strip -define png:compression-level=9 PNG8:docs/gallery.png
"$render" --quiet -s 48 --text quiltmark -o ui/quiltmark.svg
echo "docs/gallery.png: ${texts[*]}; ui/quiltmark.svg"
