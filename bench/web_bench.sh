#!/usr/bin/env bash
# Measures the npm package beside the npm package jdenticon in one Node.js run
# (bench/web_bench.mjs): toPng at 64 and 256 pixels, raw pixels, SVG, and the download
# of each. Goals: at least 5 x jdenticon's PNG rate, at most 48 KB gzipped.
# Usage: bench/web_bench.sh [WEB_BUILD_DIR]   (default: build-web; built by web/build.sh)
# Environment: COUNT scales the number of calls (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
tarball=$(realpath "$(web/build.sh "$build" | tail -1)")
work=$(realpath "$build")/bench
mkdir -p "$work"
(cd "$work" && npm install --no-save --no-audit --no-fund --loglevel=error jdenticon "$tarball" > /dev/null)
cd "$work" && node "$OLDPWD/bench/web_bench.mjs"
