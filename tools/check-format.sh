#!/usr/bin/env bash
# Fails when a C++ file of the repository is not formatted as its .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Not formatted: run clang-format -i on the files above." >&2
  exit 1
fi
echo "clang-format: ${#files[@]} files formatted"
