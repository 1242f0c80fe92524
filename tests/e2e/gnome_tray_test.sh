#!/usr/bin/env bash
# The tray on GNOME Shell with the AppIndicator extension, on Wayland and
# PipeWire, driven with the mouse through the shell's own seat: the start-up
# hint is a banner while the icon stays ours; the host's click opens our menu,
# which follows the state; a double-click records, Pause and Resume in the
# menu hold it, the next double-click stops and "Save as" takes the keyboard;
# Config opens the settings window; the notice "File's been saved." shows by
# the tray on Xwayland and as the shell's own notification on Wayland, and a
# click on either plays the file; Exit ends the program. The extension comes
# up after the program. The program chooses Xwayland by itself where the
# session has it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-gnome.sh"
e2e_gnome_session
# The file is played through the desktop's launcher: a stand-in notes what
# it was given.
mkdir -p "$E2E_WORK/bin"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$E2E_WORK" >"$E2E_WORK/bin/xdg-open"
chmod +x "$E2E_WORK/bin/xdg-open"
export PATH="$E2E_WORK/bin:$PATH"

# The host comes up a second after the program, as when the extension is
# switched on late: the program waits for it and gives no no-tray message.
watcher_up() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q true
}
watcher_gone() { ! watcher_up; }
gnome_extension Disable || fail "the extension cannot be switched off"
wait_until 10 watcher_gone || fail "the watcher stays"
start_vantrel
sleep 1.5  # the program looks for a watcher before the extension comes; nothing shows that it does
gnome_extension Enable || fail "the extension cannot be switched on"
wait_until 30 gnome_icon_shown || fail "no icon in the panel"
[[ -z $(gnome_windows) ]] || fail "windows at the start: $(gnome_windows)"
[[ $(sni_prop Id) == Vantrel && $(sni_prop Title) == Vantrel ]] ||
  fail "the item is '$(sni_prop Id)', titled '$(sni_prop Title)'"
banner_up() { [[ $(gnome_banner) == Vantrel\|* ]]; }
wait_until 15 banner_up || fail "no start-up banner (banner: '$(gnome_banner)')"
e2e_log "start-up banner: $(gnome_banner)"
gnome_screenshot "$GNOME_SHOT"-startup-banner 0 0 1024 120
# The host would draw its own attention icon meanwhile.
[[ $(sni_prop Status) == Active ]] || fail "the icon needs attention: $(sni_prop Status)"
[[ -z $(sni_prop AttentionIconName) ]] || fail "an attention icon: $(sni_prop AttentionIconName)"

# The host's click opens our menu as the host draws it.
idle=("Record on" "Pause off" "Stop  [Tray Click] off" "Config...  [Tray Doulble-Click] on"
  "Help... on" "Exit on")
gnome_open_menu
[[ $(gnome_menu) == "$(printf '%s\n' "${idle[@]}")" ]] || fail "the menu in Idle reads:
$(gnome_menu)"
read -r x y w h <<<"$(gnome_ours 'box(icon.menu.box)')"
gnome_screenshot "$GNOME_SHOT"-tray-menu-idle $((x - 8)) 0 $((w + 16)) $((y + h + 8))
gnome_choose "Config...  [Tray Doulble-Click]"
wait_until 10 gnome_window_shown '^Vantrel 2004$' || fail "Config opened no settings window"
read -r x y w h <<<"$(gnome_window '^Vantrel 2004$')"
gnome_screenshot "$GNOME_SHOT"-settings-window "$x" "$y" "$w" "$h"
[[ $(gnome_client '^Vantrel 2004$') == "$GNOME_CLIENT" ]] ||
  fail "the program runs as a $(gnome_client '^Vantrel 2004$') client, not $GNOME_CLIENT"

# A double-click records; the settings window goes.
gnome_click_icon 1 2
t0=$(now)
wait_until 20 recording_grows || fail "the double-click started no recording"
wait_until 10 gnome_window_gone '^Vantrel 2004$' || fail "the settings window stays while recording"
gnome_menu_closed || fail "the double-click opened the menu"
sni_menu_is "while recording" "${SNI_RECORDING[@]}"
sleep 1  # the meter shows sound in the screenshot
read -r x y w h <<<"$(gnome_icon)"
gnome_screenshot "$GNOME_SHOT"-tray-recording $((x - 40)) 0 $((w + 80)) "$h"
convert "$E2E_SHOTS/$GNOME_SHOT-tray-recording.png" -scale 400% "$E2E_SHOTS/$GNOME_SHOT-tray-recording-large.png"

