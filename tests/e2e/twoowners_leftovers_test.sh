#!/usr/bin/env bash
# The owner of the temporary folder offers a recording a killed run left
# there; while it is offered, a second instance (another session) starts and
# records. Once the owner has dealt with the leftover it removes only what it
# found at its start: the second instance's recording, begun meanwhile, is
# neither offered nor removed, and is saved whole.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

# A run killed while recording leaves its recording behind.
start_ready
click_record "$VANTREL_PID"
leftover=$RECORDING
sleep 3  # three seconds of sound in the recording left behind
kill -KILL "$VANTREL_PID"
wait_until 10 exited "$VANTREL_PID" || fail "the first run did not end"
echo junk >"${VANTREL_APP_DIR}tmp/other.txt"

start_vantrel
FIRST=$VANTREL_PID
wait_until 30 window_shown '^Save as$' || fail "the leftover recording is not offered"

start_second
wait_balloon_gone
window_gone '^Save as$' || fail "the second instance offered the leftover the owner offers"
click_record "$SECOND"
second=$RECORDING

VANTREL_PID=$FIRST
save_tone_as recovered
[[ ! -e $leftover ]] || fail "the saved leftover is still in the temporary folder"
[[ ! -e ${VANTREL_APP_DIR}tmp/other.txt ]] || fail "what the killed run left is not removed"
[[ -f $second ]] || fail "the owner removed the second instance's recording"
still_records "$second"

stop_and_save "$SECOND" second
echo "twoowners_leftovers: ok"
