#!/usr/bin/env bash
# `vantrel --toggle` from a second process, as a desktop's keyboard shortcut
# runs it: it records and stops the running instance while the user types in
# another window, which keeps the keyboard when "Save as" opens. Then a start
# with --toggle and no instance running starts one that records.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

# The remote needs a session bus; the XEmbed tray none.
private_session_bus

# The shortcut's process: hands the option over and ends.
shortcut() {
  timeout 30 "$VANTREL_EXE" "$@" >>"$E2E_WORK/vantrel.log" 2>&1 ||
    fail "vantrel $* ended with status $?"
}

start_typist

start_ready
xdotool windowfocus "$(typist_window)"
wait_until 10 typist_focused || fail "the typist has no keyboard"

e2e_log "a running instance records and stops"
shortcut --toggle
wait_until 20 recording_grows || fail "--toggle started no recording"
# Long enough to check as the tone: about 2.5 s at 128 kbps.
wait_until 20 recording_beyond 40000 || fail "the recording stopped growing"
shortcut --toggle
wait_until 30 window_shown '^Save as$' || fail "no Save as window after --toggle"
typist_focused || fail "Save as took the keyboard from $(focus_name)"
xdotool type --delay 30 "q"
wait_until 10 typed "keysym 0x71, q" || fail "the typist's key went elsewhere"
# Refused while "Save as" is open: it is the same window afterwards.
save_id=$(window_id '^Save as$')
shortcut --toggle
recordings() { compgen -G "${VANTREL_APP_DIR}tmp/tmpfile*.mp3" | wc -l; }
[[ $(visible_windows '^Save as$') == "$save_id" && $(recordings) == 1 ]] ||
  fail "--toggle acted while Save as was open"
save_tone_as remote-running

e2e_log "no instance: a start with --toggle records"
kill "$VANTREL_PID"
wait_until 20 exited "$VANTREL_PID" || fail "the first instance did not end"
start_vantrel --toggle
wait_until 30 tray_icon_shown || fail "no tray icon"
wait_until 30 recording_grows || fail "a start with --toggle did not record"
wait_until 20 recording_beyond 40000 || fail "the recording stopped growing"
shortcut --toggle
wait_until 30 window_shown '^Save as$' || fail "no Save as window after --toggle"
save_tone_as remote-started
echo "remote: ok"
