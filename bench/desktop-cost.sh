#!/usr/bin/env bash
# The whole desktop's CPU cost of a recording, beside parecord | lame on the
# same input, on one private desktop (virtual display, tray host, sound server):
#   bench/desktop-cost.sh [--host HOST] [--span S] [--rounds N] [--meters "live calm off"]
#                         [--old OLD_VANTREL_EXE] [--old-meters "live"] VANTREL_EXE
# HOST: xembed (trayer, the default), any other host desktop-session.sh starts
# (xfce, ...), or kde-x11 and kde-wayland (kde-session.sh).
# Each round: Vantrel idle in the tray (the desktop's idle cost), then one
# recording of S seconds (default 60) per meter (the TrayMeter key), for
# VANTREL_EXE ("new") and OLD_VANTREL_EXE ("old"), then
# parecord | lame -m s -q 5 -p (our preset's encoding) with no Vantrel.
# Sound whose level steps every 150 ms plays into the recorded input, so the
# meter keeps moving. CPU (user + system, all threads, and each process's
# children) per minute, from /proc, for Vantrel, the tray host, the session
# bus (with the services it activated) and the X server (with any compositor
# the session runs), each minus its idle cost. Best of N rounds (default 3):
# the round with the lowest whole-desktop cost. Figures only, never judged by
# a test: CPU seconds on a shared machine move with its load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -n ${VANTREL_TEST_DIR:-} ]] || exec "$root/tests/tools/isolate.sh" "$0" "$@"
host=xembed span=60 rounds=3 meters="live calm off" old="" old_meters="live"
while (($#)); do
  case $1 in
    --host) host=$2; shift 2 ;;
    --span) span=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --meters) meters=$2; shift 2 ;;
    --old) old=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --old-meters) old_meters=$2; shift 2 ;;
    *) break ;;
  esac
done
exe=${1:?usage: bench/desktop-cost.sh [--host HOST] [--span S] [--rounds N] [--old EXE] VANTREL_EXE}
idle_span=$((span / 2))

# shellcheck source=/dev/null
source "$root/tests/e2e/lib.sh" "$exe"
# shellcheck source=/dev/null
source "$root/bench/desktop-common.sh"
new_exe=$VANTREL_EXE
e2e_log() { :; }
case $host in
  xembed) e2e_session ;;
  kde-x11 | kde-wayland)
    # KDE Plasma's own session: KWin, plasmashell and their bus.
    kde_cleanup() {
      local pid
      for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
      "$E2E_TOOLS/kde-session.sh" stop "$E2E_WORK/session"
    }
    trap kde_cleanup EXIT
    "$E2E_TOOLS/kde-session.sh" start "$E2E_WORK/session" "--${host#kde-}" || fail "no KDE session"
    # shellcheck source=/dev/null
    source "$E2E_WORK/session/env"
    if [[ $host == kde-x11 ]]; then export QT_QPA_PLATFORM=xcb; else export QT_QPA_PLATFORM=wayland; fi
    ;;
  *) e2e_session --host "$host" ;;
esac
session=$E2E_WORK/session
hz=$(getconf CLK_TCK)

# The session's processes by role, from its process-id files: the tray host
# (with the desktop's notification service where it is a process of its own),
# the X server and any window manager or compositor (Cinnamon is both panel and
# compositor: counted as the host), the session bus (with what it started:
# MATE's notification area applet is one).
pids_of() {
  local f
  for f in "$@"; do [[ -f $session/$f ]] && cat "$session/$f"; done
  return 0
}
mapfile -t host_pids < <(pids_of trayer.pid xfce4-panel.pid plasmashell.pid host-lxqt-panel.pid \
  host-lxqt-notificationd.pid host-mate-panel.pid host-cinnamon.pid)
