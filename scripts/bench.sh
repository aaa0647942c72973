#!/usr/bin/env bash
# Builds the optimised benchmark program and runs it; arguments go to Google Benchmark
# (for example --benchmark_filter=Render or --benchmark_repetitions=5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILTMARK_BENCH=ON > /dev/null
cmake --build build --target quiltmark-bench
exec build/bench/quiltmark-bench "$@"
