# shellcheck shell=bash
# Sourced by the end-to-end tests (bash TEST VANTREL): a private desktop with a
# tray and a sound server, the real program, and what a user does to it with
# the mouse and keyboard. What every desktop shares is here: the session,
# the sound, the program's files and windows, the checks of what it saved.
# Each desktop's driver is sourced after it: lib-xembed.sh (an XEmbed tray),
# lib-xfce.sh (Xfce's panel), lib-panels.sh (Cinnamon, LXQt, MATE),
# lib-gnome.sh (GNOME Shell), lib-kde.sh (KDE Plasma); the
# StatusNotifierItem hosts share lib-sni.sh.
set -euo pipefail
VANTREL_EXE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_TOOLS=$E2E_ROOT/tests/tools
E2E_NAME=$(basename "$0" _test.sh)
# The sound server the session runs (desktop-session.sh).
E2E_SOUND=${VANTREL_SOUND_SERVER:-pulseaudio}
[[ $E2E_SOUND == pulseaudio ]] || E2E_NAME+=_$E2E_SOUND
E2E_WORK=${VANTREL_TEST_DIR:?run through tests/tools/isolate.sh}/e2e
# Screenshots land in the build folder, beside the executable.
E2E_SHOTS=$(dirname "$VANTREL_EXE")/screenshots
E2E_SINK=vantrel_out
mkdir -p "$E2E_WORK" "$E2E_SHOTS"
E2E_PIDS=()
# shellcheck source=../tools/wait.sh
source "$E2E_TOOLS/wait.sh"
# Looks at a desktop cost more than a fixture's: screenshots, xdotool.
WAIT_POLL_SECONDS=0.2

e2e_log() { echo "[$(date +%H:%M:%S)] $*"; }

# The session the test runs, stopped at the end after our programs: its tool
# and folder.
E2E_SESSION=(desktop-session.sh "$E2E_WORK/session")
e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$E2E_TOOLS/${E2E_SESSION[0]}" stop "${E2E_SESSION[1]}" || true
}

# private_session_bus: a session bus of the test's own, for the options a
# second start hands to the running instance; stopped at the end.
private_session_bus() {
  local bus
  E2E_BUS_DIR=$E2E_WORK/bus
  trap '"$E2E_TOOLS/session-bus.sh" stop "$E2E_BUS_DIR"; e2e_cleanup' EXIT
  bus=$("$E2E_TOOLS/session-bus.sh" start "$E2E_BUS_DIR") || fail "no session bus"
  export "${bus%%$'\n'*}"
}

# start_typist: the other program the user types in, xev, which logs every
# key its window gets to $TYPIST_LOG. typist_window, typist_focused and
# typed TEXT (as xev prints a key, e.g. "keysym 0x71, q") look at it.
start_typist() {
  TYPIST_LOG=$E2E_WORK/typist.log
  stdbuf -oL xev -name typist -geometry 400x200+100+100 >"$TYPIST_LOG" 2>&1 &
  E2E_PIDS+=("$!")
  wait_until 10 typist_window >/dev/null || fail "the typist's window did not show"
}
typist_window() { xdotool search --onlyvisible --name '^typist$' 2>/dev/null | head -1; }
focus_name() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
typist_focused() { [[ $(focus_name) == typist ]]; }
typed() { grep -q "($1)" "$TYPIST_LOG"; }

fail() {
  echo "FAIL ($E2E_NAME): $*" >&2
  failure_screenshot >&2 || true
  [[ -f $E2E_WORK/vantrel.log ]] && sed 's/^/vantrel: /' "$E2E_WORK/vantrel.log" >&2
  exit 1
}
# failure_screenshot: the screen at a failure; a driver whose screen the X
# display does not show gives its own.
failure_screenshot() {
  [[ -n ${DISPLAY:-} ]] || return 0
  import -window root "$E2E_SHOTS/failed-$E2E_NAME.png" 2>/dev/null || true
  echo "screen at the failure: $E2E_SHOTS/failed-$E2E_NAME.png"
}

# alike A B: two images with the same pixels.
alike() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]; }

