#!/usr/bin/env bash
# The real program's cost while it records, on a private desktop (virtual
# display, tray host, sound server), using the end-to-end fixture:
#   bench/desktop-cpu.sh [--quick] [--host xembed|xfce] VANTREL_EXE
# Four spans of 60 s (--quick: 15 s) on the same server, with stereo sound
# whose level steps every 150 ms playing into the input Vantrel records (a
# level meter that keeps changing):
#   idle       Vantrel idle in the tray: the tray host's CPU
#   recording  Vantrel recording preset 12: its CPU and the tray host's
#   anchor     parecord | lame on the same input, Vantrel idle: their CPU
#              and the tray host's; then the same with lame doing our
#              preset's encoding
# CPU per minute from /proc (user + system, all threads; the host with its
# child processes). xfce is a StatusNotifierItem host on a session bus: the
# bus daemon, which carries every icon change, is counted beside the host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -n ${VANTREL_TEST_DIR:-} ]] || exec "$root/tests/tools/isolate.sh" "$0" "$@"
quick=0
host=xembed
while (($#)); do
  case $1 in
    --quick) quick=1; shift ;;
    --host) host=$2; shift 2 ;;
    *) break ;;
  esac
done
exe=${1:?usage: bench/desktop-cpu.sh [--quick] [--host xembed|xfce] VANTREL_EXE}
span=60
((quick)) && span=15

lib=$root/tests/e2e/lib.sh
# shellcheck source=/dev/null
source "$lib" "$exe"
# shellcheck source=/dev/null
source "$root/bench/desktop-common.sh"
e2e_log() { :; }
if [[ $host != xembed ]] && ! grep -q -- "--host" "$E2E_TOOLS/desktop-session.sh"; then
  echo "skipped: the desktop fixture has no --host $host yet"
  exit 0
fi
if [[ $host == xembed ]]; then e2e_session; else e2e_session --host "$host"; fi
session=$E2E_WORK/session
hz=$(getconf CLK_TCK)

per_min() { awk -v t="$1" -v hz="$hz" -v s="$span" 'BEGIN { printf "%.3f", t / hz * 60 / s }'; }
host_pids=()
for f in trayer.pid xfce4-panel.pid; do
  [[ -f $session/$f ]] && host_pids+=("$(cat "$session/$f")")
