#!/usr/bin/env bash
# The program is stopped (SIGSTOP) while recording, longer than the sound
# server keeps sound for it. When it runs again a notice tells of the sound
# the server dropped, and the saved file holds silence in its place: as long
# as the time it was recording, the tone on both sides of one hole.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

start_ready
click_tray 1
t0=$(now)
wait_until 20 recording_grows || fail "the click started no recording"
sleep 3  # tone before the hole, as long as the file must hold
e2e_log "the program is stopped for 16 s"
kill -STOP "$VANTREL_PID"
sleep 16  # the stop itself: longer than the server keeps sound
kill -CONT "$VANTREL_PID"
wait_until 20 notice_shown || fail "no notice of the dropped sound"
screenshot sound-dropped-notice
sleep 3  # tone after the hole
click_tray 1
t1=$(now)
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
save_as "stopped"
saved "$MUSIC/stopped.mp3"
# The server keeps 8 s for us: some 8 s are silence.
check_mp3 "$MUSIC/stopped.mp3" 44100 2 440 "$(elapsed "$t0" "$t1")" 2.5 2 5
echo "overflow: ok"
