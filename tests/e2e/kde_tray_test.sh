#!/usr/bin/env bash
# The tray on KDE Plasma 5.27, on X11 (kwin_x11) or, with KDE_SESSION=wayland,
# on Wayland (kwin_wayland with Xwayland, where the program runs), driven with
# real pointer and keyboard events at the icon as Plasma's tray draws it: the
# start-up hint is Plasma's notification; a click records and the icon's
# meter moves; the host's menu follows each state (Idle, Recording, Paused,
# while "Save as" is open) and works with the mouse and with its access keys;
# "Save as" after the user's stop takes the keyboard; a double-click opens the
# settings, which take it too; the notice shows by the tray, off the taskbar;
# Exit ends the program. A stop the program makes on its own while the user
# types elsewhere opens "Save as" without the keyboard.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-kde.sh"
e2e_kde_session
kde_panel_before

start_vantrel
wait_until 30 sni_registered || fail "no item registered with the watcher: $(sni_items)"
[[ $(sni_prop Id) == Vantrel && $(sni_prop Title) == Vantrel ]] ||
  fail "the item is '$(sni_prop Id)', titled '$(sni_prop Title)'"
kde_find_icon
kde_icon_shot "$E2E_WORK/icon-idle.png"

# The start-up hint: a notification Plasma shows; the icon stays ours.
notified() { grep -q 'string "Vantrel 2004"' "$E2E_WORK/bus.log"; }
wait_until 15 notified || fail "no start-up notification"
kde_screenshot "$KDE_SHOT"-startup-notification 880 560 400 240
[[ $(sni_prop Status) == Active ]] || fail "the icon needs attention: $(sni_prop Status)"
[[ -z $(visible_windows) ]] || fail "windows at the start: $(visible_windows)"

sni_menu_is "in Idle" "${SNI_IDLE[@]}"

# Idle: the right button opens the host's menu; a disabled item's key keeps
# it open; Config's key opens the settings window, which takes the keyboard.
kde_open_menu
kde_screenshot "$KDE_SHOT"-tray-menu-idle 0 560 420 240
kde_menu_refuses s
kde_menu_choose c
wait_until 10 settings_shown || fail "Config in the host's menu opened no settings window"
has_keyboard() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
wait_until 10 has_keyboard "$(settings_window)" ||
  fail "the settings window has not the keyboard (focus: $(xdotool getwindowfocus getwindowname 2>&1))"

# A click hides the settings window and records; the icon turns into the
# level meter.
kde_click_icon 1
t0=$(now)
wait_until 20 recording_grows || fail "the click started no recording"
wait_until 10 settings_gone || fail "the settings window stays while recording"
sni_menu_is "while recording" "${SNI_RECORDING[@]}"
kde_move 640 300  # off the icon: its hover frame is not the meter
# The tone is steady: the meter rises to its level and holds there.
meter_shown() {
  kde_icon_shot "$E2E_WORK/icon-now.png" &&
    changed_box "$E2E_WORK/icon-idle.png" "$E2E_WORK/icon-now.png" >/dev/null
}
wait_until 15 meter_shown || fail "the icon shows no meter while the tone plays"
read -r x y w h <<<"$KDE_ICON"
kde_screenshot "$KDE_SHOT"-tray-recording $((x - 40)) $((y - 8)) $((w + 80)) $((h + 16))

# A double-click while recording: the notice, by the tray and off the taskbar.
kde_click_icon 1 2
wait_until 10 notice_shown || fail "a double-click while recording gave no notice"
window_gone '^Save as$' || fail "a double-click stopped the recording"
notice=$(visible_windows '^Vantrel 2004$' | head -1)
read -r nx ny nw nh <<<"$(geometry "$notice")"
e2e_log "the notice at $nx $ny ${nw}x$nh"
((ny + nh >= KDE_PANEL_TOP - 120 && ny + nh <= KDE_PANEL_TOP + 2)) ||
  fail "the notice is not by the panel: $nx $ny ${nw}x$nh (panel top $KDE_PANEL_TOP)"
xprop -id "$notice" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
  fail "the notice is on the taskbar: $(xprop -id "$notice" _NET_WM_STATE)"
kde_screenshot "$KDE_SHOT"-notice $((nx - 20)) $((ny - 20)) $((nw + 40)) $((nh + 40))

# Pause with the mouse holds the recording (the notice, at the other end of
# the panel, may still show); in the paused menu R resumes and closes the menu.
kde_open_menu
kde_screenshot "$KDE_SHOT"-tray-menu-recording 0 560 420 240
kde_menu_click Pause
tp0=$(now)
paused_holds
size=$(recording_size)
kde_open_menu
kde_screenshot "$KDE_SHOT"-tray-menu-paused 0 560 420 240
kde_menu_choose r
tp1=$(now)
wait_until 10 recording_beyond "$size" || fail "R in the paused menu did not resume"
sni_menu_is "resumed" "${SNI_RECORDING[@]}"
sleep 1  # recording time after the resume

