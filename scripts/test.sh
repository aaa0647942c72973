#!/usr/bin/env bash
# Builds and runs every test, each kind in a build folder of its own (CMakePresets.json):
# the formatting first, the optimised build, the npm package, the examples of the README
# and docs/, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, short fuzz runs and the Debian packages.
# Warnings are errors in all of them.
# Usage: scripts/test.sh [--quick]   (--quick: the formatting and the main tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case "${1:-}" in
  '') ;;
  --quick) quick=true ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
scripts/install-deps.sh scripts/packages-run.txt scripts/packages.txt

echo "== formatting (clang-format)"
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run -Werror

echo "== tests"
cmake --preset test > /dev/null
cmake --build --preset test
ctest --preset test
$quick && exit 0

echo "== the npm package, in Node.js and in Chromium"
web/test.sh build-test

echo "== the examples of the README and docs/, from a fresh clone"
scripts/check-examples.sh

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
cmake --preset deb > /dev/null
cmake --build --preset deb
cpack --preset deb > /dev/null
packaging/check_packages.sh build-deb/packages
