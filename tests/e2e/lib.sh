# Sourced by the end-to-end tests (bash TEST VANTREL): a private desktop with a
# tray and a sound server, the real program, and what a user does to it with
# the mouse and keyboard.
set -euo pipefail
VANTREL_EXE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_TOOLS=$E2E_ROOT/tests/tools
E2E_NAME=$(basename "$0" _test.sh)
E2E_WORK=${VANTREL_TEST_DIR:?run through tests/tools/isolate.sh}/e2e
# Screenshots land in the build folder, beside the executable.
E2E_SHOTS=$(dirname "$VANTREL_EXE")/screenshots
E2E_SINK=vantrel_out
mkdir -p "$E2E_WORK" "$E2E_SHOTS"
E2E_PIDS=()

e2e_log() { echo "[$(date +%H:%M:%S)] $*"; }

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$E2E_TOOLS/desktop-session.sh" stop "$E2E_WORK/session" || true
}

fail() {
  echo "FAIL ($E2E_NAME): $*" >&2
  if [[ -n ${DISPLAY:-} ]]; then
    import -window root "$E2E_SHOTS/failed-$E2E_NAME.png" 2>/dev/null || true
    echo "screen at the failure: $E2E_SHOTS/failed-$E2E_NAME.png" >&2
  fi
  [[ -f $E2E_WORK/vantrel.log ]] && sed 's/^/vantrel: /' "$E2E_WORK/vantrel.log" >&2
  exit 1
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# e2e_session [--no-tray]: starts the display, tray host and sound server.
e2e_session() {
  trap e2e_cleanup EXIT
  "$E2E_TOOLS/desktop-session.sh" start "$E2E_WORK/session" "$@" || fail "no desktop session"
  # shellcheck disable=SC1091
  source "$E2E_WORK/session/env"
  # The X11 tray protocol, not a desktop bus, and a real display.
  export QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
  unset WAYLAND_DISPLAY
  e2e_log "display $DISPLAY, sound server $PULSE_SERVER"
}

# start_vantrel [ARGS...]: starts the program; its process id in VANTREL_PID.
start_vantrel() {
  "$VANTREL_EXE" "$@" >>"$E2E_WORK/vantrel.log" 2>&1 &
  VANTREL_PID=$!
  E2E_PIDS+=("$VANTREL_PID")
}

running() { kill -0 "$1" 2>/dev/null; }
exited() { ! running "$1"; }

# The program's visible windows (ids), optionally those whose title matches.
visible_windows() {  # [NAME-REGEX]
  if (($#)); then
    xdotool search --all --onlyvisible --pid "$VANTREL_PID" --name "$1" 2>/dev/null || true
  else
    xdotool search --onlyvisible --pid "$VANTREL_PID" 2>/dev/null || true
  fi
}
window_shown() { [[ -n $(visible_windows "$1") ]]; }
window_gone() { [[ -z $(visible_windows "$1") ]]; }

# The tray host's panel and the program's icon embedded in it.
tray_panel() { xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -1; }
tray_icon_window() {
  local panel ours id
  panel=$(tray_panel)
  [[ -n $panel ]] || return 1
  ours=" $(xdotool search --pid "$VANTREL_PID" 2>/dev/null | tr '\n' ' ') "
  for id in $(xwininfo -children -tree -id "$panel" | grep -oE '^ +0x[0-9a-f]+' | tr -d ' '); do
    if [[ $ours == *" $((id)) "* ]]; then
      echo "$((id))"
      return 0
    fi
  done
  return 1
}
tray_icon_shown() {
  local id
  id=$(tray_icon_window) || return 1
  xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}

# geometry WINDOW: prints "X Y W H" (absolute).
geometry() {
  local info
  info=$(xwininfo -id "$1")
  echo "$(awk '/Absolute upper-left X/{print $4}' <<<"$info") \
$(awk '/Absolute upper-left Y/{print $4}' <<<"$info") \
$(awk '/^ *Width:/{print $2}' <<<"$info") $(awk '/^ *Height:/{print $2}' <<<"$info")"
}

# The start-up balloon: a visible tooltip-type window of ours.
balloon_window() {
  local icon id
  icon=$(tray_icon_window) || return 1
  for id in $(visible_windows); do
    [[ $id == "$icon" ]] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && { echo "$id"; return 0; }
  done
  return 1
}
balloon_shown() { balloon_window >/dev/null; }
balloon_gone() { ! balloon_window >/dev/null; }

# click_tray BUTTON [REPEAT]: a click on the middle of the tray icon.
click_tray() {
  local id x y w h
  id=$(tray_icon_window) || fail "no tray icon to click"
  read -r x y w h <<<"$(geometry "$id")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  xdotool click --repeat "${2:-1}" --delay 60 "$1"
}

# Waits for the start-up balloon to go, so that it covers nothing.
wait_balloon_gone() {
  wait_until 30 balloon_gone || fail "the start-up balloon stays"
}

# start_ready: starts the program and waits for its icon and balloon to come
# and the balloon to go.
start_ready() {
  start_vantrel "$@"
  wait_until 30 tray_icon_shown || fail "no tray icon"
  wait_balloon_gone
}

# window_id NAME-REGEX: the first visible window of ours with that title.
window_id() { visible_windows "$1" | head -1; }

# focus_window ID: gives a window the keyboard (there is no window manager).
focus_window() {
  xdotool windowfocus "$1" 2>/dev/null || true
  sleep 0.3
}

# screenshot NAME [WINDOW | X Y W H]: the whole screen, a window, or an area.
screenshot() {
  local name=$1 out="$E2E_SHOTS/$1.png"
  shift
  if (($# == 4)); then
    import -window root -crop "${3}x${4}+${1}+${2}" +repage "$out"
  elif (($# == 1)); then
    import -window "$1" "$out"
  else
    import -window root "$out"
  fi
  e2e_log "screenshot $out"
}

# The temporary recording of the program (in its application folder).
temp_recording() { compgen -G "${VANTREL_APP_DIR}tmp/tmpfile*.mp3" | head -1; }
recording_grows() {
  local f
  f=$(temp_recording) || return 1
  [[ -n $f && $(stat -c %s "$f") -gt 0 ]]
}

# play_tone HZ SECONDS: plays a tone into the sink whose monitor is the mix of
# what is playing; returns at once (the player's id in E2E_PLAYER).
play_tone() {
  local wav="$E2E_WORK/tone-$1.wav"
  [[ -f $wav ]] || ffmpeg -v error -f lavfi -i "sine=frequency=$1:sample_rate=44100:duration=$2" \
    -af volume=0.5 -ac 2 -y "$wav"
  pacat --latency-msec=20 -d "$E2E_SINK" "$wav" &
  E2E_PLAYER=$!
  E2E_PIDS+=("$E2E_PLAYER")
}

# ini_last_dir DIR: a settings file whose last save folder is DIR, so that the
# save dialog opens there.
ini_last_dir() {
  mkdir -p "$1"
  printf '[Recorder]\nLastDir=%s/\n' "$1" >"${VANTREL_APP_DIR}vantrel.ini"
}

# save_as NAME: in the open "Save as" window, types NAME into the file-name
# field (which has the focus) and presses Enter.
save_as() {
  local id
  id=$(window_id '^Save as$')
  [[ -n $id ]] || fail "no Save as window"
  focus_window "$id"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# check_mp3 FILE RATE CHANNELS HZ SECONDS: the file as a player sees it.
check_mp3() {
  "$E2E_TOOLS/mp3-check.py" "$@" || fail "$1 is not the recording expected"
}