# wait_steady SECONDS HOLD FILE LOOK...: true once what LOOK shows (LOOK FILE
# writes an image) has stayed alike for HOLD seconds, looked at again and
# again (HOLD 0: two looks in a row alike); FILE holds it then. False after
# SECONDS. Alike is E2E_ALIKE A B where that is set, else alike.
wait_steady() {
  rm -f "$3"
  E2E_STEADY_SINCE=""
  wait_until "$1" looks_steady "${@:2}"
}
looks_steady() {
  local hold=$1 file=$2 next=$2.next.png
  shift 2
  "$@" "$next" || return 1
  if [[ -n $E2E_STEADY_SINCE && -f $file ]] && "${E2E_ALIKE:-alike}" "$file" "$next"; then
    awk -v a="$E2E_STEADY_SINCE" -v b="$(now)" -v h="$hold" 'BEGIN { exit !(b - a >= h) }'
    return
  fi
  mv "$next" "$file"
  E2E_STEADY_SINCE=$(now)
  return 1
}

# e2e_session [--host HOST]: starts the display, tray host and sound server
# (see desktop-session.sh); the host in E2E_HOST.
e2e_session() {
  trap e2e_cleanup EXIT
  E2E_HOST=xembed
  [[ ${1:-} == --host ]] && E2E_HOST=$2
  "$E2E_TOOLS/desktop-session.sh" start "$E2E_WORK/session" "$@" || fail "no desktop session"
  # No desktop bus unless the host brings its own: XEmbed trays are X11 only.
  export DBUS_SESSION_BUS_ADDRESS=disabled:
  # shellcheck disable=SC1091
  source "$E2E_WORK/session/env"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  e2e_log "display $DISPLAY, $E2E_SOUND at $PULSE_SERVER, bus $DBUS_SESSION_BUS_ADDRESS"
  session_up
}
# session_up: what a driver does once its desktop is up.
session_up() { :; }

# e2e_recording_session [--host HOST]: the session, ready_to_record.
e2e_recording_session() {
  e2e_session "$@"
  ready_to_record
}
# ready_to_record: a 440 Hz tone playing, and a settings file that makes the
# save dialog open in $MUSIC.
ready_to_record() {
  MUSIC="$HOME/Music"
  ini_last_dir "$MUSIC"
  play_tone 440
}

