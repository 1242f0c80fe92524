#!/usr/bin/env bash
# Builds the bench program if needed, runs it, then counts the instructions of
# each encoding half under callgrind (a shorter input: callgrind is slow).
#   bench/run.sh [BUILD_DIR]     (default: build-bench beside the sources)
# VANTREL_BENCH_CALLGRIND_SECONDS sets the callgrind input length (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
seconds=${VANTREL_BENCH_CALLGRIND_SECONDS:-60}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=ON \
    -DVANTREL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target vantrel_bench >/dev/null
bench=$build/bench/vantrel_bench

echo "== wall time"
"$bench" all

echo "== instructions (callgrind, ${seconds} s of sound, measured work only)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
declare -A total
for half in component onepass; do
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$half" \
    "$bench" "$half" --seconds "$seconds" --repeat 1 >/dev/null 2>"$out/$half.log" || {
    cat "$out/$half.log" >&2
    exit 1
  }
  total[$half]=$(awk '/^totals:/ { print $2; exit }' "$out/$half")
  printf '%-12s %15s instructions\n' "$half" "${total[$half]}"
done
awk -v a="${total[component]}" -v b="${total[onepass]}" \
  'BEGIN { printf "component/onepass     %6.4f  (instructions)\n", a / b }'
