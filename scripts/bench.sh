#!/usr/bin/env bash
# Builds the optimised benchmark program and runs it; arguments go to Google Benchmark
# (for example --benchmark_filter=Render or --benchmark_repetitions=5). With BLEND2D_PREFIX
# set to where Blend2D is installed, the build finds it there and Blend2DFill is measured
# too (once found, build/ remembers it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILTMARK_BENCH=ON \
  ${BLEND2D_PREFIX:+-DCMAKE_PREFIX_PATH="$BLEND2D_PREFIX"} > /dev/null
cmake --build build --target quiltmark-bench
# By default each case runs five times, interleaved with the others, and the table uses
# the medians: other programs on the machine then shift all cases alike.
[ $# -gt 0 ] || set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true
exec build/bench/quiltmark-bench "$@"
