#!/usr/bin/env bash
# On GNOME Shell, the windows the user's own click opens take the keyboard:
# the icon's menu opened and closed with Escape, a double-click records, the
# next stops, and "Save as" has the keyboard, so the name typed goes there;
# then Config in the icon's menu opens the settings window, which has it too.
# That last on Xwayland only: on Wayland the shell now and then leaves no
# window the keyboard then (most likely as its menu's grab ends after the
# window mapped), and without a token from the host the program has no way
# to ask for it again.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-gnome.sh"
e2e_gnome_session

start_vantrel
wait_until 30 gnome_icon_shown || fail "no icon in the panel"
# The start is over once its banner shows.
banner_up() { [[ $(gnome_banner) == Vantrel\|* ]]; }
wait_until 30 banner_up || fail "no start-up banner"

# The menu, opened with a click and closed with Escape.
gnome_open_menu
gnome_key Escape
wait_until 5 gnome_menu_closed || fail "Escape did not close the menu"

gnome_click_icon 1 2
wait_until 20 recording_grows || fail "the double-click started no recording"
sleep 2  # recording time
gnome_click_icon 1 2
wait_until 30 gnome_window_shown '^Save as$' || fail "no Save as window after the stop"
save_focused() { [[ $(gnome_focus) == "Save as" ]]; }
wait_until 10 save_focused || fail "Save as has not the keyboard (focus: '$(gnome_focus)')"
gnome_key Control_L+a
gnome_type "focus"
gnome_key Return
wait_until 30 gnome_window_gone '^Save as$' || fail "the Save as window stays after Enter"
wait_until 10 test -s "$MUSIC/focus.mp3" ||
  fail "the name typed did not reach Save as (found: $(find "$HOME" -name '*.mp3'))"

# Config in the menu: the settings window, with the keyboard.
if [[ $GNOME_CLIENT == X11 ]]; then
  gnome_open_menu
  gnome_choose "Config...  [Tray Doulble-Click]"
  settings_focused() { [[ $(gnome_focus) == "Vantrel 2004" ]]; }
  wait_until 10 settings_focused || fail "the settings window has not the keyboard (focus: '$(gnome_focus)')"
fi
kill "$VANTREL_PID"
wait_until 15 exited "$VANTREL_PID" || fail "the program did not end"
echo "gnome focus: ok"
