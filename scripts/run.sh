#!/usr/bin/env bash
# Sets up, builds and starts the simulator. Without a display it says how to run it under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the window and the runner: the tests and benchmarks (and what they depend on) are not configured;
# `cmake --preset release` brings them back.
cmake --preset release -DAGVSIM_BUILD_TESTS=OFF -DAGVSIM_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release --target agvsim agvsim-run
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found. Start it under a virtual X server, for example:"
  echo "  xvfb-run -a -s '-screen 0 1024x1024x24' build/release/agvsim"
  echo "or replay keys headless: build/release/agvsim-run --keys 'T' --json -"
  exit 0
fi
exec build/release/agvsim "$@"
