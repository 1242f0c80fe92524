#!/usr/bin/env bash
# A private desktop for end-to-end runs: a virtual X display, a tray host and
# a private sound server, each stopped by its process id.
#   desktop-session.sh start DIR [--no-tray]   starts them; writes DIR/env
#                                              (DISPLAY, PULSE_SERVER) to source
#   desktop-session.sh tray DIR                starts the tray host (later)
#   desktop-session.sh stop DIR                stops everything started in DIR
# VANTREL_SOUND_SERVER=pipewire runs PipeWire's PulseAudio service instead of
# PulseAudio (pipewire-server.sh); DIR/sound is the server's folder.
set -u
cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: $0 start|tray|stop DIR [--no-tray]" >&2
  exit 2
fi
tools=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=stop-pid.sh
source "$tools/stop-pid.sh"

start_tray() {
  # shellcheck disable=SC1091
  source "$dir/env"
  # trayer now and then exits at once on a fresh display: try again.
  local attempt
  for attempt in 1 2 3; do
    trayer --edge bottom --align right --widthtype request --height 24 \
      --SetDockType true --transparent false --tint 0x404080 \
      </dev/null >>"$dir/trayer.log" 2>&1 &
    echo $! >"$dir/trayer.pid"
    # Ready when its window is up (it owns the tray selection by then).
    for _ in $(seq 100); do
      xdotool search --classname trayer >/dev/null 2>&1 && return 0
      kill -0 "$(cat "$dir/trayer.pid")" 2>/dev/null || break
      sleep 0.1
    done
    stop_pid "$dir/trayer.pid"
    echo "desktop-session.sh: the tray host ended (attempt $attempt):" >&2
    tail -n 5 "$dir/trayer.log" >&2
    sleep 0.5
  done
  echo "desktop-session.sh: the tray host did not start (see $dir/trayer.log)" >&2
  return 1
}

# The sound server's script.
sound_server() {
  case ${VANTREL_SOUND_SERVER:-pulseaudio} in
    pipewire) echo pipewire-server.sh ;;
    *) echo pulse-server.sh ;;
  esac
}

start_display() {
  # Xvfb picks a free display number itself and writes it once it is ready.
  rm -f "$dir/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$dir/display" \
    </dev/null >>"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  local n=""
  for _ in $(seq 100); do
    [[ -s $dir/display ]] && n=$(tr -dc 0-9 <"$dir/display")
    # Answering clients too: another display server may race for the number.
    [[ -n $n ]] && xdpyinfo -display ":$n" >/dev/null 2>&1 && { echo "$n"; return 0; }
    kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/env"
  local n=""
  for _ in 1 2 3; do
    n=$(start_display) && break
    stop_pid "$dir/xvfb.pid"
    n=""
  done
  if [[ -z $n ]]; then
    echo "desktop-session.sh: Xvfb did not start (see $dir/xvfb.log)" >&2
    stop
    return 1
  fi
  local pulse
  sound_server >"$dir/sound.tool"
  if ! pulse=$("$tools/$(cat "$dir/sound.tool")" start "$dir/sound"); then
    stop
    return 1
  fi
  printf 'export DISPLAY=:%s\nexport %s\n' "$n" "$pulse" >"$dir/env"
  if [[ ${1:-} != --no-tray ]] && ! start_tray; then
    stop
    return 1
  fi
  return 0
}

stop() {
  stop_pid "$dir/trayer.pid"
  stop_pid "$dir/xvfb.pid"
  [[ -f $dir/sound.tool ]] && "$tools/$(cat "$dir/sound.tool")" stop "$dir/sound"
  return 0
}

case $cmd in
  start) start "${3:-}" ;;
  tray) start_tray ;;
  stop) stop ;;
  *) echo "usage: $0 start|tray|stop DIR [--no-tray]" >&2; exit 2 ;;
esac
