#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format (the repo's .clang-format) makes of it.
# Fix the drift with: bash scripts/check_format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "clang-format: the files above drift from .clang-format; run: bash scripts/check_format.sh --fix" >&2
  exit 1
fi
