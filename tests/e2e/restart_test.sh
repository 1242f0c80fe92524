#!/usr/bin/env bash
# The sound server restarts while the program runs (an update, a crash): the
# next click records again without restarting the program. While the server
# is gone, a click says so and the tray icon is the idle icon again.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

pulse_dir=$E2E_WORK/session/sound
restart_server() {
  "$E2E_TOOLS/pulse-server.sh" stop "$pulse_dir"
  "$E2E_TOOLS/pulse-server.sh" start "$pulse_dir" >/dev/null || fail "the sound server did not start again"
  play_tone 440
}
tray_picture() { import -window "$(tray_icon_window)" "$E2E_WORK/$1.png"; }
same_picture() { [[ $(compare -metric AE "$E2E_WORK/$1.png" "$E2E_WORK/$2.png" null: 2>&1) == 0 ]]; }
# records SECONDS of the tone, saves it as NAME and checks it.
record_and_check() {
  local secs
  secs=$(record_seconds "$2") || exit 1
  save_as "$1"
  wait_until 30 window_gone '^Save as$' || fail "the Save as window stays after Enter"
  wait_until 10 test -s "$MUSIC/$1.mp3" || fail "no $1.mp3: the click did not record"
  check_mp3 "$MUSIC/$1.mp3" 44100 2 440 "$secs"
}

start_ready
tray_picture idle
e2e_log "the sound server restarts on the same socket"
restart_server
record_and_check after-restart 4

e2e_log "the sound server is gone"
"$E2E_TOOLS/pulse-server.sh" stop "$pulse_dir"
click_tray 1
wait_until 20 window_shown '^Vantrel$' || fail "no message when the server is gone"
[[ -z $(temp_recording) ]] || fail "a recording was started without a server"
focus_window "$(window_id '^Vantrel$')"
xdotool key Return
wait_until 10 window_gone '^Vantrel$' || fail "the message stays"
# The tray repaints the icon a moment after the message closes.
icon_is_idle() { tray_picture after-failure && same_picture idle after-failure; }
wait_until 5 icon_is_idle || fail "the tray icon is not the idle icon after the failed start"

e2e_log "the sound server is back"
"$E2E_TOOLS/pulse-server.sh" start "$pulse_dir" >/dev/null || fail "the sound server did not start again"
play_tone 440
record_and_check server-back 3
echo "restart: ok"
