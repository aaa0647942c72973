#!/usr/bin/env bash
# Installs the library into a temporary prefix and uses it as another program would,
# outside this source tree: the C example through pkg-config, the C++ example through
# find_package(Quiltmark), the Python example through ctypes. Each picture is compared
# with what quiltmark-render writes for the same value. Also checks that the shared
# library exports the C functions and nothing else.
# Usage: install_test.sh BUILD_DIR QUILTMARK_RENDER SOURCE_DIR
set -euo pipefail
build=$1 render=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > /dev/null
libdir=$prefix/lib
[ -d "$libdir" ] || libdir=$(dirname "$(find "$prefix" -name 'libquiltmark.so.0' | head -1)")
export PKG_CONFIG_PATH=$libdir/pkgconfig LD_LIBRARY_PATH=$libdir

echo "-- exported symbols"
unexpected=$(nm -D --defined-only "$libdir/libquiltmark.so.0" | awk '{sub(/@.*/, "", $3); print $3}' |
  grep -v -E '^(quiltmark_[a-z_]+|QUILTMARK_[0-9]+)$' || true)
if [ -n "$unexpected" ]; then
  echo "exported beyond the C functions:"; echo "$unexpected"; exit 1
fi
[ "$(readlink "$libdir/libquiltmark.so")" = libquiltmark.so.0 ] || { echo "no soname link"; exit 1; }
ls "$prefix/include/quiltmark/quiltmark.h" "$prefix/include/quiltmark/quiltmark.hpp" > /dev/null

cd "$work"
echo "-- C through pkg-config"
cp "$source/examples/avatar.c" .
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror avatar.c -o avatar $(pkg-config --cflags --libs quiltmark)
./avatar -42 c.png
"$render" -s 64 -o command.png -- -42
cmp c.png command.png
if ./avatar 1.5 bad.png 2> message; then echo "an unreadable value was accepted"; exit 1; fi
grep -q 'avatar: not a number' message

echo "-- C++ through find_package(Quiltmark)"
cmake -S "$source/examples" -B cpp -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" > /dev/null
cmake --build cpp > /dev/null
cpp/pixels 'Jane Doe' 50 > cpp.raw
"$render" -s 50 --text 'Jane Doe' -o text.bmp
tail -c +55 text.bmp | cmp - cpp.raw

echo "-- Python through ctypes"
/usr/bin/python3 "$source/examples/identicon.py" ' Jane@Example.com' 33 > python.raw
"$render" -s 33 --email 'jane@example.com' -o email.bmp
tail -c +55 email.bmp | cmp - python.raw
echo "all three programs drew the command's pixels"
