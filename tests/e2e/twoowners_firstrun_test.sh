#!/usr/bin/env bash
# The first run of a system install, by a user with no state folder yet, in
# two sessions at once: the first instance makes the temporary folder's
# parent, takes its lock and records there; the second is told that another
# instance uses the folder, never offers, cuts or moves the first one's live
# recording, and records into a folder of its own. Both save whole
# recordings, and everything recorded is the user's alone.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

# <prefix>/bin beside <prefix>/share/vantrel: settings and recordings go to
# the user's XDG folders, which do not exist yet.
prefix=$E2E_WORK/usr
mkdir -p "$prefix/bin" "$prefix/share/vantrel"
cp "$VANTREL_EXE" "$prefix/bin/vantrel"
VANTREL_EXE=$prefix/bin/vantrel
unset VANTREL_APP_DIR
mkdir -p "$XDG_CONFIG_HOME/vantrel"
printf '[Recorder]\nVolume=100\nLastDir=%s/\n' "$MUSIC" >"$XDG_CONFIG_HOME/vantrel/vantrel.ini"
state=$HOME/.local/state
[[ ! -e $state ]] || fail "$state exists before the first run"
umask 022

start_ready
FIRST=$VANTREL_PID
click_record "$FIRST"
live=$RECORDING
[[ $live == "$state/vantrel/tmp/tmpfile1.mp3" ]] || fail "the first instance records into $live"

start_second
wait_until 10 told_or_offered || fail "the second instance said nothing"
window_gone '^Save as$' || fail "the second instance offered the first one's live recording"
notice_shown || fail "no notice from the second instance"
private "$(dirname "$live")" "$live"
still_records "$live"

wait_balloon_gone
click_record "$SECOND"
second=$RECORDING
[[ $(dirname "$second") != "$(dirname "$live")" ]] || fail "both record into $(dirname "$live")"
private "$(dirname "$second")" "$second"
sleep 2  # two seconds of sound in the second recording

stop_and_save "$FIRST" first
VANTREL_PID=$SECOND
window_gone '^Save as$' || fail "the second instance opened a Save as window"
stop_and_save "$SECOND" second
running "$FIRST" || fail "the first instance ended"
echo "twoowners_firstrun: ok"
