#!/usr/bin/env bash
# The temporary folder's lock cannot be opened (a folder stands where the
# lock file belongs): neither instance takes that for ownership. Each says so
# once and records into a folder of its own, neither offers the other's live
# recording, and both save whole recordings.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session
mkdir -p "${VANTREL_APP_DIR}tmp.lock"
umask 022

start_ready
FIRST=$VANTREL_PID
click_record "$FIRST"
live=$RECORDING

start_second
wait_until 10 told_or_offered || fail "the second instance said nothing"
window_gone '^Save as$' || fail "the second instance offered the first one's live recording"
notice_shown || fail "no notice from the second instance"
wait_balloon_gone
click_record "$SECOND"
second=$RECORDING
for f in "$live" "$second"; do
  [[ $(dirname "$f") != "${VANTREL_APP_DIR}tmp" ]] || fail "$f is in the folder whose lock no one holds"
  private "$(dirname "$f")" "$f"
done
[[ $(dirname "$second") != "$(dirname "$live")" ]] || fail "both record into $(dirname "$live")"
still_records "$live"

stop_and_save "$FIRST" first
stop_and_save "$SECOND" second
echo "twoowners_nolock: ok"
