#!/usr/bin/env bash
# Builds the core library and the tests labelled "threads" with
# ThreadSanitizer in build-tsan (no widgets: the packaged Qt is not built for
# it) and runs them; the "tsan" preset holds the settings.
#   tsan.sh [--build-only] [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_only=false
if [[ ${1:-} == --build-only ]]; then
  build_only=true
  shift
fi
cmake --preset tsan "$@" >/dev/null
cmake --build --preset tsan -j2 >/dev/null
$build_only || ctest --preset tsan