done
bus_pids=()
[[ -f $session/bus/session.pid ]] && bus_pids+=("$(cat "$session/bus/session.pid")")
((${#host_pids[@]})) || fail "no tray host process"

# Swinging stereo sound into the default output, whose monitor the default
# input is.
wav=$E2E_WORK/stepped.wav
swinging_wav "$wav"
(while :; do paplay --device="$E2E_SINK" "$wav" || sleep 1; done) &
player=$!
E2E_PIDS+=("$player")
ini_last_dir "$HOME/Music"

start_vantrel
if [[ $host == xembed ]]; then
  poll_shown() { tray_icon_shown; }
  click() { click_tray 1; }
else
  poll_shown() { sni_registered; }
  click() { click_sni 1; }
fi
wait_until 30 poll_shown || fail "no tray icon"
sleep 8  # the start-up hint and its animations

h0=$(ticks "${host_pids[@]}") b0=$(ticks "${bus_pids[@]}")
sleep "$span"
host_idle=$(per_min $(($(ticks "${host_pids[@]}") - h0)))
bus_idle=$(per_min $(($(ticks "${bus_pids[@]}") - b0)))

click
wait_until 20 recording_grows || fail "the click started no recording"
# Our record stream's source (the server's own streams are listed too).
source_index=$(pactl list source-outputs | awk '/^\tSource: / { s = $2 }
  /application.name = "Vantrel"/ { print s; exit }')
source_name=$(pactl list short sources | awk -v i="$source_index" '$1 == i { print $2 }')
v0=$(ticks "$VANTREL_PID") h0=$(ticks "${host_pids[@]}") b0=$(ticks "${bus_pids[@]}")
threads_before=$(threads "$VANTREL_PID")
sleep "$span"
vantrel=$(per_min $(($(ticks "$VANTREL_PID") - v0)))
threads_after=$(threads "$VANTREL_PID")
host_rec=$(per_min $(($(ticks "${host_pids[@]}") - h0)))
bus_rec=$(per_min $(($(ticks "${bus_pids[@]}") - b0)))
click
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
recorded=$(stat -c %s "$(temp_recording)")
kill "$VANTREL_PID" 2>/dev/null || true
wait "$VANTREL_PID" 2>/dev/null || true

# parecord | lame on the same input, with no Vantrel at all: CPU per minute of
# both. Arguments: lame's options beyond the bitrate.
anchor_cpu() {
  local cpu
  cpu=$(bash -c "timeout -s INT $span parecord --device=$source_name --format=s16le --rate=44100 \
    --channels=2 --raw | lame --quiet -r -s 44.1 -b 128 $* - '$E2E_WORK/anchor.mp3'; times" |
    awk 'NR == 2 { gsub(/[ms]/, " "); print ($1 * 60 + $2) + ($3 * 60 + $4) }')
  awk -v c="$cpu" -v s="$span" 'BEGIN { printf "%.3f", c * 60 / s }'
}
# The anchor with lame's defaults (joint stereo, quality 3); the host beside it.
h0=$(ticks "${host_pids[@]}") b0=$(ticks "${bus_pids[@]}")
anchor=$(anchor_cpu)
host_anchor=$(per_min $(($(ticks "${host_pids[@]}") - h0)))
bus_anchor=$(per_min $(($(ticks "${bus_pids[@]}") - b0)))
# lame doing our preset's encoding (stereo, quality 5, CRC). The tone is the
# same on both channels, which joint stereo encodes for little: the default
# anchor does less encoding work than we must.
same=$(anchor_cpu -m s -q 5 -p)

echo "-- 2 the real program on the $host tray, ${span} s spans, input $source_name, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'desktop-%-9s %6s s cpu/min  (%d KB recorded)\n' "$host" "$vantrel" $((recorded / 1024))
printf 'desktop-anchor    %6s s cpu/min  parecord | lame on the same input\n' "$anchor"
awk -v v="$vantrel" -v a="$anchor" -v h="$host" 'BEGIN {
  printf "desktop-%s/anchor %7.3f   target <= 1: %s\n", h, v / a, v / a <= 1 ? "met" : "MISSED" }'
printf 'desktop-anchor-same %4s s cpu/min  the same, lame -m s -q 5 -p (our encoding)\n' "$same"
awk -v v="$vantrel" -v a="$same" -v h="$host" 'BEGIN {
  printf "desktop-%s/anchor-same %7.3f   (shown, not judged)\n", h, v / a }'
printf 'tray host         %6s idle  %6s Vantrel recording  %6s parecord|lame  s cpu/min\n' \
  "$host_idle" "$host_rec" "$host_anchor"
((${#bus_pids[@]})) && printf 'session bus       %6s idle  %6s Vantrel recording  %6s parecord|lame  s cpu/min\n' \
  "$bus_idle" "$bus_rec" "$bus_anchor"
echo "  Vantrel's threads while recording:"
join <(sort <<<"$threads_before") <(sort <<<"$threads_after") | awk -v s="$span" -v hz="$hz" '
  { printf "    thread %-16s %6.1f wake-ups/s  %6.3f s cpu/min\n", $2, ($6 - $3) / s, ($7 - $4) / hz * 60 / s }'
echo "  the input's loudest (anchor file): $(ffmpeg -hide_banner -nostats -i "$E2E_WORK/anchor.mp3" \
  -af volumedetect -f null - 2>&1 | awk '/max_volume/ { print $5, $6 }')"
kill "$player" 2>/dev/null || true