# start_vantrel [ARGS...]: starts the program; its process id in VANTREL_PID.
# With E2E_FILE_LIMIT set, under that file-size limit (ulimit -f, blocks of
# 1024 bytes): a full disk where the recording reaches it.
start_vantrel() {
  (if [[ -n ${E2E_FILE_LIMIT:-} ]]; then ulimit -f "$E2E_FILE_LIMIT"; fi
    exec "$VANTREL_EXE" "$@") >>"$E2E_WORK/vantrel.log" 2>&1 &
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

# click_middle "X Y W H" BUTTON [REPEAT]: a click on the middle of that box,
# the pointer there first as a hand brings it.
click_middle() {
  local x y w h
  read -r x y w h <<<"$1"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  xdotool click --repeat "${3:-1}" --delay 60 "$2"
}

# geometry WINDOW: prints "X Y W H" (absolute).
geometry() {
  local info
  info=$(xwininfo -id "$1")
  echo "$(awk '/Absolute upper-left X/{print $4}' <<<"$info") \
$(awk '/Absolute upper-left Y/{print $4}' <<<"$info") \
$(awk '/^ *Width:/{print $2}' <<<"$info") $(awk '/^ *Height:/{print $2}' <<<"$info")"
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
# The notice, a tool window of ours titled as the settings window.
notice_window() {
  local id
  for id in $(visible_windows '^Vantrel 2004$'); do
    tool_window "$id" && { echo "$id"; return 0; }
  done
  return 1
}
notice_shown() {
  local id
  for id in $(visible_windows '^Vantrel 2004$'); do
    tool_window "$id" && return 0
  done
  return 1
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

# The temporary recording of the program (in its application folder).
temp_recording() { compgen -G "${VANTREL_APP_DIR}tmp/tmpfile*.mp3" | head -1; }
recording_size() { stat -c %s "$(temp_recording)"; }
recording_beyond() { (($(recording_size) > $1)); }
recording_grows() {
  local f
  f=$(temp_recording) || return 1
  [[ -n $f && $(stat -c %s "$f") -gt 0 ]]
}

# Several instances at once. recording_of PID: the temporary recording that
# instance has open now, wherever its temporary folder is.
recording_of() {
  local fd file
  for fd in /proc/"$1"/fd/*; do
    file=$(readlink "$fd" 2>/dev/null) || continue
    [[ $file == */tmpfile*.mp3 ]] && { echo "$file"; return 0; }
  done
  return 1
}
# records PID: that instance writes its recording.
records() {
  local f
  f=$(recording_of "$1") || return 1
  [[ $(stat -c %s "$f") -gt 0 ]]
}
# grows_beyond FILE SIZE
grows_beyond() { (($(stat -c %s "$1") > $2)); }
# private FOLDER FILE: both the user's alone.
private() {
  [[ $(stat -c %a "$1") == 700 ]] || fail "$1 is $(stat -c %a "$1"), not 700"
  [[ $(stat -c %a "$2") == 600 ]] || fail "$2 is $(stat -c %a "$2"), not 600"
}

# play_tone HZ: plays a tone into the sink whose monitor is the mix of what
# is playing, until stopped. The server's own sine player: a client player
# at low latency underruns on a busy machine, and the gaps it leaves in the
# mix would read as sound lost by the recorder.
play_tone() {
  if [[ $E2E_SOUND == pipewire ]]; then
    "$E2E_TOOLS/pipewire-server.sh" play "${E2E_SOUND_DIR:-$E2E_WORK/session/sound}" "$E2E_SINK" "$1" ||
      fail "no tone"
    return 0
  fi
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
# elapsed_unpaused T0 T1 P0 P1: from T0 to T1, less the pause from P0 to P1.
elapsed_unpaused() {
  awk -v all="$(elapsed "$1" "$2")" -v paused="$(elapsed "$3" "$4")" 'BEGIN { printf "%.2f", all - paused }'
}
# mp3_seconds FILE: how long a recording at the default preset (128 kbps) is,
# by its size.
mp3_seconds() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", b * 8 / 128000 }'; }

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

# saved FILE [GONE]: "Save as" closes (GONE '^Save as$' holds; window_gone
# unless given) and FILE is written.
saved() {
  wait_until 30 "${2:-window_gone}" '^Save as$' || fail "the Save as window stays"
  wait_until 10 test -s "$1" || fail "no $1 (found: $(find "$HOME" -name '*.mp3'))"
}

# typing_until SECONDS SHOWN TYPE: the user types on in another window
# ("abc ", with TYPE TEXT: the desktop's way) until SHOWN '^Save as$' holds;
# false after SECONDS.
typing_until() { WAIT_POLL_SECONDS=0 wait_until "$1" shown_or_typed "$2" "$3"; }
shown_or_typed() {
  "$1" '^Save as$' && return 0
  "$2" "abc "
  return 1
}

# check_tag FILE TITLE ALBUM ARTIST COMMENT GENRE-NUMBER YEAR: the ID3v1 tag
# as a tag reader sees it.
check_tag() {
  /usr/bin/python3 - "$@" <<'PY' || fail "the tag of $1 is not as typed"
import sys
from mutagen.id3 import ParseID3v1
path, title, album, artist, comment, genre, year = sys.argv[1:]
with open(path, "rb") as f:
    f.seek(-128, 2)
    frames = ParseID3v1(f.read())
# Readers name a few genres their own way: the genre is compared by number.
got = {k: str(v) for k, v in (frames or {}).items()}
want = {"TIT2": title, "TALB": album, "TPE1": artist, "COMM": comment, "TDRC": year,
        "TCON": genre}
print("tag:", got)
bad = {k: (got.get(k), v) for k, v in want.items() if got.get(k) != v}
sys.exit(1 if bad else 0)
PY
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
  saved "$MUSIC/$1.mp3"
  secs=$(mp3_seconds "$MUSIC/$1.mp3")
  check_mp3 "$MUSIC/$1.mp3" 44100 2 440 "$secs" 0.5
}