# Pause in the host's menu holds the recording; Resume goes on.
gnome_open_menu
gnome_choose "Pause"
tp0=$(now)
paused_holds
size=$(recording_size)
gnome_open_menu
gnome_choose "Resume"
tp1=$(now)
wait_until 10 recording_beyond "$size" || fail "Resume did not record on"
sni_menu_is "resumed" "${SNI_RECORDING[@]}"
sleep 2  # recording time after the resume

# The next double-click stops: "Save as", which takes the keyboard.
gnome_click_icon 1 2
t1=$(now)
wait_until 30 gnome_window_shown '^Save as$' || fail "no Save as window after the stop"
sni_menu_is "while saving" "${SNI_SAVING[@]}"
focused() { [[ $(gnome_focus) == "Save as" ]]; }
wait_until 10 focused || fail "the Save as window has not the keyboard (focus: '$(gnome_focus)')"
gnome_screenshot "$GNOME_SHOT"-save-dialog
gnome_key Control_L+a
gnome_type "gnome"
gnome_key Return
saved "$MUSIC/gnome.mp3" gnome_window_gone
# "File's been saved.": a click on it plays the file.
played() { grep -qxE "(file://)?$MUSIC/gnome.mp3" "$E2E_WORK/opened" 2>/dev/null; }
if [[ $GNOME_CLIENT == X11 ]]; then
  # By the tray, at the top right below the shell's panel, off the task
  # switcher.
  wait_until 10 gnome_window_shown '^Vantrel 2004$' || fail "no notice after the save"
  [[ $(gnome_ours "windows.filter(w => /^Vantrel 2004$/.test(w.get_title()))
      .map(w => w.is_skip_taskbar())[0]") == true ]] || fail "the notice is in the task switcher"
  # Fully out once it is as tall as a notice is.
  notice_out() { [[ $(gnome_window '^Vantrel 2004$') == *" 121" ]]; }
  wait_until 5 notice_out || fail "the notice did not slide out: $(gnome_window '^Vantrel 2004$')"
  read -r x y w h <<<"$(gnome_window '^Vantrel 2004$')"
  e2e_log "the notice at $x $y $w $h"
  ((x + w >= 1024 - 40 && y <= 60)) || fail "the notice is not by the tray: $x $y $w $h"
  gnome_screenshot "$GNOME_SHOT"-notice $((x - 8)) 0 $((w + 16)) $((y + h + 8))
  "$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h * 3 / 5))
else
  # The shell's own notification, with no window of ours.
  saved_banner() { [[ $(gnome_banner) == "Vantrel|Vantrel 2004|File's been saved."* ]]; }
  wait_until 10 saved_banner || fail "no notification after the save (banner: '$(gnome_banner)')"
  e2e_log "notice as a notification: $(gnome_banner)"
  gnome_window_gone '^Vantrel 2004$' || fail "a notice window of ours: $(gnome_windows)"
  read -r x y w h <<<"$(gnome_banner_box)"
  gnome_screenshot "$GNOME_SHOT"-notice "$x" "$y" "$w" "$h"
  "$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h / 2))
fi
wait_until 10 played || fail "a click on the notice did not play the file (opened: $(cat "$E2E_WORK/opened" 2>/dev/null))"

secs=$(elapsed_unpaused "$t0" "$t1" "$tp0" "$tp1")
check_mp3 "$MUSIC/gnome.mp3" 44100 2 440 "$secs" 2.5 1  # one join: the resume

# Exit in the host's menu ends the program and its icon.
gnome_open_menu
gnome_choose "Exit"
wait_until 15 exited "$VANTREL_PID" || fail "Exit did not end the program"
wait_until 10 sni_gone || fail "the item stays registered after Exit"
echo "gnome tray: ok"
