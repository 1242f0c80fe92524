# shellcheck shell=bash
# Sourced by the end-to-end tests (bash TEST VANTREL): a private desktop with a
# tray and a sound server, the real program, and what a user does to it with
# the mouse and keyboard.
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
# shellcheck source=lib-panels.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-panels.sh"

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
  [[ -f ${E2E_GNOME:-}/env ]] && gnome_screenshot "failed-$E2E_NAME" >&2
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

# alike A B: two images with the same pixels.
alike() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]; }

# wait_steady SECONDS HOLD FILE LOOK...: true once what LOOK shows (LOOK FILE
# writes an image) has stayed alike for HOLD seconds, looked at again and
# again (HOLD 0: two looks in a row alike); FILE holds it then. False after
# SECONDS.
wait_steady() {
  rm -f "$3"
  E2E_STEADY_SINCE=""
  wait_until "$1" looks_steady "${@:2}"
}
looks_steady() {
  local hold=$1 file=$2 next=$2.next.png
  shift 2
  "$@" "$next" || return 1
  if [[ -n $E2E_STEADY_SINCE && -f $file ]] && alike "$file" "$next"; then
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
  if panel_host; then panel_snapshot; fi
}

# e2e_recording_session [--host HOST]: the session, a 440 Hz tone playing,
# and a settings file that makes the save dialog open in $MUSIC.
e2e_recording_session() {
  e2e_session "$@"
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
# The start is over: the balloon shows, or a notice took its place (on an
# XEmbed tray a notice withdraws the balloon, or keeps it from showing).
start_finished() { balloon_shown || notice_shown; }
# The balloon's tip is at the icon: the icon's middle is within its width and
# no more than 40 pixels above or below it.
balloon_at_icon() {
  local x y w h bx by bw bh cx cy
  read -r x y w h <<<"$(geometry "$(tray_icon_window)")"
  read -r bx by bw bh <<<"$(geometry "$(balloon_window)")"
  cx=$((x + w / 2)) cy=$((y + h / 2))
  ((cx >= bx && cx <= bx + bw && cy >= by - 40 && cy <= by + bh + 40))
}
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
# near_pointer WINDOW: the pointer is on the window or within 30 pixels of it.
near_pointer() {
  local x y w h px py
  read -r x y w h <<<"$(geometry "$1")"
  eval "$(xdotool getmouselocation --shell)"
  px=$X py=$Y
  ((px >= x - 30 && px <= x + w + 30 && py >= y - 30 && py <= y + h + 30))
}
open_menu() {
  local before popups=0 id
  before=$(visible_windows | tr '\n' ' ')
  MENU_ID=""
  click_tray 3
  wait_until 10 new_popup "$before" || fail "the right click opened no menu"
  # The menu takes the keyboard just after it shows.
  sleep 0.3
  # Once, at the pointer.
  for id in $(visible_windows); do
    [[ " $before " == *" $id "* ]] || ! override_redirect "$id" || popups=$((popups + 1))
  done
  ((popups == 1)) || fail "the right click opened $popups menus"
  near_pointer "$MENU_ID" || fail "the menu opened away from the pointer: $(geometry "$MENU_ID")"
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

# start_ready: starts the program and waits for its icon and balloon to come
# (the balloon is the last step of the start) and the balloon to go.
start_ready() {
  start_vantrel "$@"
  wait_until 30 tray_icon_shown || fail "no tray icon"
  wait_until 30 start_finished || fail "no start-up balloon"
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
# start_second [ENV...]: another instance, in another session (no runtime
# folder, as from ssh or su, so that the single-instance guard lets it run);
# its process id in SECOND, and VANTREL_PID points at it. It is started once
# it shows its tray icon and its balloon or a notice.
start_second() {
  env -u XDG_RUNTIME_DIR "$@" "$VANTREL_EXE" >>"$E2E_WORK/vantrel.log" 2>&1 &
  SECOND=$!
  E2E_PIDS+=("$SECOND")
  VANTREL_PID=$SECOND
  wait_until 30 tray_icon_shown || fail "the second instance shows no tray icon"
  wait_until 30 start_finished || fail "the second instance did not finish starting"
}
# told_or_offered: a notice or a "Save as" window of VANTREL_PID shows.
told_or_offered() { notice_shown || window_shown '^Save as$'; }
# no_notices: no instance shows a notice (one may cover the tray icons).
no_notices() {
  local pid shown=1 keep=$VANTREL_PID
  for pid in "${E2E_PIDS[@]}"; do
    VANTREL_PID=$pid
    running "$pid" && notice_shown && shown=0
  done
  VANTREL_PID=$keep
  ((shown))
}
# click_instance PID: a click on that instance's tray icon, once no notice
# covers it (VANTREL_PID is then that one).
click_instance() {
  wait_until 30 no_notices || fail "a notice stays"
  VANTREL_PID=$1
  click_tray 1
}
# click_record PID: starts a recording in that instance (VANTREL_PID is then
# that one); the file it records into in RECORDING.
click_record() {
  click_instance "$1"
  wait_until 20 records "$1" || fail "the click started no recording in $1"
  RECORDING=$(recording_of "$1")
}
# still_records FILE: the file grows.
still_records() {
  local before
  before=$(stat -c %s "$1")
  wait_until 10 grows_beyond "$1" "$before" || fail "$1 no longer grows"
}
# stop_and_save PID NAME: stops that instance's recording and saves it as
# $MUSIC/NAME.mp3 (checked as the tone).
stop_and_save() {
  click_instance "$1"
  wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop in $1"
  save_tone_as "$2"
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

# StatusNotifierItem hosts: what the host sees over D-Bus, and the icon as
# the host draws it.

# bus_get DEST PATH INTERFACE PROPERTY: a property as gdbus prints it.
bus_get() {
  gdbus call --session --dest "$1" --object-path "$2" \
    --method org.freedesktop.DBus.Properties.Get "$3" "$4" 2>/dev/null
}
# The items registered with the watcher, as it lists them.
sni_items() {
  bus_get org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems
}
# Our item's bus name (the program's only item); false while none is there.
sni_service() {
  local service
  service=$(sni_items | grep -oE ':[0-9]+\.[0-9]+' | head -1)
  [[ -n $service ]] && echo "$service"
}
sni_registered() { sni_service >/dev/null; }
# sni_prop NAME: a property of our item, its value alone ('Vantrel' -> Vantrel).
sni_prop() {
  bus_get "$(sni_service)" /StatusNotifierItem org.kde.StatusNotifierItem "$1" |
    sed -E "s/^\(<(objectpath )?'?//; s/'?>,\)$//"
}
# sni_menu: the items of our exported menu, "LABEL on|off" a line.
sni_menu() {
  gdbus call --session --dest "$(sni_service)" --object-path "$(sni_prop Menu)" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' | "$E2E_TOOLS/dbusmenu-items.py"
}
# sni_menu_is STATE "LABEL on|off"...: the exported menu reads exactly so
# (within 5 seconds: a choice in the host's menu reaches us after it closes).
sni_menu_reads() { [[ $(sni_menu) == "$1" ]]; }
sni_menu_is() {
  local state=$1 want
  shift
  want=$(printf '%s\n' "$@")
  wait_until 5 sni_menu_reads "$want" || fail "the exported menu $state reads:
$(sni_menu)
instead of:
$want"
}

# paused_holds: the exported menu offers Resume and the recording stays as
# long as it is.
paused_holds() {
  sni_menu_is "while paused" "Rec_ord off" "_Resume on" "_Stop  [Tray Click] on" \
    "_Config...  [Tray Doulble-Click] off" "_Help... on" "E_xit on"
  sleep 1
  local size
  size=$(recording_size)
  sleep 1.5
  [[ $(recording_size) == "$size" ]] || fail "the recording grows while paused"
}

# The Xfce panel and its systray button, which holds our icon alone.
xfce_panel() { xdotool search --onlyvisible --classname '^xfce4-panel$' 2>/dev/null | head -1; }
# sni_icon_box: "X Y W H" of the icon as the host draws it.
sni_icon_box() {
  if panel_host; then
    panel_icon_box
    return
  fi
  local id
  id=$(xfce_panel)
  [[ -n $id ]] || fail "no panel to click"
  geometry "$id"
}
# click_sni BUTTON [REPEAT]: a click on the middle of the icon as the host
# draws it.
click_sni() {
  local x y w h
  read -r x y w h <<<"$(sni_icon_box)"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  xdotool click --repeat "${2:-1}" --delay 60 "$1"
}
# A menu the host opened: a new popup-menu window of any client.
new_host_popup() {  # windows-before
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [[ " $1 " == *" $id "* ]] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && { MENU_ID=$id; return 0; }
  done
  return 1
}
# sni_open_menu: a right click on the icon; the menu the host built from ours
# in MENU_ID (menu_choose and menu_refuses work on it as on ours).
sni_open_menu() {
  local before
  before=$(xdotool search --onlyvisible --name '' 2>/dev/null | tr '\n' ' ')
  MENU_ID=""
  click_sni 3
  wait_until 10 new_host_popup "$before" || fail "the right click opened no menu"
  sleep 0.3
}
# screenshot_sni NAME [MENU]: the panel, with the open menu above it; of a
# long panel, its end from a little before the icon or the menu.
screenshot_sni() {
  local x y w h mx my mw mh ix
  if panel_host; then
    read -r x y w h <<<"$(panel_box)"
    read -r ix _ <<<"$(panel_icon_box)"
    if [[ -n ${2:-} ]]; then
      read -r mx _ <<<"$(geometry "$2")"
      ((mx < ix)) && ix=$mx
    fi
    ((ix - 40 > x)) && w=$((w - (ix - 40 - x))) x=$((ix - 40))
    w=$((w - 4))
  else
    read -r x y w h <<<"$(geometry "$(xfce_panel)")"
  fi
  if [[ -n ${2:-} ]]; then
    read -r mx my mw mh <<<"$(geometry "$2")"
    w=$((mx + mw > x + w ? mx + mw - x : w))
    h=$((y + h - my))
    y=$my
  fi
  screenshot "$1" "$x" "$y" $((w + 4)) "$h"
}

# The desktop's notification banner: a window of the notification service.
notification_window() {
  local pid
  pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.Notifications \
    2>/dev/null | sed -nE 's/^\(uint32 ([0-9]+),\)$/\1/p')
  [[ -n $pid ]] && xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1
}
notification_shown() { [[ -n $(notification_window) ]]; }

# GNOME Shell (gnome-session.sh): the shell headless on Wayland with the
# AppIndicator extension. What the shell shows is read through the shell
# itself, and clicks and keys come from its own seat.
E2E_GNOME=$E2E_WORK/gnome
GNOME_EXTENSION=ubuntu-appindicators@ubuntu.com

e2e_gnome_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$E2E_TOOLS/gnome-session.sh" stop "$E2E_GNOME" || true
}

# e2e_gnome_session: the shell and its sound server (PipeWire unless
# VANTREL_SOUND_SERVER says otherwise), a 440 Hz tone playing, and a settings
# file that makes the save dialog open in $MUSIC. Xwayland runs when
# GNOME_XWAYLAND is 1; the program then chooses it by itself, as nothing
# tells it which platform to use. Screenshots are named $GNOME_SHOT-....
e2e_gnome_session() {
  trap e2e_gnome_cleanup EXIT
  E2E_SOUND=${VANTREL_SOUND_SERVER:-pipewire}
  E2E_SOUND_DIR=$E2E_GNOME/sound
  VANTREL_SOUND_SERVER=$E2E_SOUND "$E2E_TOOLS/gnome-session.sh" start "$E2E_GNOME" ||
    fail "no GNOME session"
  unset DISPLAY XAUTHORITY QT_QPA_PLATFORM
  # shellcheck disable=SC1091
  source "$E2E_GNOME/env"
  if [[ ${GNOME_XWAYLAND:-} == 1 ]]; then
    GNOME_SHOT=gnome-xwayland
    GNOME_CLIENT=X11
    E2E_NAME+=_xwayland
  else
    GNOME_SHOT=gnome
    GNOME_CLIENT=WAYLAND
  fi
  e2e_log "GNOME Shell on $WAYLAND_DISPLAY ${DISPLAY:-(no X display)}, $E2E_SOUND at $PULSE_SERVER"
  MUSIC="$HOME/Music"
  ini_last_dir "$MUSIC"
  play_tone 440
}

# gnome_extension Enable|Disable: the AppIndicator extension switched as the
# Extensions app asks the shell.
gnome_extension() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method "org.gnome.Shell.Extensions.$1Extension" "$GNOME_EXTENSION" | grep -q true
}

gnome_eval() { "$E2E_TOOLS/gnome-session.sh" eval "$E2E_GNOME" "$1"; }

# gnome_ours JS: JS run with `icon`, our indicator's panel button (found by
# the process that owns its bus name), and `windows`, our windows.
gnome_ours() {
  gnome_eval "const {Gio, GLib} = imports.gi;
const pidOf = name => Gio.DBus.session.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus', 'GetConnectionUnixProcessID', new GLib.Variant('(s)', [name]),
    null, 0, 5000, null).deepUnpack()[0];
const icon = Object.values(Main.panel.statusArea).find(a => {
    try { return a._indicator && pidOf(a._indicator.busName) === $VANTREL_PID; } catch (e) { return false; }
});
const windows = global.get_window_actors().map(a => a.meta_window)
    .filter(w => w.get_pid() === $VANTREL_PID);
const box = a => { const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
    return [x, y, w, h].map(Math.round).join(' '); };
$1"
}

