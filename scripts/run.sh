#!/usr/bin/env bash
# Builds the programs and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start it under a virtual one with: xvfb-run -a build/ui/quiltmark"
  exit 1
fi
exec build/ui/quiltmark "$@"
