#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the plain build runs
# all of them, the sanitizer build the unit and widget tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage() { echo "== $1 ($(date +%H:%M:%S), ${SECONDS}s)"; }
stage "install packages"
"$root/scripts/install-deps.sh"
stage "format check"
"$root/scripts/check-format.sh"
stage "plain build"
"$root/scripts/build.sh" "$root/build"
stage "plain tests"
(cd "$root/build" && ctest --output-on-failure -j2 -LE e2e)
if ctest --test-dir "$root/build" -N -L e2e | grep "Test #" >/dev/null; then
  stage "end-to-end tests"
  (cd "$root/build" && ctest --output-on-failure -L e2e)
fi
stage "sanitizer build"
"$root/scripts/build.sh" "$root/build-asan" -DVANTREL_SANITIZE=ON -DVANTREL_BUILD_BENCH=OFF
stage "sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-asan" && ctest --output-on-failure -j2 -L 'unit|widget')
stage "thread sanitizer"
"$root/scripts/tsan.sh"
stage "fuzz"
"$root/scripts/fuzz.sh" --runs 100000
stage "done"
