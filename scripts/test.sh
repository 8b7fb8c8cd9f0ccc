#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs the whole test suite: release build (warnings as
# errors) and the sanitizer build of the display-free core. JOBS sets the parallel build and test jobs
# (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
jobs=${JOBS:-$(nproc)}
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
cmake --preset ci-asan >/dev/null
cmake --build --preset ci-asan -j "$jobs"
ctest --preset ci-asan -j "$jobs"
