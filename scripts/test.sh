#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the plain build runs
# all of them, the sanitizer build the unit and widget tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage() { echo "== $1 ($(date +%H:%M:%S), ${SECONDS}s)"; }
stage "install packages"
"$root/scripts/install-deps.sh" --build
# The desktops are only needed by the end-to-end stage: they download while
# the build compiles.
"$root/scripts/install-deps.sh" --desktops >"$root/desktops-install.log" 2>&1 &
desktops=$!
stage "format check"
"$root/scripts/check-format.sh"
stage "plain build"
rm -f "$root/sanitizer-builds.done"
"$root/scripts/build.sh" "$root/build" -DVANTREL_WERROR=ON
# The sanitizer and fuzzing builds, and the fuzzing, at idle priority: they take
# the CPU the tests leave while the desktops start and wait, and never slow
# the tests down.
low=(nice -n 19)
chrt --idle 0 true 2>/dev/null && low=(chrt --idle 0)
stage "sanitizer builds, in the background"
(
  set -e
  start=$SECONDS
  cd "$root"
  "${low[@]}" cmake --preset asan -DVANTREL_WERROR=ON >/dev/null
  "${low[@]}" cmake --build --preset asan -j"$(nproc)"
  "${low[@]}" "$root/scripts/tsan.sh" --build-only -DVANTREL_WERROR=ON
  "${low[@]}" "$root/scripts/fuzz.sh" --build-only
  echo "sanitizer builds took $((SECONDS - start))s"
  touch "$root/sanitizer-builds.done"
  # The fuzzing needs no quiet machine either: it goes on beside the
  # sanitizer tests.
  "${low[@]}" "$root/scripts/fuzz.sh" --runs 100000
  echo "sanitizer builds and fuzzing took $((SECONDS - start))s"
) >"$root/sanitizer-builds.log" 2>&1 &
builds=$!
trap 'kill $builds 2>/dev/null || true' EXIT
stage "plain tests"
(cd "$root/build" && ctest --output-on-failure -j2 -LE e2e)
if ctest --test-dir "$root/build" -N -L e2e | grep "Test #" >/dev/null; then
  stage "end-to-end tests"
  wait "$desktops" || { cat "$root/desktops-install.log"; exit 1; }
  (cd "$root/build" && ctest --output-on-failure -L e2e)
fi
stage "sanitizer builds, the rest"
builds_ended=false
wait_builds() {
  $builds_ended && return 0
  builds_ended=true
  wait "$builds" || { tail -n 100 "$root/sanitizer-builds.log"; exit 1; }
}
until [[ -e $root/sanitizer-builds.done ]]; do
  kill -0 "$builds" 2>/dev/null || { wait_builds; break; }
  sleep 1
done
grep "^sanitizer builds took" "$root/sanitizer-builds.log"
stage "sanitizer tests"
(cd "$root" && ctest --preset asan)
stage "thread sanitizer"
"$root/scripts/tsan.sh" -DVANTREL_WERROR=ON
stage "fuzz, the rest"
wait_builds
grep -E "^(== fuzz|stat::number_of_executed_units|sanitizer builds and)" "$root/sanitizer-builds.log"
stage "done"
