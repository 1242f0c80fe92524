#!/usr/bin/env bash
# Two instances on one application folder whose single-instance locks live in
# different places (one session with XDG_RUNTIME_DIR, one without, as from ssh
# or su): both run, but only the first owns tmp/. The second neither offers
# the first one's live recording as recovered nor empties the folder, and the
# first saves its recording whole.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

start_ready
FIRST=$VANTREL_PID
click_tray 1
wait_until 20 recording_grows || fail "the click started no recording"
live=$(temp_recording)

# The second instance, without a runtime folder: its guard is in the cache.
env -u XDG_RUNTIME_DIR "$VANTREL_EXE" >>"$E2E_WORK/vantrel.log" 2>&1 &
SECOND=$!
E2E_PIDS+=("$SECOND")
VANTREL_PID=$SECOND
wait_until 30 tray_icon_shown || fail "the second instance shows no tray icon (the guard let it run?)"
wait_until 30 start_finished || fail "the second instance did not finish starting"
window_gone '^Save as$' || fail "the second instance offered the first one's live recording"
VANTREL_PID=$FIRST
[[ -f $live ]] || fail "the second instance emptied tmp/ under the first one's recording"
before=$(stat -c %s "$live")
wait_until 10 recording_beyond "$before" || fail "the first instance no longer records into its file"

click_tray 1
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
save_tone_as "first"
running "$SECOND" || fail "the second instance ended"
VANTREL_PID=$SECOND
window_gone '^Save as$' || fail "the second instance opened a Save as window"
echo "twoowners: ok"
