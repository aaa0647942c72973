#!/usr/bin/env bash
# Compares file sizes with the npm package jdenticon, in one run: the average bytes of
# the PNG and SVG pictures of the texts name0 ... name999 at 64 and 256 px, ours from
# quiltmark-render --text (values spread over the whole 32-bit range; PNG at the default
# compression and at --compression smallest; lossless WebP likewise), jdenticon's from toPng
# and toSvg of the same texts, and the ratios ours / jdenticon's (goal: at most 0.8; WebP to
# jdenticon's PNG: at most 0.75 and 0.6 at 64 and 256 px, 0.7 and 0.45 at the smallest).
#
# Usage: bench/size_bench.sh [BUILD_DIR]   (default: build)
# Environment: COUNT (default 1000), QUILTMARK_RENDER (default BUILD_DIR/cli/quiltmark-render).
# jdenticon is installed by npm from bench/package.json into BUILD_DIR/size-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${COUNT:-1000}
render=${QUILTMARK_RENDER:-$build/cli/quiltmark-render}
work=$build/size-bench

if [ -z "${QUILTMARK_RENDER:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target quiltmark-render > /dev/null
fi
mkdir -p "$work"
cp bench/package.json "$work/package.json"
if [ ! -f "$work/node_modules/jdenticon/package.json" ]; then
  (cd "$work" && npm install --no-audit --no-fund --loglevel=error > /dev/null)
fi

seq 0 $((count - 1)) | sed 's/^/name/' > "$work/names.txt"

cat > "$work/sizes.js" <<'JS'
// Prints the average bytes of jdenticon's PNG and SVG of every text of the file.
const fs = require("fs");
const jdenticon = require("jdenticon");
const [namesFile, size] = process.argv.slice(2);
const names = fs.readFileSync(namesFile, "utf8").split("\n").filter((n) => n !== "");
let png = 0, svg = 0;
for (const name of names) {
  png += jdenticon.toPng(name, Number(size)).length;
  svg += Buffer.byteLength(jdenticon.toSvg(name, Number(size)));
}
console.log(png / names.length, svg / names.length);
JS

# Average bytes of our files of one format and size (more options after those two).
ours() {
  local folder="$work/quiltmark-$2"
  rm -rf "$folder" && mkdir -p "$folder"
  "$render" -s "$2" "${@:3}" --text - -o "$folder/{text}.$1" --quiet < "$work/names.txt"
  find "$folder" -name "*.$1" -printf '%s\n' | awk -v n="$count" '{ s += $1; c++ }
    END { if (c != n) { print "wrote " c " of " n > "/dev/stderr"; exit 1 } printf "%.1f", s / c }'
}

printf "Average bytes over name0 ... name%d, and ours / jdenticon's (goal: at most 0.8)\n" \
  $((count - 1))
printf "%5s  %10s  %10s  %6s  %10s  %6s  %10s  %6s  %10s  %6s  %10s  %10s  %6s\n" size \
  "our PNG" "jdenticon" ratio "smallest" ratio "our WebP" ratio "smallest" ratio \
  "our SVG" "jdenticon" ratio
for size in 64 256; do
  png=$(ours png "$size")
  small=$(ours png "$size" --compression smallest)
  webp=$(ours webp "$size")
  webpsmall=$(ours webp "$size" --compression smallest)
  svg=$(ours svg "$size")
  read -r jpng jsvg < <(cd "$work" && node sizes.js names.txt "$size")
  awk -v s="$size" -v p="$png" -v m="$small" -v w="$webp" -v ws="$webpsmall" -v jp="$jpng" \
    -v v="$svg" -v jv="$jsvg" 'BEGIN {
    printf "%5d  %10.1f  %10.1f  %6.3f  %10.1f  %6.3f  %10.1f  %6.3f  %10.1f  %6.3f  %10.1f  %10.1f  %6.3f\n",
      s, p, jp, p / jp, m, m / jp, w, w / jp, ws, ws / jp, v, jv, v / jv }'
done
