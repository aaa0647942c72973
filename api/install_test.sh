#!/usr/bin/env bash
# Installs the library into a temporary prefix and uses it as another program would,
# outside this source tree: the C example through pkg-config, the C++ example through
# find_package(Quiltmark), the Python example through ctypes. Each picture is compared
# with what quiltmark-render writes for the same value. Also checks that the shared
# library exports the C functions and nothing else, and builds the static library as
# consumers do: added with add_subdirectory, and installed on a prefix then moved; its
# archive defines no plain name outside quiltmark_.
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
  grep -v -E '^(quiltmark_[a-z_]+|QUILTMARK_[0-9.]+)$' || true)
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

# A consumer that sets no C++ standard of its own: the library's target carries C++20.
mkdir consumer
cp "$source/examples/pixels.cpp" consumer/
cat > consumer/CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Consumer LANGUAGES C CXX)
if(QUILTMARK_SOURCE)
  add_subdirectory(${QUILTMARK_SOURCE} quiltmark)
else()
  find_package(Quiltmark 0.1 REQUIRED)
endif()
add_executable(pixels pixels.cpp)
target_link_libraries(pixels PRIVATE Quiltmark::quiltmark)
EOF
"$render" -s 40 --text 'Ada' -o ada.bmp
tail -c +55 ada.bmp > ada.raw

echo "-- C++ adding the source tree with add_subdirectory, static"
cmake -S consumer -B sub -G Ninja -DQUILTMARK_SOURCE="$source" -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build sub > /dev/null
# The library alone: no programs, tests or benchmarks of ours.
if [ -e sub/quiltmark/cli ] || [ -e sub/quiltmark/bench ] || [ -e sub/quiltmark/testing ]; then
  echo "add_subdirectory built more than the library"; exit 1
fi
sub/pixels Ada 40 | cmp - ada.raw

echo "-- the static package, installed and then moved elsewhere"
cmake --install sub --prefix "$work/static" > /dev/null
mv "$work/static" "$work/moved"
cmake -S consumer -B static -G Ninja -DCMAKE_PREFIX_PATH="$work/moved" > /dev/null
cmake --build static > /dev/null
static/pixels Ada 40 | cmp - ada.raw
if grep -rq -e "$work/static" -e '\.so' "$work"/moved/lib*/cmake/Quiltmark/QuiltmarkTargets*.cmake; then
  echo "the static package names a path of its build or a shared library"; exit 1
fi

echo "-- the static archive's symbols"
# An archive cannot hide from a program what its objects share with each other, so its
# rule is the names: every strong definition is a quiltmark_ function or lies in
# namespace quiltmark (its functions, objects and type information), and nothing of ours
# has a plain C name that a program's own could clash with. Weak definitions (W, V, u)
# are the copies of inline and template code that any program may hold too: the linker
# keeps one of them and no program's definition is refused.
archive=$(echo "$work"/moved/lib*/libquiltmark.a)
unexpected=$(nm -g --defined-only "$archive" | awk 'NF == 3 && $2 !~ /^[WVuvw]$/ {print $3}' |
  grep -v -E '^(quiltmark_[a-z_]+|_Z(Z|GVZ|TH|TW|TV|TI|TS|TT)?NK?9quiltmark[0-9].*)$' | sort -u || true)
if [ -n "$unexpected" ]; then
  echo "the static archive defines names outside quiltmark_ and namespace quiltmark:"
  echo "$unexpected"; exit 1
fi
# A program with functions of the names that the library uses inside.
printf 'void LockForFork(void) {}\nvoid UnlockAfterFork(void) {}\n' > own.c
# shellcheck disable=SC2046
cc -std=c99 avatar.c own.c -o static-avatar $(PKG_CONFIG_PATH=$(echo "$work"/moved/lib*/pkgconfig) \
  pkg-config --static --cflags --libs quiltmark)
./static-avatar -42 static.png
cmp static.png command.png
echo "every program drew the command's pixels"
