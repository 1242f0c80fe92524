#!/usr/bin/env bash
# A power cut while recording: the application folder lives on an ext4 file
# system in a loop-mounted image, and the image is copied while Vantrel
# records, as the disk stands at that moment. The copy, repaired as a boot
# would, must hold all but the last few seconds of the recording.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
DISK=$VANTREL_TEST_DIR/disk
IMAGE=$VANTREL_TEST_DIR/disk.ext4
CUT=$VANTREL_TEST_DIR/cut.ext4
mkdir -p "$DISK"
unmount_all() {
  umount -l "$DISK" 2>/dev/null || true
  umount -l "$VANTREL_TEST_DIR/cutdisk" 2>/dev/null || true
}
if ! { truncate -s 96M "$IMAGE" && mkfs.ext4 -q "$IMAGE" && mount -o loop "$IMAGE" "$DISK"; } 2>"$VANTREL_TEST_DIR/mount.log"; then
  echo "no loop device could be mounted here ($(cat "$VANTREL_TEST_DIR/mount.log")):"
  echo "the power cut is not simulated; RecordingWriter_test's sync seam covers the syncs."
  exit 0
fi
e2e_recording_session
trap 'e2e_cleanup; unmount_all' EXIT
export VANTREL_APP_DIR=$DISK/app/
mkdir -p "$VANTREL_APP_DIR"
ini_last_dir "$MUSIC"

start_ready
click_tray 1
t0=$(now)
wait_until 20 recording_grows || fail "the click started no recording"
sleep 12  # the recording the cut falls into
cp --sparse=always "$IMAGE" "$CUT"
t1=$(now)
recorded=$(elapsed "$t0" "$t1")

# The recording goes on to a normal end.
click_tray 1
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
save_as "after"
wait_until 30 window_gone '^Save as$' || fail "the Save as window stays"

# What a boot after the cut would find: the journal replayed, then the file.
rc=0
e2fsck -fy "$CUT" >"$VANTREL_TEST_DIR/fsck.log" 2>&1 || rc=$?
((rc <= 1)) || fail "the cut file system does not repair: $(tail -5 "$VANTREL_TEST_DIR/fsck.log")"
mkdir -p "$VANTREL_TEST_DIR/cutdisk"
mount -o loop,ro "$CUT" "$VANTREL_TEST_DIR/cutdisk" || fail "the cut file system does not mount"
left=$(compgen -G "$VANTREL_TEST_DIR/cutdisk/app/tmp/tmpfile*.mp3" | head -1)
[[ -n $left ]] || fail "no recording on the disk after the cut"
# The default preset is 128 kbps: bytes say how much sound reached the disk.
kept=$(mp3_seconds "$left")
e2e_log "recorded $recorded s until the cut, $kept s of it on the disk"
awk -v r="$recorded" -v k="$kept" 'BEGIN { exit !(k >= r - 5) }' ||
  fail "the cut lost more than 5 s: $kept s of $recorded s on the disk"
ffprobe -v error -show_entries format=duration -of csv=p=0 "$left" >/dev/null ||
  fail "what the cut left does not read as MP3"
echo "power cut: ok"
