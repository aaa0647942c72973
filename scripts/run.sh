#!/usr/bin/env bash
# Builds the window program alone (no tests, benchmarks, command or service) in build-run/
# and starts it. Installs only the packages of scripts/packages-run.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Open the window under a virtual one: apt-get install xvfb, then xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
scripts/install-deps.sh scripts/packages-run.txt
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILTMARK_TESTS=OFF \
  -DQUILTMARK_BENCH=OFF -DQUILTMARK_CLI=OFF -DQUILTMARK_SERVE=OFF -DQUILTMARK_UI=ON > /dev/null
cmake --build build-run --target quiltmark
exec build-run/ui/quiltmark "$@"
