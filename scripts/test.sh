#!/usr/bin/env bash
# Builds and runs every test, each kind in a build folder of its own (CMakePresets.json):
# the optimised build, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, short fuzz runs and the Debian packages.
# Warnings are errors in all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh scripts/packages-run.txt scripts/packages.txt

echo "== tests"
cmake --preset test > /dev/null
cmake --build --preset test
ctest --preset test

echo "== the npm package, in Node.js and in Chromium"
web/test.sh build-test

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan > /dev/null
cmake --build --preset asan
ctest --preset asan

# Only the tests that run many threads (ctest -L threads): the command's batches, the C
# interface from many threads and the service.
echo "== threaded tests under ThreadSanitizer"
cmake --preset tsan > /dev/null
cmake --build --preset tsan
ctest --preset tsan

echo "== fuzzing"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz
ctest --preset fuzz

echo "== Debian packages"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUILTMARK_TESTS=OFF -DQUILTMARK_BENCH=OFF > /dev/null
cmake --build build-deb
(cd build-deb && cpack -G DEB > /dev/null)
packaging/check_packages.sh build-deb/packages
