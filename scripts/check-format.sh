#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it under the
# repository's .clang-format. Fix with scripts/check-format.sh --fix.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[[ ${1:-} == --fix ]] && mode=(-i)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h'
else
  find src tests fuzz bench -name '*.cpp' -print0 -o -name '*.h' -print0
fi | xargs -0 clang-format "${mode[@]}"