# Our icon in the panel: "X Y W H"; false while there is none.
gnome_icon() {
  local box
  box=$(gnome_ours 'icon && icon.visible ? box(icon) : ""') || return 1
  [[ -n $box ]] && echo "$box"
}
gnome_icon_shown() { gnome_icon >/dev/null; }
gnome_icon_gone() { ! gnome_icon_shown; }

# gnome_click_icon BUTTON [COUNT]: a click on the middle of our icon.
gnome_click_icon() {
  local x y w h
  read -r x y w h <<<"$(gnome_icon)" || fail "no icon to click"
  "$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h / 2)) "$1" "${2:-1}"
}

# The menu the extension built from ours, open: "LABEL on|off" a line.
gnome_menu() {
  gnome_ours 'icon && icon.menu.isOpen ? icon.menu._getMenuItems()
    .filter(i => i.label && i.label.visible && i.visible)
    .map(i => i.label.text + (i.sensitive ? " on" : " off")).join("\n") : ""'
}
gnome_menu_open() { [[ -n $(gnome_menu) ]]; }
gnome_menu_closed() { ! gnome_menu_open; }

# gnome_open_menu: a click on the icon opens our menu (the host's click).
gnome_open_menu() {
  gnome_click_icon 1
  wait_until 10 gnome_menu_open || fail "the click opened no menu"
}

