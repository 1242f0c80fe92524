#!/usr/bin/env bash
# Under a file-size limit (ulimit -f) the program starts with the sound server
# (whose shared memory is a file that the limit refuses), records, and when
# the recording reaches the limit, tells the user and offers what was written,
# cut back to whole frames: a full disk, not a killed process.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

LIMIT_BLOCKS=100  # of 1024 bytes: about 6 s at 128 kbps
E2E_FILE_LIMIT=$LIMIT_BLOCKS

start_ready
[[ $(awk '/^Max file size/{print $5}' "/proc/$VANTREL_PID/limits") == $((LIMIT_BLOCKS * 1024)) ]] ||
  fail "the limit is not in force: $(grep 'Max file size' "/proc/$VANTREL_PID/limits")"
click_tray 1
wait_until 20 recording_grows || fail "the click started no recording"
# The recording reaches the limit by itself; the Save as window follows.
wait_until 40 window_shown '^Save as$' || fail "no Save as window at the limit"
running "$VANTREL_PID" || fail "the program was killed at the limit"
size=$(recording_size)
((size <= LIMIT_BLOCKS * 1024)) || fail "the recording is larger than the limit: $size"
save_tone_as "limited"
running "$VANTREL_PID" || fail "the program ended"
echo "filelimit: ok"
