#!/usr/bin/env bash
# The tray on a StatusNotifierItem host, Xfce's panel with its systray, driven
# with the mouse as a user would: the host draws our icon and builds its menu
# from the one we export. A click records and the next stops; the right button
# opens our menu, whose items follow the state (read over D-Bus as the host
# reads them); a double-click opens the settings; Help, Config, Pause, Resume
# and Exit work from the host's menu; the start-up hint is a banner of the
# desktop's notification service and the icon stays ours meanwhile.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xfce.sh"
e2e_recording_session --host xfce
# Help opens through the desktop's launcher: a stand-in notes what it was given.
mkdir -p "$E2E_WORK/bin"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$E2E_WORK" >"$E2E_WORK/bin/xdg-open"
chmod +x "$E2E_WORK/bin/xdg-open"
export PATH="$E2E_WORK/bin:$PATH"

start_vantrel
wait_until 30 sni_registered || fail "no item registered with the watcher: $(sni_items)"
[[ $(sni_prop Id) == Vantrel && $(sni_prop Title) == Vantrel ]] ||
  fail "the item is '$(sni_prop Id)', titled '$(sni_prop Title)'"
[[ $(sni_prop Menu) == /MenuBar ]] || fail "no exported menu: '$(sni_prop Menu)'"
wait_until 15 notification_shown || fail "no start-up banner"
e2e_log "start-up banner: $(xdotool getwindowname "$(notification_window)")"
screenshot xfce-startup-banner "$(notification_window)"
# Qt's own balloon would turn the icon into an attention icon meanwhile.
[[ $(sni_prop Status) == Active ]] || fail "the icon needs attention: $(sni_prop Status)"
[[ -z $(sni_prop AttentionIconName) ]] || fail "an attention icon: $(sni_prop AttentionIconName)"
sni_menu_is "in Idle" "${SNI_IDLE[@]}"

# The right button opens our menu as the host draws it; Config is in it.
sni_open_menu
screenshot_sni xfce-tray-menu-idle "$MENU_ID"
menu_refuses s
menu_choose c
wait_until 10 settings_shown || fail "Config in the host's menu opened no settings window"

# A click hides the settings window and records.
click_sni 1
t0=$(now)
wait_until 20 recording_grows || fail "the click started no recording"
wait_until 10 settings_gone || fail "the settings window stays while recording"
sni_menu_is "while recording" "${SNI_RECORDING[@]}"
click_sni 1 2
wait_until 10 notice_shown || fail "a double-click while recording gave no notice"
window_gone '^Save as$' || fail "a double-click stopped the recording"

# Pause holds the recording; the host's menu then offers Resume.
sni_open_menu
screenshot_sni xfce-tray-menu-recording "$MENU_ID"
menu_choose p
tp0=$(now)
paused_holds
size=$(recording_size)
sni_open_menu
# Resume's own key, which no other item shares (the disabled Record included).
xdotool key r
wait_until 5 menu_closed || fail "Resume did nothing"
tp1=$(now)
wait_until 10 recording_beyond "$size" || fail "Resume did not record on"
sni_menu_is "resumed" "${SNI_RECORDING[@]}"
sleep 1  # recording time after the resume

# A click stops: "Save as", and every item off while it is open.
click_sni 1
t1=$(now)
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
sni_menu_is "while saving" "${SNI_SAVING[@]}"
secs=$(elapsed_unpaused "$t0" "$t1" "$tp0" "$tp1")
save_as "xfce"
saved "$MUSIC/xfce.mp3"
check_mp3 "$MUSIC/xfce.mp3" 44100 2 440 "$secs" 2.5 1  # one join: the resume
sni_menu_is "in Idle after the recording" "${SNI_IDLE[@]}"

# Idle: a double-click opens the settings window and records nothing.
click_sni 1 2
wait_until 10 settings_shown || fail "a double-click opened no settings window"
sleep 2  # room for a recording that must not start
[[ -z $(temp_recording) ]] || fail "a double-click started a recording"

# Record in the host's menu records; Stop stops.
sni_open_menu
menu_choose o
wait_until 20 recording_grows || fail "Record in the host's menu started no recording"
sni_open_menu
menu_choose s
wait_until 30 window_shown '^Save as$' || fail "Stop in the host's menu showed no Save as window"
save_as "from-menu"
saved "$MUSIC/from-menu.mp3"

# Help, then Exit.
sni_open_menu
menu_choose h
wait_until 10 grep -qE 'vantrel.chm|help/index.html' "$E2E_WORK/opened" || fail "Help opened nothing"
sni_open_menu
menu_choose x
wait_until 15 exited "$VANTREL_PID" || fail "Exit in the host's menu did not end the program"
wait_until 10 sni_gone || fail "the item stays registered after Exit"
echo "xfce tray: ok"
