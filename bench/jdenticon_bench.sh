#!/usr/bin/env bash
# Compares the speed of quiltmark-render with the npm package jdenticon, in one run:
# each renders the same 2,000 values as 256 x 256 PNG files, one file per picture.
#   quiltmark-render reads the values from standard input (-o DIR/{value}.png) and
#   uses every core; jdenticon runs toPng(value, 256) and a file write per picture in
#   Node.js. Both are timed as whole commands, start-up included.
# Prints both rates (pictures per second) and their ratio; the goal is at least 3.
# The folders start empty, so every file is new, as jdenticon's are; quiltmark-render
# still flushes each file to the disk before it takes its name. A second run of
# quiltmark-render over its own files shows the price of replacing them.
#
# Usage: bench/jdenticon_bench.sh [BUILD_DIR]   (default: build)
# Environment: COUNT (default 2000), QUILTMARK_RENDER (default BUILD_DIR/cli/quiltmark-render).
# Node.js and npm are installed with apt-get when missing; jdenticon is installed with
# npm into BUILD_DIR/jdenticon-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${COUNT:-2000}
size=256
render=${QUILTMARK_RENDER:-$build/cli/quiltmark-render}
work=$build/jdenticon-bench

if [ -z "${QUILTMARK_RENDER:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target quiltmark-render > /dev/null
fi

if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
mkdir -p "$work"
if [ ! -f "$work/node_modules/jdenticon/package.json" ]; then
  (cd "$work" && npm install --no-save --no-audit --no-fund --loglevel=error jdenticon > /dev/null)
fi

# The same values for both: spread over the whole 32-bit range, negative ones included.
# awk computes in double precision, so the generator's products must stay below 2^53
# to keep every bit, the low ones that pick the figures included.
awk -v n="$count" 'BEGIN { x = 12345; for (i = 0; i < n; i++) {
  x = (x * 69069 + 1) % 4294967296; print (x >= 2147483648 ? x - 4294967296 : x) } }' \
  > "$work/values.txt"

cat > "$work/render.js" <<'JS'
// Renders every value of the file as a PNG of the given size, one file per picture.
const fs = require("fs");
const jdenticon = require("jdenticon");
const [valuesFile, size, outDir] = process.argv.slice(2);
for (const value of fs.readFileSync(valuesFile, "utf8").split("\n")) {
  if (value !== "")
    fs.writeFileSync(`${outDir}/${value}.png`, jdenticon.toPng(value, Number(size)));
}
JS

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.6f", b - a }'; }
fresh() { rm -rf "$1" && mkdir -p "$1"; }
count_pngs() { find "$1" -name '*.png' | wc -l; }

fresh "$work/quiltmark"
start=$(now)
"$render" -s "$size" -o "$work/quiltmark/{value}.png" --quiet < "$work/values.txt"
quiltmark_seconds=$(seconds_since "$start")

start=$(now)
"$render" -s "$size" -o "$work/quiltmark/{value}.png" --quiet < "$work/values.txt"
replacing_seconds=$(seconds_since "$start")

fresh "$work/jdenticon"
start=$(now)
(cd "$work" && node render.js values.txt "$size" jdenticon)
jdenticon_seconds=$(seconds_since "$start")

for tool in quiltmark jdenticon; do
  written=$(count_pngs "$work/$tool")
  if [ "$written" -ne "$count" ]; then
    echo "$tool wrote $written of $count pictures" >&2
    exit 1
  fi
done

jdenticon_version=$(cd "$work" && node -p "JSON.parse(require('fs').readFileSync('node_modules/jdenticon/package.json')).version")
awk -v n="$count" -v q="$quiltmark_seconds" -v r="$replacing_seconds" -v j="$jdenticon_seconds" \
    -v v="$jdenticon_version" -v cores="$(nproc)" -v size="$size" 'BEGIN {
  printf "%d pictures of %d x %d as PNG files, %d cores\n", n, size, size, cores
  printf "quiltmark-render:  %7.3f s  %8.1f pictures/s\n", q, n / q
  printf "jdenticon %-7s  %7.3f s  %8.1f pictures/s\n", v ":", j, n / j
  printf "ratio: %.2f x jdenticon'"'"'s rate (goal: at least 3)\n", j / q
  printf "quiltmark-render replacing its files: %.3f s, %.1f pictures/s, %.2f x jdenticon'"'"'s rate\n", r, n / r, j / r
}'