# The user's click stops: "Save as" takes the keyboard; a name and Enter save.
kde_click_icon 1
t1=$(now)
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
sni_menu_is "while saving" "${SNI_SAVING[@]}"
wait_until 10 has_keyboard "$(window_id '^Save as$')" ||
  fail "Save as has not the keyboard (focus: $(xdotool getwindowfocus getwindowname 2>&1))"
kde_screenshot "$KDE_SHOT"-save-dialog
kde_key ctrl+a
kde_type "kde"
kde_key Return
saved "$MUSIC/kde.mp3"
secs=$(elapsed_unpaused "$t0" "$t1" "$tp0" "$tp1")
check_mp3 "$MUSIC/kde.mp3" 44100 2 440 "$secs" 2.5 1  # one join: the resume
sni_menu_is "in Idle after the recording" "${SNI_IDLE[@]}"

# Record with the mouse, Pause by its key, Resume with the mouse, Stop by its
# key; while "Save as" is open the menu refuses the mouse and the keys; then
# "Save as" saves.
kde_open_menu
kde_menu_click Record
wait_until 20 recording_grows || fail "Record in the host's menu started no recording"
kde_open_menu
kde_menu_choose p
sni_menu_is "paused by its key" "${SNI_PAUSED[@]}"
kde_open_menu
kde_menu_click Resume
sni_menu_is "resumed with the mouse" "${SNI_RECORDING[@]}"
kde_open_menu
kde_menu_choose s
wait_until 30 window_shown '^Save as$' || fail "Stop in the host's menu showed no Save as window"
kde_open_menu
kde_screenshot "$KDE_SHOT"-tray-menu-saving 0 560 420 240
kde_menu_refuses x
kde_menu_click_refused Help
kde_key Escape
wait_until 5 kde_menu_closed || fail "Escape left the menu open"
save=$(window_id '^Save as$')
read -r sx sy sw _ <<<"$(geometry "$save")"
kde_move $((sx + sw / 2)) $((sy + 12))  # the user clicks the window's title back
kde_click 1
wait_until 10 has_keyboard "$save" || fail "Save as does not take the keyboard back"
kde_key ctrl+a
kde_type "from-menu"
kde_key Return
saved "$MUSIC/from-menu.mp3"

# Idle: a double-click opens the settings window, which takes the keyboard,
# and records nothing.
kde_click_icon 1 2
wait_until 10 settings_shown || fail "a double-click opened no settings window"
wait_until 10 has_keyboard "$(settings_window)" || fail "the settings window has not the keyboard"
sleep 1  # room for a recording that must not start
[[ -z $(temp_recording) ]] || fail "a double-click started a recording"

# Exit with the mouse.
kde_open_menu
kde_menu_click Exit
wait_until 15 exited "$VANTREL_PID" || fail "Exit in the host's menu did not end the program"
wait_until 10 sni_gone || fail "the item stays registered after Exit"

# A stop the program makes on its own (a full disk: a file-size limit here)
# while the user types in another program: "Save as" opens without the
# keyboard, which stays with that program.
TYPIST_LOG=$E2E_WORK/typist.log
stdbuf -oL xev -name typist -geometry 500x300+100+100 >"$TYPIST_LOG" 2>&1 &
E2E_PIDS+=($!)
typist_window() { xdotool search --onlyvisible --name '^typist$' 2>/dev/null | head -1; }
wait_until 10 typist_window >/dev/null || fail "the typist's window did not show"
typist=$(typist_window)
E2E_FILE_LIMIT=60 start_vantrel  # blocks of 1024 bytes: about 4 s at 128 kbps
wait_until 30 sni_registered || fail "the second run registered no item"
kde_find_icon  # drawn again, in the empty tray
kde_click_icon 1
wait_until 20 recording_grows || fail "the click started no recording"
kde_move 350 250  # the user clicks into the typist and types on
kde_click 1
wait_until 5 has_keyboard "$typist" || fail "the typist has not the keyboard"
typing_until 40 window_shown kde_type || fail "no Save as window at the limit"
mark=$(wc -l <"$TYPIST_LOG")
kde_type "hello"
kde_key Escape Return
typist_got() {
  tail -n +"$((mark + 1))" "$TYPIST_LOG" | grep -A2 '^KeyPress' |
    sed -n 's/.*(keysym 0x[0-9a-f]*, \([^)]*\)).*/\1/p' | tr '\n' ' ' | grep -q 'h e l l o Escape Return $'
}
wait_until 5 typist_got || fail "the typist lost keys once Save as opened: $(tail -n 20 "$TYPIST_LOG")"
has_keyboard "$typist" || fail "Save as took the keyboard from the typist"
window_shown '^Save as$' || fail "the Save as window went"
echo "kde tray ($KDE_SESSION): ok"
