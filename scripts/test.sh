#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build
ctest --test-dir build --output-on-failure

echo "== the npm package, in Node.js and in Chromium"
web/test.sh build

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILTMARK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" > /dev/null
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -LE no-sanitize

echo "== fuzzing"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILTMARK_FUZZ=ON -DQUILTMARK_TESTS=OFF -DQUILTMARK_UI=OFF -DQUILTMARK_BENCH=OFF > /dev/null
cmake --build build-fuzz
ctest --test-dir build-fuzz --output-on-failure

echo "== Debian packages"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUILTMARK_TESTS=OFF -DQUILTMARK_BENCH=OFF > /dev/null
cmake --build build-deb
(cd build-deb && cpack -G DEB > /dev/null)
packaging/check_packages.sh build-deb/packages