# gnome_choose LABEL: a click on the open menu's item of that label.
gnome_choose() {
  local x y w h
  read -r x y w h <<<"$(gnome_ours "icon.menu._getMenuItems()
    .filter(i => i.label && i.label.text === '$1').map(box)[0] || ''")"
  [[ -n $x ]] || fail "no menu item '$1' in: $(gnome_menu)"
  "$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h / 2))
  wait_until 5 gnome_menu_closed || fail "the menu item '$1' did nothing"
}

# Our windows' titles, a line each.
gnome_windows() { gnome_ours 'windows.map(w => w.get_title()).join("\n")'; }
gnome_window_shown() { gnome_windows | grep -qE "$1"; }
gnome_window_gone() { ! gnome_window_shown "$1"; }
# gnome_window NAME-REGEX: "X Y W H" of that window as drawn (with the
# decoration the program draws itself on Wayland).
gnome_window() {
  gnome_ours "(r => r ? [r.x, r.y, r.width, r.height].join(' ') : '')(windows
    .filter(w => /$1/.test(w.get_title())).map(w => w.get_buffer_rect())[0])"
}
# gnome_client NAME-REGEX: how our window of that title talks to the shell,
# X11 (through Xwayland) or WAYLAND.
gnome_client() {
  gnome_ours "const {Meta} = imports.gi;
windows.filter(w => /$1/.test(w.get_title()))
    .map(w => w.get_client_type() === Meta.WindowClientType.X11 ? 'X11' : 'WAYLAND')[0] || ''"
}
# The focused window's title.
gnome_focus() { gnome_eval 'global.display.focus_window ? global.display.focus_window.get_title() : ""'; }

