#!/usr/bin/env bash
# Builds the npm package: the library's floors as WebAssembly (Emscripten, through
# web/CMakeLists.txt), copied beside quiltmark.js, and the package's tarball, whose
# version is the top-level project's (web/package.json's is replaced).
# Usage: web/build.sh [BUILD_DIR] [NATIVE_BUILD_DIR]   (defaults: build-web, build; the
# tarball is BUILD_DIR/quiltmark-VERSION.tgz). The native build (configured here if it
# is not yet) writes the table of inverted figures.
# libdeflate is compiled, as it comes, from its Debian source at the version the native
# build links, fetched into BUILD_DIR/sources, so that the PNG bytes are the same.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
native=${2:-build}
scripts/install-deps.sh
[ -f "$native/CMakeCache.txt" ] ||
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$native" --target quiltmark_inverted_figures > /dev/null
# Debian's Emscripten runs its tools with the Node.js on PATH, which may not be Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

libdeflate=$(web/scripts/fetch-source.sh libdeflate-dev "$build/sources")
options=(-DQUILTMARK_LIBDEFLATE_SOURCE="$(realpath "$libdeflate")"
  -DQUILTMARK_FIGURE_GENERATOR="$(realpath "$native/identicon/quiltmark_inverted_figures")")
emcmake cmake -S web -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" > /dev/null
cmake --build "$build"
cp "$build/quiltmark.wasm" web/quiltmark.wasm
cp LICENSE web/LICENSE
# The package as published: the module minified (esbuild, for the download), and the
# version of version.cmake, the top-level project's.
version=$(cmake -P version.cmake)
package=$build/package
rm -rf "$package" "$build"/quiltmark-*.tgz && mkdir -p "$package"
cp web/package.json web/quiltmark.d.ts web/quiltmark.wasm web/README.md LICENSE "$package/"
esbuild web/quiltmark.js --minify --format=esm --target=es2022 --log-level=warning \
  --outfile="$package/quiltmark.js"
destination=$(realpath "$build")
(cd "$package" && npm pkg set version="$version" &&
   npm pack --silent --pack-destination "$destination" > /dev/null)
ls "$build"/quiltmark-*.tgz
