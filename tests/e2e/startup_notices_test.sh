#!/usr/bin/env bash
# A start that has something to say on an XEmbed tray: a recording left by an
# earlier run is recovered and one without sound is removed. The notices
# that say so are never covered by the start-up balloon, which stands where
# they slide out; the recovered recording's "Save as" leaves the keyboard
# alone and saves once the user clicks into it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

tmp=${VANTREL_APP_DIR}tmp
mkdir -p "$tmp"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=3" -ac 2 -ar 44100 \
  -c:a libmp3lame -b:a 128k -map_metadata -1 -id3v2_version 0 -write_xing 0 "$tmp/tmpfile1.mp3" ||
  fail "no recording to leave behind"
: >"$tmp/tmpfile2.mp3"  # no sound: removed, and told

start_vantrel
wait_until 30 tray_icon_shown || fail "no tray icon"
# Until the notices are gone: at no time does the balloon show with them.
seen_notice=0 both=0
notices_over() {
  if notice_shown; then
    seen_notice=1
    balloon_shown || return 1
    both=1
    screenshot startup-notices-covered
    return 0
  fi
  ((seen_notice))
}
WAIT_POLL_SECONDS=0.1 wait_until 20 notices_over || true
((seen_notice)) || fail "no notice of the recovery"
((both == 0)) || fail "the start-up balloon shows over the notices"
window_shown '^Save as$' || fail "the recovered recording is not offered"
[[ $(xdotool getwindowfocus getwindowname 2>/dev/null) != "Save as" ]] ||
  fail "the recovered recording's Save as took the keyboard"
save_as recovered
saved "$MUSIC/recovered.mp3"
check_mp3 "$MUSIC/recovered.mp3" 44100 2 440 3 0.5
echo "startup notices: ok"
