#!/usr/bin/env bash
# Figures of the real program on a private desktop (virtual display, tray
# host, sound server), using the end-to-end fixture:
#   bench/desktop.sh [--quick] VANTREL_EXE
# 6 start-up: launch to the tray icon being shown (best of 3, polled).
# 4 idle: CPU time and context switches of an idle vantrel over 60 s
#   (--quick: 15 s), per thread; if anything woke it, strace says what.
# 5 stop: the stopping click to the "Save as" window, after a 60 s
#   (--quick: 10 s) recording of a tone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A private HOME and application folder, as the tests have.
[[ -n ${VANTREL_TEST_DIR:-} ]] || exec "$root/tests/tools/isolate.sh" "$0" "$@"
quick=0
[[ ${1:-} == --quick ]] && { quick=1; shift; }
exe=${1:?usage: bench/desktop.sh [--quick] VANTREL_EXE}
idle_seconds=60
record_seconds=60
((quick)) && idle_seconds=15 && record_seconds=10

lib=$root/tests/e2e/lib.sh
if [[ ! -f $lib || ! -x $root/tests/tools/desktop-session.sh ]]; then
  echo "skipped: the desktop fixture (tests/e2e/lib.sh, tests/tools/desktop-session.sh) is not here yet"
  exit 0
fi
# shellcheck source=/dev/null
source "$lib" "$exe"
e2e_log() { :; }
e2e_session

# Seconds since $1 (an EPOCHREALTIME).
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'; }
# poll SECONDS COMMAND...: as wait_until, but every 20 ms.
poll() { E2E_POLL_SECONDS=0.02 wait_until "$@"; }
rss() { awk '/^VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$VANTREL_PID/status"; }
stop_vantrel() {
  kill "$VANTREL_PID" 2>/dev/null || true
  wait "$VANTREL_PID" 2>/dev/null || true
}

echo "-- 6 start-up: launch to the tray icon shown (polled every 20 ms plus the poll's own time)"
best=""
for run in 1 2 3; do
  t0=$EPOCHREALTIME
  start_vantrel
  if ! poll 30 tray_icon_shown; then
    running "$VANTREL_PID" || { echo "skipped: $exe ended without a tray icon (not the real program yet?)"; exit 0; }
    fail "no tray icon within 30 s"
  fi
  t=$(since "$t0")
  echo "start-up run $run       $t s"
  [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }' && best=$t
  ((run == 3)) || stop_vantrel
done
echo "startup            $best s   best of 3 (no anchor)"

echo "-- 4 idle: the running program, ${idle_seconds} s after its start-up balloon went"
wait_balloon_gone
sleep 5  # the balloon's last events
pid=$VANTREL_PID
# Per thread: name, voluntary and forced switches, user+system ticks.
threads() {
  local t
  for t in /proc/"$pid"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" \
      "$(tr ' ' '_' <"$t/comm")" \
      "$(awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 } END { print v, n }' "$t/status")" \
      "$(awk '{ print $14 + $15 }' "$t/stat")"
  done
}
before=$(threads)
sleep "$idle_seconds"
after=$(threads)
idle_rss=$(rss)
hz=$(getconf CLK_TCK)
report=$(join <(sort <<<"$before") <(sort <<<"$after") | awk -v hz="$hz" -v s="$idle_seconds" '
  { dv = $7 - $3; dn = $8 - $4; dt = $9 - $5; V += dv; N += dn; T += dt
    if (dv + dn + dt) printf "  thread %-7s %-16s %6d voluntary %4d forced switches  %5.0f ms cpu\n", $1, $6, dv, dn, dt * 1000 / hz }
  END { printf "idle               %5.0f ms cpu  %d voluntary + %d forced switches in %d s (target: 0 wake-ups of ours)\n", T * 1000 / hz, V, N, s }')
echo "$report"
echo "  VmRSS idle: $idle_rss"
if grep -q "^  thread" <<<"$report"; then
  # Another idle span under strace: the system calls made, by thread (the
  # calls interrupted by attaching are left out).
  echo "  what woke it (strace -f over another ${idle_seconds} s):"
  calls=$(timeout -s INT "$idle_seconds" strace -qq -f -tt -p "$pid" 2>&1 |
    grep -v -e 'restart_syscall(<... resuming' -e '<detached ...>' || true)
  if [[ -n $calls ]]; then
    sed -n '1,20p' <<<"$calls" | sed 's/^/    /'
  else
    echo "    no system call at all: nothing of ours polls or runs a timer"
  fi
fi

echo "-- 5 stop: the stopping click to the \"Save as\" window after ${record_seconds} s of recording"
ini_last_dir "$HOME/Music"
play_tone 440
click_tray 1
poll 20 recording_grows || fail "the click started no recording"
sleep "$record_seconds"
recording_rss=$(rss)
click_tray 1
t0=$EPOCHREALTIME
poll 30 window_shown '^Save as$' || fail "no Save as window after the stop"
t=$(since "$t0")
echo "stop-program       $t s   after ${record_seconds} s (the click waits for the double-click interval first)"
echo "  VmRSS while recording: $recording_rss"
stop_vantrel
