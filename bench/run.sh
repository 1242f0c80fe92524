#!/usr/bin/env bash
# Vantrel's performance figures in one run, each beside its anchor:
#   bench/run.sh [--quick] [BUILD_DIR] [-- BENCH OPTIONS...]
# 1 encoding, 2 recording cost, 3 memory and 5 stop time come from the bench
# program (with a private sound server for 2); callgrind then counts the
# instructions of the encoding runs; 4 idle cost, 6 start-up and the stop time
# of the real program come from bench/desktop.sh; the real program's CPU per
# minute of recording on the XEmbed and the Xfce tray from bench/desktop-cpu.sh;
# the whole desktop's cost per tray host and meter from bench/desktop-cost.sh
# (VANTREL_OLD_EXE: an earlier build measured beside this one).
# --quick: 60 s of sound to encode, one round, 5 s real-time recordings,
# half an hour of sound for memory and the long stop, 15 s idle.
# Default build folder: build-bench beside the sources.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=()
build=$root/build-bench
extra=()
while (($#)); do
  case $1 in
    --quick) quick=(--quick); shift ;;
    --) shift; extra=("$@"); break ;;
    *) build=$1; shift ;;
  esac
done
cg_seconds=${VANTREL_BENCH_CALLGRIND_SECONDS:-60}
((${#quick[@]})) && cg_seconds=${VANTREL_BENCH_CALLGRIND_SECONDS:-20}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=ON \
    -DVANTREL_BUILD_TESTS=OFF >/dev/null
fi
work=$(mktemp -d /tmp/vantrel-bench-run.XXXXXX)
cleanup() {
  "$root/tests/tools/pulse-server.sh" stop "$work/pulse" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cmake --build "$build" -j2 --target vantrel_bench vantrel >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  exit 1
}
bench=$build/bench/vantrel_bench

echo "== machine"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
  "$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo) memory," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Wall and CPU times below are noisy when the machine is shared; the instruction"
echo "counts further down are not."

server=$("$root/tests/tools/pulse-server.sh" start "$work/pulse")
export "${server?}"

echo
echo "== figures 1, 2, 3, 5 (vantrel_bench all ${quick[*]} ${extra[*]})"
"$bench" all "${quick[@]}" "${extra[@]}"

echo
echo "== figure 1 in instructions (callgrind, ${cg_seconds} s of sound, measured work only)"
declare -A total
for half in pipeline component onepass; do
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg.$half" \
    "$bench" "$half" --seconds "$cg_seconds" --repeat 1 >/dev/null 2>"$work/$half.log" || {
    cat "$work/$half.log" >&2
    exit 1
  }
  total[$half]=$(awk '/^totals:/ { print $2; exit }' "$work/cg.$half")
done
# The lame command whole, on the same frames: reading the WAV and writing the file included.
"$bench" --wav-out "$work/cg.wav" --seconds "$cg_seconds"
valgrind --tool=callgrind --callgrind-out-file="$work/cg.lame-cli" \
  lame --quiet -b 128 --cbr -p "$work/cg.wav" "$work/cg.mp3" 2>"$work/lame-cli.log" || {
  cat "$work/lame-cli.log" >&2
  exit 1
}
total[lame-cli]=$(awk '/^totals:/ { print $2; exit }' "$work/cg.lame-cli")
# What the capture side (the level of each block, as a backend computes it) adds.
metering=$(callgrind_annotate "$work/cg.pipeline" 2>/dev/null |
  awk '/BufferCapture::Run/ { gsub(",", "", $1); print $1; exit }')
for half in pipeline component onepass lame-cli; do
  printf '%-12s %15s instructions\n' "$half" "${total[$half]}"
done
awk -v p="${total[pipeline]}" -v c="${total[component]}" -v o="${total[onepass]}" \
  -v l="${total[lame-cli]}" -v m="${metering:-0}" 'BEGIN {
    printf "%-30s %9.4f      target <= 1.03: %s\n", "pipeline/onepass", p / o, p / o <= 1.03 ? "met" : "MISSED"
    printf "  of which the capture computing each block level: %.4f of onepass\n", m / o
    printf "%-30s %9.4f      target <= 1.03: %s\n", "component/onepass", c / o, c / o <= 1.03 ? "met" : "MISSED"
    printf "%-30s %9.4f      (anchor, no target)\n", "pipeline/lame-cli", p / l
  }'

echo
echo "== figures 4, 6 and the real program's stop time (bench/desktop.sh)"
"$root/bench/desktop.sh" "${quick[@]}" "$build/vantrel"

echo
echo "== figure 2 for the real program on both kinds of tray (bench/desktop-cpu.sh)"
for host in xembed xfce; do
  "$root/bench/desktop-cpu.sh" "${quick[@]}" --host "$host" "$build/vantrel" 2>/dev/null |
    grep -v -e libsndfile -e 'Compile without' -e 'Connection failure' -e 'Stream error'
done

echo
echo "== the whole desktop's cost per tray host and meter (bench/desktop-cost.sh)"
cost=()
((${#quick[@]})) && cost=(--span 15 --rounds 1)
[[ -n ${VANTREL_OLD_EXE:-} ]] && cost+=(--old "$VANTREL_OLD_EXE")
for host in xembed xfce kde-x11; do
  "$root/bench/desktop-cost.sh" "${cost[@]}" --host "$host" "$build/vantrel" 2>/dev/null |
    grep -v -e libsndfile -e 'Compile without' -e 'Connection failure' -e 'Stream error'
done
