#!/usr/bin/env bash
# Builds the core library and the tests labelled "threads" with
# ThreadSanitizer in build-tsan (no widgets: the packaged Qt is not built for
# it) and runs them; the "tsan" preset holds the settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset tsan "$@" >/dev/null
cmake --build --preset tsan -j2 >/dev/null
ctest --preset tsan
