#!/usr/bin/env bash
# A recording as a user makes it: a tone plays, a click on the tray icon
# records what is playing, a second click stops, the "Save as" window saves
# it under a typed name; then once more with the tag fields filled and
# "S&ave" pressed.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

start_ready
secs=$(record_seconds 6 tray-recording) || exit 1
screenshot save-dialog "$(window_id '^Save as$')"
save_as "tone"
saved "$MUSIC/tone.mp3"
[[ -z $(temp_recording) ]] || fail "the temporary recording is left"
check_mp3 "$MUSIC/tone.mp3" 44100 2 440 "$secs"
[[ $(tail -c 128 "$MUSIC/tone.mp3" | head -c 3) != TAG ]] || fail "an untagged save has a tag"

# Once more, with a tag.
secs=$(record_seconds 3) || exit 1
fill_tag_and_save "tagged" "Tone Title" "Tone Album" "Tone Artist" "A comment" "Jazz" "2004"
saved "$MUSIC/tagged.mp3"
check_mp3 "$MUSIC/tagged.mp3" 44100 2 440 "$secs"
# genre 8: Jazz
check_tag "$MUSIC/tagged.mp3" "Tone Title" "Tone Album" "Tone Artist" "A comment" 8 2004
echo "record: ok"
