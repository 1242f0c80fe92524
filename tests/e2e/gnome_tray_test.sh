#!/usr/bin/env bash
# The tray on GNOME Shell with the AppIndicator extension, on Wayland and
# PipeWire, driven with the mouse through the shell's own seat: the start-up
# hint is a banner while the icon stays ours; the host's click opens our menu,
# which follows the state; a double-click records, Pause and Resume in the
# menu hold it, the next double-click stops and "Save as" takes the keyboard;
# Config opens the settings window; Exit ends the program. The extension comes
# up after the program.
source "$(dirname "$0")/lib.sh"
e2e_gnome_session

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

# A double-click records; the settings window goes.
gnome_click_icon 1 2
t0=$(now)
wait_until 20 recording_grows || fail "the double-click started no recording"
wait_until 10 gnome_window_gone '^Vantrel 2004$' || fail "the settings window stays while recording"
gnome_menu_closed || fail "the double-click opened the menu"
recording=("Rec_ord off" "_Pause on" "_Stop  [Tray Click] on"
  "_Config...  [Tray Doulble-Click] off" "_Help... on" "E_xit on")
sni_menu_is "while recording" "${recording[@]}"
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
sni_menu_is "resumed" "${recording[@]}"
sleep 2  # recording time after the resume

# The next double-click stops: "Save as", which takes the keyboard.
gnome_click_icon 1 2
t1=$(now)
wait_until 30 gnome_window_shown '^Save as$' || fail "no Save as window after the stop"
sni_menu_is "while saving" "Rec_ord off" "_Pause off" "_Stop  [Tray Click] off" \
  "_Config...  [Tray Doulble-Click] off" "_Help... off" "E_xit off"
focused() { [[ $(gnome_focus) == "Save as" ]]; }
wait_until 10 focused || fail "the Save as window has not the keyboard (focus: '$(gnome_focus)')"
gnome_screenshot "$GNOME_SHOT"-save-dialog
gnome_key Control_L+a
gnome_type "gnome"
gnome_key Return
wait_until 30 gnome_window_gone '^Save as$' || fail "the Save as window stays after Enter"
wait_until 10 test -s "$MUSIC/gnome.mp3" || fail "no $MUSIC/gnome.mp3 (found: $(find "$HOME" -name '*.mp3'))"
secs=$(awk -v all="$(elapsed "$t0" "$t1")" -v paused="$(elapsed "$tp0" "$tp1")" \
  'BEGIN { printf "%.2f", all - paused }')
check_mp3 "$MUSIC/gnome.mp3" 44100 2 440 "$secs" 2.5 1  # one join: the resume

# Exit in the host's menu ends the program and its icon.
gnome_open_menu
gnome_choose "Exit"
wait_until 15 exited "$VANTREL_PID" || fail "Exit did not end the program"
wait_until 10 sh -c "! gdbus call --session --dest org.kde.StatusNotifierWatcher \
  --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
  org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems | grep -q ':'" ||
  fail "the item stays registered after Exit"
echo "gnome tray: ok"
