#!/usr/bin/env bash
# Builds Blend2D, the peer that quiltmark-bench measures the renderer against, from its
# source archives and installs it as a CMake package (find_package(blend2d)). Release,
# static, JIT pipelines on. Only the benchmarks use it; nothing we ship or test needs it.
# It is a large C++ build, run once per machine.
#
# Usage: bench/build-blend2d.sh ARCHIVES PREFIX
#   ARCHIVES  a folder holding blend2d-*.tar.gz and asmjit-*.tar.gz (each unpacking to a
#             folder of that name without the suffix: blend2d/, asmjit/)
#   PREFIX    where to install; then BLEND2D_PREFIX=PREFIX scripts/bench.sh
# Environment: JOBS (default: every core).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 ARCHIVES PREFIX" >&2
  exit 2
fi
archives=$(cd "$1" && pwd)
mkdir -p "$2"
prefix=$(cd "$2" && pwd)

one_archive() {
  local found=("$archives"/"$1"-*.tar.gz)
  if [ ! -f "${found[0]}" ] || [ ${#found[@]} -ne 1 ]; then
    echo "$0: need exactly one $1-*.tar.gz in $archives" >&2
    exit 1
  fi
  echo "${found[0]}"
}
blend2d=$(one_archive blend2d)
asmjit=$(one_archive asmjit)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$blend2d" -C "$work"
tar -xzf "$asmjit" -C "$work"
# Blend2D builds asmjit from source alongside itself when told where it is.
cmake -S "$work/blend2d" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBLEND2D_STATIC=ON -DASMJIT_DIR="$work/asmjit" -DCMAKE_INSTALL_PREFIX="$prefix" \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"${JOBS:-$(nproc)}" > "$work/build.log" 2>&1 \
  || { tail -50 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" > /dev/null
echo "Blend2D installed in $prefix: BLEND2D_PREFIX=$prefix scripts/bench.sh"