mapfile -t x_pids < <(pids_of xvfb.pid kwin.pid host-openbox.pid host-marco.pid)
mapfile -t bus_pids < <(pids_of bus/session.pid)
((${#host_pids[@]})) || fail "no tray host process in $session"

# snapshot: ticks of Vantrel (if running), the host, the bus, the X side.
snapshot() {
  local v=0
  [[ -n ${VANTREL_PID:-} ]] && running "$VANTREL_PID" && v=$(ticks "$VANTREL_PID")
  echo "$v $(ticks "${host_pids[@]}") $(ticks "${bus_pids[@]}") $(ticks "${x_pids[@]}")"
}
# rates BEFORE AFTER SECONDS: the four figures per minute.
rates() {
  awk -v a="$1" -v b="$2" -v s="$3" -v hz="$hz" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%.3f %.3f %.3f %.3f", (y[1] - x[1]) / hz * 60 / s, (y[2] - x[2]) / hz * 60 / s,
      (y[3] - x[3]) / hz * 60 / s, (y[4] - x[4]) / hz * 60 / s }'
}

# Swinging stereo sound into the default output, whose monitor the default
# input is.
wav=$E2E_WORK/stepped.wav
swinging_wav "$wav"
(while :; do paplay --device="$E2E_SINK" "$wav" || sleep 1; done) &
player=$!
E2E_PIDS+=("$player")

if [[ $host == xembed ]]; then
  shown() { tray_icon_shown; }
  click() { click_tray 1; }
else
  # Any StatusNotifierItem host: the item activated over the bus, as the
  # host does on a click.
  shown() { sni_registered; }
  click() {
    gdbus call --session --dest "$(sni_service)" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
  }
fi

# launch EXE METER: Vantrel with that tray meter, its icon shown and the
# start-up hint gone.
launch() {
  VANTREL_EXE=$1
  ini_last_dir "$HOME/Music"
  printf 'TrayMeter=%s\n' "$2" >>"${VANTREL_APP_DIR}vantrel.ini"
  start_vantrel
  wait_until 30 shown || fail "no tray icon"
  sleep 8 # the start-up hint and its animations
}
quit() {
  kill "$VANTREL_PID" 2>/dev/null || true
  wait "$VANTREL_PID" 2>/dev/null || true
  VANTREL_PID=""
  rm -rf "${VANTREL_APP_DIR}tmp"
}

results=$E2E_WORK/results
: >"$results"
configs=()
for m in $meters; do configs+=("new:$m"); done
if [[ -n $old ]]; then for m in $old_meters; do configs+=("old:$m"); done; fi
source_name=""
for ((round = 1; round <= rounds; round++)); do
  first=1
  for config in "${configs[@]}"; do
    design=${config%%:*} meter=${config#*:}
    if [[ $design == new ]]; then launch "$new_exe" "$meter"; else launch "$old" "$meter"; fi
    if ((first)); then
      # The desktop's idle cost, Vantrel idle in the tray.
      a=$(snapshot)
      sleep "$idle_span"
      echo "$round idle $(rates "$a" "$(snapshot)" "$idle_span")" >>"$results"
      first=0
    fi
    click
    wait_until 20 recording_grows || fail "the click started no recording"
    if [[ -z $source_name ]]; then
      # Our record stream's source, for the anchor.
      source_index=$(pactl list source-outputs | awk '/^\tSource: / { s = $2 }
        /application.name = "Vantrel"/ { print s; exit }')
      source_name=$(pactl list short sources | awk -v i="$source_index" '$1 == i { print $2 }')
    fi
    a=$(snapshot) t0=$(threads "$VANTREL_PID")
    sleep "$span"
    b=$(snapshot) t1=$(threads "$VANTREL_PID")
    echo "$round $config $(rates "$a" "$b" "$span")" >>"$results"
    join <(sort <<<"$t0") <(sort <<<"$t1") | awk -v s="$span" -v hz="$hz" -v r="$round" -v c="$config" '
      { printf "%s %s thread %s:%s %.1f %.3f\n", r, c, $2, $1, ($6 - $3) / s, ($7 - $4) / hz * 60 / s }' \
      >>"$results.threads"
    click
    # X11 tools see no Wayland window: there the stop gets a moment instead.
    if [[ $host == kde-wayland ]]; then
      sleep 3
    else
      wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
    fi
    quit
  done
  # parecord | lame doing our preset's encoding, no Vantrel: CPU of both, and
  # of lame alone (times in the pipeline's subshell counts lame only).
  a=$(snapshot)
  cat >"$E2E_WORK/anchor.sh" <<ANCHOR
encode() { lame --quiet -r -s 44.1 -b 128 -m s -q 5 -p - '$E2E_WORK/anchor.mp3'; times >'$E2E_WORK/lame.times'; }
timeout -s INT $span parecord --device=$source_name --format=s16le --rate=44100 --channels=2 --raw | encode
times >'$E2E_WORK/anchor.times'
ANCHOR
  bash "$E2E_WORK/anchor.sh"
  r=$(rates "$a" "$(snapshot)" "$span")
  per_minute() {
    awk -v s="$span" 'NR == 2 { gsub(/[ms]/, " "); printf "%.3f", (($1 * 60 + $2) + ($3 * 60 + $4)) * 60 / s }' "$1"
  }
  echo "$round anchor $(per_minute "$E2E_WORK/anchor.times") ${r#* } $(per_minute "$E2E_WORK/lame.times")" >>"$results"
done
kill "$player" 2>/dev/null || true

echo "-- the whole desktop's cost on the $host tray: CPU s a minute minus idle, best of $rounds rounds of ${span} s"
echo "   load at the end $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; input $source_name"
awk -v host="$host" -v detail="$results.threads" '
  $2 == "idle" { n[$1]++; for (i = 0; i < 4; i++) idle[$1, i] = $(3 + i); next }
  { rows[++count] = $0 }
  END {
    # Per round: each figure minus that round idle; the best round per configuration.
    for (k = 1; k <= count; k++) {
      split(rows[k], f, " ")
      r = f[1]; c = f[2]
      v = f[3]; h = f[4] - idle[r, 1]; b = f[5] - idle[r, 2]; x = f[6] - idle[r, 3]
      w = v + h + b + x
      if (!(c in best) || w < best[c]) {
        best[c] = w; bv[c] = v; bh[c] = h; bb[c] = b; bx[c] = x; br[c] = r
        if (c == "anchor") lame = f[7]
      }
    }
    a = bv["anchor"]
    sni = host != "xembed"
    whole = host == "xembed" ? 1.1 : host ~ /^kde/ ? 2.0 : 1.6
    ours = sni ? 1.1 : 1.0
    printf "%-10s %-6s %8s %8s %8s %8s %8s %7s %7s  %s\n", "design", "meter", "Vantrel", "host", "bus", "X/wm", "whole", "ours/a", "whole/a", "targets"
    printf "%-10s %-6s %8.3f %8.3f %8.3f %8.3f %8.3f %7s %7s  (round %d)\n", "anchor", "-", a, bh["anchor"], bb["anchor"], bx["anchor"], best["anchor"], "1", "-", br["anchor"]
    printf "    anchor: lame %.3f, parecord %.3f s cpu/min\n", lame, a - lame
    n_order = split("new:live new:calm new:off old:live old:calm old:off", order, " ")
    for (i = 1; i <= n_order; i++) {
      c = order[i]
      if (!(c in best)) continue
      split(c, dm, ":")
      t = dm[2] == "calm" ? 1.3 : dm[2] == "live" ? whole : 0
      verdict = ""
      if (dm[1] == "new") {
        if (t) verdict = sprintf("whole <= %.1f %s", t, best[c] / a <= t ? "met" : "MISSED")
        if (dm[2] == "live") verdict = verdict sprintf(", ours <= %.1f %s", ours, bv[c] / a <= ours ? "met" : "MISSED")
      }
      printf "%-10s %-6s %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f  %s (round %d)\n", dm[1], dm[2], bv[c], bh[c], bb[c], bx[c], best[c], bv[c] / a, best[c] / a, verdict, br[c]
      while ((getline line < detail) > 0) {
        split(line, d, " ")
        if (d[1] == br[c] && d[2] == c && d[6] > 0)
          printf "    %s %s thread %-16s %6.1f wake-ups/s %7.3f s cpu/min\n", dm[1], dm[2], d[4], d[5], d[6]
      }
      close(detail)
    }
  }' "$results"
