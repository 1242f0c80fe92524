#!/usr/bin/env bash
# A desktop without a tray: after the wait for one, the control window opens.
# A recording made from it with the mouse and the keyboard is saved and
# checked as the tray's is; Exit ends the program. With a tray host that
# comes during the wait, the tray icon shows and no window does.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_session --no-tray
MUSIC="$HOME/Music"
ini_last_dir "$MUSIC"
play_tone 440

control_window() { window_id '^Vantrel$'; }
# click_in WINDOW X Y: a click at a point of a window's client area; negative
# X counts from the right edge.
click_in() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  (($2 < 0)) && set -- "$1" $((w + $2)) "$3"
  xdotool mousemove $((x + $2)) $((y + $3))
  sleep 0.2  # the pointer is there before the button goes down: no sign to wait for
  xdotool click 1
}

start_vantrel
wait_until 60 window_shown '^Vantrel$' || fail "no control window without a tray"
win=$(control_window)
screenshot control-window "$win"
# Record sits right of the meter, at the top; Exit at the bottom right.
click_in "$win" -60 25
t0=$(now)
wait_until 20 recording_grows || fail "Record started no recording"
sleep 3  # recording time, the screenshot halfway
screenshot control-window-recording "$win"
sleep 2
# Record keeps the keyboard: Space stops.
focus_window "$win"
xdotool key space
t1=$(now)
wait_until 30 window_shown '^Save as$' || fail "no Save as window after Stop"
save_as "window"
saved "$MUSIC/window.mp3"
check_mp3 "$MUSIC/window.mp3" 44100 2 440 "$(elapsed "$t0" "$t1")"

# Exit: the bottom row, below the meter.
click_in "$win" -40 124
wait_until 15 exited "$VANTREL_PID" || fail "Exit did not end the program"

start_vantrel
sleep 1  # the program looks for a tray before the host comes; nothing shows that it does
"$E2E_TOOLS/desktop-session.sh" tray "$E2E_WORK/session" || fail "no tray host"
wait_until 30 tray_icon_shown || fail "no tray icon once the tray host came"
window_gone '^Vantrel$' || fail "a control window although the tray came"

# A tray host that comes after the wait: the icon goes into it, and the
# control window stops saying that there is no tray (it shrinks without the note).
kill "$VANTREL_PID"
wait_until 15 exited "$VANTREL_PID" || fail "the program did not end"
"$E2E_TOOLS/desktop-session.sh" stop-tray "$E2E_WORK/session" || fail "the tray host did not stop"
start_vantrel
wait_until 60 window_shown '^Vantrel$' || fail "no control window without a tray"
win=$(control_window)
read -r _ _ _ with_note <<<"$(geometry "$win")"
"$E2E_TOOLS/desktop-session.sh" tray "$E2E_WORK/session" || fail "no tray host"
wait_until 30 tray_icon_shown || fail "no tray icon once the tray host came"
note_gone() { read -r _ _ _ h <<<"$(geometry "$win")"; ((h < with_note)); }
wait_until 10 note_gone || fail "the control window still says there is no tray"
screenshot control-window-tray-came "$win"
echo "control window: ok"
