#!/usr/bin/env bash
# Sets up, builds and starts the simulator. Without a display it says how to run it under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# Only the window and the runner: the tests and benchmarks are not needed to run it.
cmake --build --preset release --target agvsim agvsim-run
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found. Start it under a virtual X server, for example:"
  echo "  xvfb-run -a -s '-screen 0 1024x1024x24' build/release/agvsim"
  echo "or replay keys headless: build/release/agvsim-run --keys 'T' --json -"
  exit 0
fi
exec build/release/agvsim "$@"
