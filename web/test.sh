#!/usr/bin/env bash
# Tests the npm package as a user gets it: builds it (web/build.sh), installs the packed
# tarball with npm into an empty folder, and runs the tests against that copy in Node.js
# (against the command of the native build) and in headless Chromium; its TypeScript
# declarations are checked by tsc --strict against a program that uses every export, and
# against one of a Node.js project, without DOM types.
# Usage: web/test.sh [NATIVE_BUILD_DIR] [WEB_BUILD_DIR]   (defaults: build, build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
build=${2:-build-web}
cmake --build "$native" --target quiltmark-render > /dev/null
tarball=$(realpath "$(web/build.sh "$build" "$native" | tail -1)")
install=$(realpath "$build")/install
rm -rf "$install" && mkdir -p "$install"
(cd "$install" && npm install --no-save --no-audit --no-fund --loglevel=error "$tarball" > /dev/null)
package=$install/node_modules/quiltmark
cp web/test/types.mts web/test/types-node.mts "$install/"
# In a page's project (the DOM types) and in a Node.js one (none: Debian has no @types/node).
(cd "$install" && tsc --strict --noEmit --target es2022 --lib es2022,dom --module node16 \
   --moduleResolution node16 types.mts &&
   tsc --strict --noEmit --target es2022 --lib es2022 --module node16 \
   --moduleResolution node16 types-node.mts)
render=$(realpath "$native/cli/quiltmark-render")
QUILTMARK_RENDER=$render QUILTMARK_MODULE=$package/quiltmark.js node --test web/test/
/usr/bin/python3 web/test/browser_test.py "$package" "$render"
