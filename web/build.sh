#!/usr/bin/env bash
# Builds the npm package: the library's floors as WebAssembly (Emscripten, through
# web/CMakeLists.txt), copied beside quiltmark.js, and the package's tarball.
# Usage: web/build.sh [BUILD_DIR]   (default: build-web; the tarball is BUILD_DIR/quiltmark-VERSION.tgz)
# The deflate library is compiled from its Debian source at the version the native
# build links, fetched into BUILD_DIR/sources, so that the PNG bytes are the same.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
scripts/install-deps.sh
# Debian's Emscripten runs its tools with the Node.js on PATH, which may not be Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

zlib=$(web/scripts/fetch-source.sh zlib1g-dev "$build/sources")
options=(-DQUILTMARK_ZLIB_SOURCE="$PWD/$zlib")
if [ -f files/deflate.cpp ]; then
  libdeflate=$(web/scripts/fetch-source.sh libdeflate-dev "$build/sources")
  options+=(-DQUILTMARK_LIBDEFLATE_SOURCE="$PWD/$libdeflate")
fi
if grep -q clipper graphics/polygon_difference.cpp; then
  clipper=$(web/scripts/fetch-source.sh libpolyclipping-dev "$build/sources")
  options+=(-DQUILTMARK_POLYCLIPPING_SOURCE="$PWD/$clipper")
fi
emcmake cmake -S web -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" > /dev/null
cmake --build "$build"
cp "$build/quiltmark.wasm" web/quiltmark.wasm
cp LICENSE web/LICENSE
(cd web && npm pack --silent --pack-destination "../$build" > /dev/null)
ls "$build"/quiltmark-*.tgz
