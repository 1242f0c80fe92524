#!/usr/bin/env bash
# The Shortcut setting on an X11 desktop without a shortcuts portal: the key
# is grabbed, so Ctrl+Alt+R pressed while the user types in another window
# starts a recording and then stops it, with Num Lock on or off and held
# down a while, the window keeping the keyboard and never seeing the key.
# Then another program that holds the key first: the user is told, and the
# key stays that program's.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session
printf 'Shortcut=Ctrl+Alt+R\n' >>"${VANTREL_APP_DIR}vantrel.ini"

# The other program: xev prints every key its window gets.
TYPIST_LOG=$E2E_WORK/typist.log
stdbuf -oL xev -name typist -geometry 400x200+100+100 >"$TYPIST_LOG" 2>&1 &
E2E_PIDS+=("$!")
typist_window() { xdotool search --onlyvisible --name '^typist$' 2>/dev/null | head -1; }
wait_until 10 typist_window >/dev/null || fail "the typist's window did not show"
focus_name() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
typist_focused() { [[ $(focus_name) == typist ]]; }
typed() { grep -q "($1)" "$TYPIST_LOG"; }

start_ready
xdotool windowfocus "$(typist_window)"
wait_until 10 typist_focused || fail "the typist has no keyboard"

e2e_log "the key starts and stops a recording, Num Lock on"
xdotool key Num_Lock
# Held down a while, as a slow hand does: the server repeats the key, and
# the repeats must not stop what the press started. The hold is the test.
xdotool keydown ctrl+alt+r
sleep 1.5
xdotool keyup r alt ctrl
wait_until 20 recording_grows || fail "Ctrl+Alt+R started no recording"
window_shown '^Save as$' && fail "the key's repeats stopped the recording"
xdotool key Num_Lock
# Long enough to check as the tone: about 2.5 s at 128 kbps.
wait_until 20 recording_beyond 40000 || fail "the recording stopped growing"
xdotool key ctrl+alt+r
wait_until 30 window_shown '^Save as$' || fail "no Save as window after Ctrl+Alt+R"
typist_focused || fail "Save as took the keyboard from $(focus_name)"
xdotool type --delay 30 "q"
wait_until 10 typed "keysym 0x71, q" || fail "the typist's key went elsewhere"
! typed "keysym 0x72, r" || fail "the typist saw the shortcut's key"
save_tone_as shortcut

e2e_log "another program holds the key: told"
kill "$VANTREL_PID"
wait_until 20 exited "$VANTREL_PID" || fail "the first instance did not end"
HOLDER_LOG=$E2E_WORK/holder.log
# Debian's Python, where python3-xlib is installed.
/usr/bin/python3 -u "$E2E_TOOLS/hold-key.py" r control mod1 >"$HOLDER_LOG" 2>&1 &
E2E_PIDS+=("$!")
holding() { grep -q '^holding' "$HOLDER_LOG"; }
wait_until 10 holding || fail "the other program could not hold Ctrl+Alt+R: $(cat "$HOLDER_LOG")"
start_vantrel
wait_until 30 tray_icon_shown || fail "no tray icon"
wait_until 30 notice_shown || fail "no notice of the key held by another program"
screenshot shortcut-taken
xdotool key ctrl+alt+r
holder_pressed() { grep -q '^pressed' "$HOLDER_LOG"; }
wait_until 10 holder_pressed || fail "the other program lost its key"
[[ -z $(temp_recording) ]] || fail "a key another program holds started a recording"
echo "shortcut: ok"