# The banner shown now: "SOURCE|TITLE|BODY", empty when none.
gnome_banner() {
  gnome_eval 'const {State} = imports.ui.messageTray;
const tray = Main.messageTray, n = tray._notification;
n && tray._notificationState === State.SHOWN ? [n.source.title, n.title, n.bannerBodyText].join("|") : ""'
}
# The banner shown now as drawn: "X Y W H", empty when none.
gnome_banner_box() {
  gnome_eval 'const {State} = imports.ui.messageTray;
const tray = Main.messageTray, bin = tray._bannerBin;
if (tray._notificationState !== State.SHOWN) "";
else { const [x, y] = bin.get_transformed_position(); const [w, h] = bin.get_transformed_size();
    [x, y, w, h].map(Math.round).join(" "); }'
}

gnome_key() { "$E2E_TOOLS/gnome-session.sh" key "$E2E_GNOME" "$@"; }
gnome_type() { "$E2E_TOOLS/gnome-session.sh" type "$E2E_GNOME" "$1"; }

# gnome_screenshot NAME [X Y W H]: the screen or an area, as the shell draws it.
gnome_screenshot() {
  local name=$1
  shift
  "$E2E_TOOLS/gnome-session.sh" screenshot "$E2E_GNOME" "$E2E_SHOTS/$name.png" "$@" || return 1
  e2e_log "screenshot $E2E_SHOTS/$name.png"
}
