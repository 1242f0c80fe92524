#!/usr/bin/env bash
# `vantrel --record-for 3s` from a second process while the user types into
# another window: the running instance records about 3 s and stops by
# itself, "Save as" opens without taking a single key from the typist, and
# the recording waits in tmp/ as long as nobody answers. Then a start with
# the option and no instance running starts one that does the same.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

# The timer's option goes over the session bus; the XEmbed tray needs none.
private_session_bus
start_typist
# presses KEYSYM: how many presses of that key the typist got.
presses() {
  awk -v k="keysym $1," '/^KeyPress/ { p = 1 } p && index($0, k) { n++; p = 0 } END { print n + 0 }' \
    "$TYPIST_LOG"
}

start_ready
xdotool windowfocus "$(typist_window)"
wait_until 10 typist_focused || fail "the typist has no keyboard"

e2e_log "a bad value is refused and starts nothing"
status=0
errors=$(timeout 30 "$VANTREL_EXE" --record-for 3 2>&1 >/dev/null) || status=$?
[[ $status == 2 ]] || fail "--record-for 3 ended with status $status, not 2"
[[ $errors == *'--record-for needs a duration'* ]] || fail "no message for --record-for 3: $errors"
[[ -z $(temp_recording) ]] || fail "--record-for 3 started a recording"

e2e_log "--record-for 3s while the user types"
timeout 30 "$VANTREL_EXE" --record-for 3s >>"$E2E_WORK/vantrel.log" 2>&1 ||
  fail "vantrel --record-for 3s ended with status $?"
# The file is made as the recording starts (its sound follows once the
# server's stream runs, which under load takes a second or two).
wait_until 20 temp_recording >/dev/null || fail "--record-for started no recording"
t0=$(now)
# The user types on until "Save as" shows, and a little after.
sent=0
deadline=$((SECONDS + 40))
until window_shown '^Save as$'; do
  ((SECONDS < deadline)) || fail "no Save as window after the timer's stop"
  xdotool type --delay 30 "a"
  sent=$((sent + 1))
done
t1=$(now)
e2e_log "Save as $(elapsed "$t0" "$t1") s after the start, $sent keys typed meanwhile"
# Not before its time: the start was seen late, if anything.
awk -v s="$(elapsed "$t0" "$t1")" 'BEGIN { exit !(s >= 2.7) }' ||
  fail "the timer stopped after $(elapsed "$t0" "$t1") s, not 3 s"
for _ in 1 2 3 4 5; do
  xdotool type --delay 30 "a"
  sent=$((sent + 1))
done
typist_focused || fail "Save as took the keyboard from $(focus_name)"
wait_until 10 eval '(($(presses 0x61) == sent))' ||
  fail "the typist got $(presses 0x61) of $sent keys"

recording=$(temp_recording)
[[ -n $recording ]] || fail "no recording in tmp/"
e2e_log "the timer's recording: $(mp3_seconds "$recording") s"
# The tone all through, as long as the stream ran (the usual allowance for
# the null sink's bursts and the stream's start).
check_mp3 "$recording" 44100 2 440 3
# Nobody answers: it stays where it is, "Save as" waiting beside the typist.
sleep 2 # a while unanswered; nothing is expected to happen
[[ $(temp_recording) == "$recording" ]] || fail "the unanswered recording left tmp/"
window_shown '^Save as$' || fail "Save as closed unanswered"
save_tone_as timer-running

e2e_log "no instance: a start with --record-for records and stops"
kill "$VANTREL_PID"
wait_until 20 exited "$VANTREL_PID" || fail "the first instance did not end"
start_vantrel --record-for 3s
wait_until 30 tray_icon_shown || fail "no tray icon"
wait_until 30 recording_grows || fail "a start with --record-for did not record"
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the timer's stop"
save_tone_as timer-started
echo "timer: ok"
