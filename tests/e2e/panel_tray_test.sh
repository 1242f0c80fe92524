#!/usr/bin/env bash
# The tray on a desktop panel that hosts StatusNotifierItems among its own
# widgets (E2E_PANEL: cinnamon, lxqt or mate), used as a user would: clicks
# and keys at the icon and menu as the panel draws them. The icon shows and
# changes with the sound while recording; the start-up hint is the
# desktop's notification; the host's menu works in every state with the
# mouse and with its access keys; "Save as" has the keyboard after the
# user's stop; the program's notice shows by the tray and stays out of the
# panel's taskbar; Exit ends the program.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-panels.sh"
host=${E2E_PANEL:?which panel: cinnamon, lxqt or mate}
E2E_NAME+=_$host
t_session=$(now)
e2e_recording_session --host "$host"
e2e_log "session up in $(elapsed "$t_session" "$(now)") s"

start_vantrel
wait_until 30 sni_registered || fail "no item registered with the watcher: $(sni_items)"
[[ $(sni_prop Id) == Vantrel && $(sni_prop Menu) == /MenuBar ]] ||
  fail "the item is '$(sni_prop Id)' with the menu '$(sni_prop Menu)'"
wait_until 15 host_notification_shown || fail "no start-up notification"
screenshot "$host-startup-notification"
wait_until 20 panel_icon_found || fail "the panel shows no icon of ours"
e2e_log "icon drawn at $(sni_icon_box)"
panel_icon_image "$E2E_WORK/icon-idle.png"
sni_menu_is "in Idle" "${SNI_IDLE[@]}"

# Idle: the disabled Stop does nothing by its key or the mouse; Config opens
# the settings window, which the panel's taskbar lists (so it can show ours).
sni_open_menu
screenshot_sni "$host-tray-menu-idle" "$MENU_ID"
menu_refuses s
menu_click 3
sleep 1  # room for a stop that must not come
menu_open || fail "a click on the disabled Stop closed the menu"
menu_click 4
wait_until 5 menu_closed || fail "a click on Config did nothing"
wait_until 10 settings_shown || fail "Config in the host's menu opened no settings window"
wait_until 10 taskbar_shows || fail "the panel's taskbar does not list the settings window"

# A click records and hides the settings window; the icon turns into the
# meter.
click_sni 1
t0=$(now)
wait_until 20 recording_grows || fail "the click started no recording"
wait_until 10 settings_gone || fail "the settings window stays while recording"
wait_until 10 icon_differs "$E2E_WORK/icon-idle.png" || fail "the icon does not change while recording"
screenshot_sni "$host-tray-recording"
sni_menu_is "while recording" "${SNI_RECORDING[@]}"

# A double-click while recording: the notice, by the tray, out of the taskbar.
click_sni 1 2
wait_until 10 notice_found || fail "a double-click while recording gave no notice"
# It shows for a few seconds: the looks that need it shown come first.
skips_taskbar "$E2E_NOTICE" || fail "the notice does not ask to skip the taskbar"
notice_on_taskbar_looked
wait_until 5 notice_by_tray "$E2E_NOTICE" || fail "the notice is not by the tray: $(geometry "$E2E_NOTICE")"
screenshot "$host-notice"
notice_off_taskbar
window_gone '^Save as$' || fail "a double-click stopped the recording"

# Pause with its key; in the paused menu R resumes and closes the menu.
sni_open_menu
screenshot_sni "$host-tray-menu-recording" "$MENU_ID"
menu_choose p
paused_holds
size=$(recording_size)
sni_open_menu
screenshot_sni "$host-tray-menu-paused" "$MENU_ID"
xdotool key r
wait_until 5 menu_closed || fail "R in the paused menu did nothing"
wait_until 10 recording_beyond "$size" || fail "R did not resume"
sni_menu_is "resumed by key" "${SNI_RECORDING[@]}"

# Pause and Resume with the mouse.
sni_open_menu
menu_click 2
wait_until 5 menu_closed || fail "a click on Pause did nothing"
paused_holds
size=$(recording_size)
sni_open_menu
menu_click 2
wait_until 5 menu_closed || fail "a click on Resume did nothing"
wait_until 10 recording_beyond "$size" || fail "the click on Resume did not resume"
sni_menu_is "resumed by the mouse" "${SNI_RECORDING[@]}"

# Stop with its key: "Save as" has the keyboard; meanwhile every item is off
# and the host's menu refuses them by key and by the mouse.
sni_open_menu
menu_choose s
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
wait_until 5 save_has_keyboard || fail "Save as does not have the keyboard after the stop"
sni_menu_is "while saving" "${SNI_SAVING[@]}"
sni_open_menu
screenshot_sni "$host-tray-menu-saving" "$MENU_ID"
menu_refuses x
menu_click 6
sleep 1  # room for an Exit that must not come
menu_open || fail "a click on the disabled Exit closed the menu"
running "$VANTREL_PID" || fail "the disabled Exit ended the program"
xdotool key Escape
wait_until 5 menu_closed || fail "Escape left the host's menu open"
save_typed "$host" "after the host's menu closed"
secs=$(mp3_seconds "$MUSIC/$host.mp3")
check_mp3 "$MUSIC/$host.mp3" 44100 2 440 "$secs" 0.5 2  # two joins: the resumes
e2e_log "recorded $secs s of $(elapsed "$t0" "$(now)") s"
sni_menu_is "in Idle after the recording" "${SNI_IDLE[@]}"
wait_until 10 icon_is "$E2E_WORK/icon-idle.png" || fail "the icon stays a recording's"

# Idle: a double-click opens the settings window and records nothing.
click_sni 1 2
wait_until 10 settings_shown || fail "a double-click opened no settings window"
sleep 2  # room for a recording that must not start
[[ -z $(temp_recording) ]] || fail "a double-click started a recording"

# Record with the mouse; the meter in the icon follows the sound as it
# stops and comes again; a click stops and "Save as" takes the keys.
sni_open_menu
menu_click 1
wait_until 20 recording_grows || fail "a click on Record started no recording"
wait_until 10 icon_differs "$E2E_WORK/icon-idle.png" || fail "the icon does not change while recording"
# The meter starts empty and rises with the first sound, which the panel may
# draw a moment later: the tone's meter is the one that then stays.
wait_steady 10 1 "$E2E_WORK/icon-tone.png" panel_icon_image || fail "the meter does not settle with the tone"
pactl unload-module "$E2E_TONE"
wait_until 10 icon_differs "$E2E_WORK/icon-tone.png" || fail "the meter stays up in silence"
# In silence the meter holds a second, then falls a band at a time: down
# once it stays longer than it holds.
wait_steady 15 1.5 "$E2E_WORK/icon-silence.png" panel_icon_image ||
  fail "the meter does not settle in silence"
! alike "$E2E_WORK/icon-tone.png" "$E2E_WORK/icon-silence.png" || fail "the meter shows the tone as silence"
play_tone 440
wait_until 10 icon_differs "$E2E_WORK/icon-silence.png" || fail "the meter stays down with the tone back"
click_sni 1
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the click"
save_typed "$host-2" "after the click"

# Exit with its key.
sni_open_menu
menu_choose x
wait_until 15 exited "$VANTREL_PID" || fail "Exit in the host's menu did not end the program"
wait_until 10 sni_gone || fail "the item stays registered after Exit"
echo "$host tray: ok"
