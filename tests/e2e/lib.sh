# shellcheck shell=bash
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

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS;
# it looks every E2E_POLL_SECONDS (default 0.2).
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep "${E2E_POLL_SECONDS:-0.2}"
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

# e2e_recording_session: the session, a 440 Hz tone playing, and a settings
# file that makes the save dialog open in $MUSIC.
e2e_recording_session() {
  e2e_session
  MUSIC="$HOME/Music"
  ini_last_dir "$MUSIC"
  play_tone 440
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

# open_menu: a right click on the tray icon; the menu that opened (a new
# override-redirect window of ours) in MENU_ID.
override_redirect() { xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: yes'; }
new_popup() {  # windows-before
  local id
  for id in $(visible_windows); do
    [[ " $1 " == *" $id "* ]] && continue
    override_redirect "$id" && { MENU_ID=$id; return 0; }
  done
  return 1
}
open_menu() {
  local before
  before=$(visible_windows | tr '\n' ' ')
  MENU_ID=""
  click_tray 3
  wait_until 10 new_popup "$before" || fail "the right click opened no menu"
  # The menu takes the keyboard just after it shows.
  sleep 0.3
}
menu_open() { [[ -n $MENU_ID ]] && xwininfo -id "$MENU_ID" 2>/dev/null | grep -q IsViewable; }
menu_closed() { ! menu_open; }

# menu_choose KEY: an enabled item by its access key; the menu closes.
menu_choose() {
  xdotool key "$1"
  wait_until 5 menu_closed || fail "the menu item '$1' did nothing"
}
# menu_refuses KEY: a disabled item by its access key; the menu stays.
menu_refuses() {
  xdotool key "$1"
  sleep 1.5
  menu_open || fail "the menu closed on the disabled item '$1'"
}

# Waits for the start-up balloon to go, so that it covers nothing.
wait_balloon_gone() {
  wait_until 30 balloon_gone || fail "the start-up balloon stays"
}

# The settings window, and the notices, which carry the same title but are
# tool windows.
tool_window() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY; }
settings_window() {
  local id
  for id in $(visible_windows '^Vantrel 2004$'); do
    tool_window "$id" || { echo "$id"; return 0; }
  done
  return 1
}
settings_shown() { settings_window >/dev/null; }
settings_gone() { ! settings_window >/dev/null; }
notice_shown() {
  local id
  for id in $(visible_windows '^Vantrel 2004$'); do
    tool_window "$id" && return 0
  done
  return 1
}

# start_ready: starts the program and waits for its icon and balloon to come
# (the balloon is the last step of the start) and the balloon to go.
start_ready() {
  start_vantrel "$@"
  wait_until 30 tray_icon_shown || fail "no tray icon"
  wait_until 30 balloon_shown || fail "no start-up balloon"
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
  local out="$E2E_SHOTS/$1.png"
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

# screenshot_tray NAME: the tray area, and a copy magnified eight times.
screenshot_tray() {
  local x y w h
  read -r x y w h <<<"$(geometry "$(tray_panel)")"
  screenshot "$1" $((x - 4)) $((y - 4)) $((w + 4)) $((h + 4))
  convert "$E2E_SHOTS/$1.png" -scale 800% "$E2E_SHOTS/$1-large.png"
}

# The temporary recording of the program (in its application folder).
temp_recording() { compgen -G "${VANTREL_APP_DIR}tmp/tmpfile*.mp3" | head -1; }
recording_size() { stat -c %s "$(temp_recording)"; }
recording_beyond() { (($(recording_size) > $1)); }
recording_grows() {
  local f
  f=$(temp_recording) || return 1
  [[ -n $f && $(stat -c %s "$f") -gt 0 ]]
}

# play_tone HZ: plays a tone into the sink whose monitor is the mix of what
# is playing, until stopped. The server's own sine player: a client player
# at low latency underruns on a busy machine, and the gaps it leaves in the
# mix would read as sound lost by the recorder.
play_tone() {
  E2E_TONE=$(pactl load-module module-sine sink="$E2E_SINK" frequency="$1") || fail "no tone"
}

# ini_last_dir DIR: a settings file whose last save folder is DIR, so that the
# save dialog opens there, with the input at full level (a clear signal for
# the checks and a lively level meter); every other setting is the default.
ini_last_dir() {
  mkdir -p "$1"
  printf '[Recorder]\nVolume=100\nLastDir=%s/\n' "$1" >"${VANTREL_APP_DIR}vantrel.ini"
}

# now: seconds since the epoch, with fractions.
now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# record_seconds N [SHOT]: a click that starts a recording, N seconds (and
# a screenshot SHOT of the tray halfway), a click that stops it; prints how
# long it recorded, click to click (both clicks are delayed alike by the
# double-click interval).
record_seconds() {
  local t0 t1
  click_tray 1
  t0=$(now)
  wait_until 20 recording_grows || fail "the click started no recording"
  if [[ -n ${2:-} ]]; then
    sleep "$(($1 / 2))"
    screenshot_tray "$2" >&2
    sleep "$(($1 - $1 / 2))"
  else
    sleep "$1"
  fi
  click_tray 1
  t1=$(now)
  wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
  elapsed "$t0" "$t1"
}

# save_as NAME: in the open "Save as" window, types NAME into the file-name
# field (which has the focus) and presses Enter.
save_as() {
  save_name_field_type "$1"
  xdotool key Return
}

# save_name_field_type NAME: replaces the text of the file-name field, which
# has the focus when the window opens.
save_name_field_type() {
  local id
  id=$(window_id '^Save as$')
  [[ -n $id ]] || fail "no Save as window"
  focus_window "$id"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
}

# Where the tag editor's first field sits in the "Save as" window (its client
# area, 432 x 487): the tag panel starts below the file panel at 321, the
# title field at 81, 35 in it, 238 x 21.
SAVE_TITLE_FIELD=(200 366)

# fill_tag_and_save NAME TITLE ALBUM ARTIST COMMENT GENRE YEAR: in the open
# "Save as" window, types the file name, fills the tag fields in their tab
# order and presses "S&ave" (Alt+A), which writes the tag and saves.
fill_tag_and_save() {
  local id x y w h
  save_name_field_type "$1" || return 1
  id=$(window_id '^Save as$')
  read -r x y w h <<<"$(geometry "$id")"
  xdotool mousemove $((x + SAVE_TITLE_FIELD[0])) $((y + SAVE_TITLE_FIELD[1]))
  sleep 0.2
  xdotool click 1
  sleep 0.3
  xdotool type --delay 20 "$2"
  local value
  for value in "$3" "$4" "$5" "$6" "$7"; do
    xdotool key Tab
    sleep 0.1
    xdotool type --delay 20 "$value"
  done
  xdotool key alt+a
}

# check_mp3 FILE RATE CHANNELS HZ SECONDS: the file as a player sees it.
check_mp3() {
  "$E2E_TOOLS/mp3-check.py" "$@" || fail "$1 is not the recording expected"
}

# save_tone_as NAME: saves the open "Save as" window as $MUSIC/NAME.mp3 and
# checks it as the 440 Hz tone at the default preset (128 kbps), as long as
# its size says: for recordings whose length the program decided.
save_tone_as() {
  local secs
  save_as "$1"
  wait_until 30 window_gone '^Save as$' || fail "the Save as window stays"
  wait_until 10 test -s "$MUSIC/$1.mp3" || fail "no $MUSIC/$1.mp3"
  secs=$(awk -v b="$(stat -c %s "$MUSIC/$1.mp3")" 'BEGIN { printf "%.2f", b * 8 / 128000 }')
  check_mp3 "$MUSIC/$1.mp3" 44100 2 440 "$secs" 0.5
}
