#!/usr/bin/env bash
# The tray's menu and double-click as the state says: in Idle Stop is disabled
# and Config opens the settings window; a click hides it and records; while
# recording Config is disabled, a double-click opens nothing but a notice,
# Pause holds the recording and Resume goes on; Exit while recording shows
# the save dialog first (the right button opens no menu meanwhile), saves and
# ends. After a restart a double-click in Idle opens the settings window and
# records nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session
start_ready

# Idle.
open_menu
screenshot tray-menu-idle "$MENU_ID"
menu_refuses s
window_gone '^Save as$' || fail "Stop worked in Idle"
[[ -z $(temp_recording) ]] || fail "Stop in Idle started a recording"
menu_choose c
wait_until 10 settings_shown || fail "Config opened no settings window"
screenshot settings-window "$(settings_window)"

# Recording: a click hides the settings window and records.
click_tray 1
t0=$(now)
wait_until 20 recording_grows || fail "the click started no recording"
wait_until 10 settings_gone || fail "the settings window stays while recording"
click_tray 1 2
wait_until 10 notice_shown || fail "a double-click while recording gave no notice"
screenshot notice-config-disabled
settings_gone || fail "a double-click opened the settings while recording"
window_gone '^Save as$' || fail "a double-click stopped the recording"
open_menu
screenshot tray-menu-recording "$MENU_ID"
menu_refuses c
settings_gone || fail "Config worked while recording"
# Pause holds the recording still; the menu then offers Resume.
menu_choose p
tp0=$(now)
sleep 1  # what was captured before the pause reaches the file
size=$(recording_size)
sleep 1.5  # room for growth that must not come
[[ $(recording_size) == "$size" ]] || fail "the recording grows while paused"
open_menu
menu_choose r
tp1=$(now)
wait_until 10 recording_beyond "$size" || fail "Resume did not record on"
sleep 1  # recording time after the resume
open_menu
menu_choose x
wait_until 30 window_shown '^Save as$' || fail "Exit while recording showed no Save as window"
secs=$(elapsed_unpaused "$t0" "$(now)" "$tp0" "$tp1")
running "$VANTREL_PID" || fail "Exit ended before the recording was saved"
# While "Save as" is open the right button opens nothing.
before=$(visible_windows | tr '\n' ' ')
click_tray 3
sleep 1.5  # room for a menu that must not open
! new_popup "$before" || fail "a menu opened while saving"
save_as "on-exit"
wait_until 30 exited "$VANTREL_PID" || fail "the program runs on after Exit and the save"
wait_until 10 test -s "$MUSIC/on-exit.mp3" || fail "Exit lost the recording"
check_mp3 "$MUSIC/on-exit.mp3" 44100 2 440 "$secs" 2.5 1  # one join: the resume

# Idle again, after a restart: a double-click opens the settings only.
start_ready
click_tray 1 2
wait_until 10 settings_shown || fail "a double-click opened no settings window"
sleep 2  # room for a recording that must not start
[[ -z $(temp_recording) ]] || fail "a double-click started a recording"
echo "settings and menu: ok"
