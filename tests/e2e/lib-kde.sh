# shellcheck shell=bash
# Sourced after lib.sh by the KDE Plasma tests: a private Plasma session
# (kde-session.sh) on X11 or Wayland, what Plasma shows read through KWin and
# the session bus, and real pointer and keyboard events: xdotool on X11,
# KWin's fake-input device on Wayland. The program runs on X11 (Xwayland in
# the Wayland session), so its own windows are read with xdotool on both.
# KDE_SESSION: x11 (the default) or wayland.
KDE_SESSION=${KDE_SESSION:-x11}
E2E_KDE=$E2E_WORK/kde
# Screenshots' names start so.
# shellcheck disable=SC2034
KDE_SHOT=kde-$KDE_SESSION
[[ $KDE_SESSION == x11 ]] || E2E_NAME+=_$KDE_SESSION
KWIN_FAKE_INPUT=$(dirname "$VANTREL_EXE")/kwin-fake-input
# shellcheck source=lib-sni.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-sni.sh"

# A failure shows the screen as KWin draws it (Xwayland's root shows nothing).
failure_screenshot() { [[ -f $E2E_KDE/env ]] && kde_screenshot "failed-$E2E_NAME"; }

# e2e_kde_session: the session, a 440 Hz tone playing, a settings file that
# makes the save dialog open in $MUSIC, and a record of the session bus's
# menu traffic (kde_bus_log).
e2e_kde_session() {
  E2E_SESSION=(kde-session.sh "$E2E_KDE")
  trap e2e_cleanup EXIT
  if [[ $KDE_SESSION == wayland ]]; then
    [[ -x $KWIN_FAKE_INPUT ]] || fail "no $KWIN_FAKE_INPUT (wayland-client, wayland-scanner, plasma-wayland-protocols)"
    export KWIN_FAKE_INPUT
  fi
  local t0=$SECONDS
  "$E2E_TOOLS/kde-session.sh" start "$E2E_KDE" "--$KDE_SESSION" || fail "no Plasma session"
  unset DISPLAY WAYLAND_DISPLAY
  # shellcheck disable=SC1091
  source "$E2E_KDE/env"
  export QT_QPA_PLATFORM=xcb
  e2e_log "Plasma on $KDE_SESSION (display $DISPLAY ${WAYLAND_DISPLAY:-}) up in $((SECONDS - t0)) s," \
    "$E2E_SOUND at $PULSE_SERVER"
  dbus-monitor --session "interface='com.canonical.dbusmenu'" \
    "interface='org.freedesktop.Notifications',member='Notify'" >"$E2E_WORK/bus.log" 2>&1 &
  E2E_PIDS+=($!)
  ready_to_record
}

# Pointer and keyboard, as a user's.
kde_move() {
  if [[ $KDE_SESSION == x11 ]]; then xdotool mousemove "$1" "$2"; else "$KWIN_FAKE_INPUT" move "$1" "$2"; fi
}
# kde_click BUTTON [COUNT]: where the pointer is.
kde_click() {
  if [[ $KDE_SESSION == x11 ]]; then
    xdotool click --repeat "${2:-1}" --delay 60 "$1"
  else
    "$KWIN_FAKE_INPUT" click "$1" "${2:-1}"
  fi
}
# kde_key NAME...: Return, Escape, r, ctrl+a ... (xdotool's names).
kde_key() {
  if [[ $KDE_SESSION == x11 ]]; then xdotool key --delay 40 "$@"; else "$KWIN_FAKE_INPUT" key "$@"; fi
}
kde_type() {
  if [[ $KDE_SESSION == x11 ]]; then xdotool type --delay 20 "$1"; else "$KWIN_FAKE_INPUT" type "$1"; fi
}

# kde_screenshot NAME [X Y W H]: as KWin draws it, into the screenshots folder.
kde_screenshot() {
  local name=$1
  shift
  "$E2E_TOOLS/kde-session.sh" screenshot "$E2E_KDE" "$E2E_SHOTS/$name.png" "$@" || return 1
  e2e_log "screenshot $E2E_SHOTS/$name.png"
}

# The panel's strip at the bottom of the screen (1280 x 800), where the tray
# draws our icon.
KDE_PANEL=(0 752 1280 48)
kde_panel_shot() {  # FILE
  "$E2E_TOOLS/kde-session.sh" screenshot "$E2E_KDE" "$1" "${KDE_PANEL[@]}"
}
# changed_box A B: "X Y W H" (in A's frame) of the pixels that differ between
# two images of the same size; false where none do.
changed_box() {
  local box
  # The box is measured against the corners' colour: a black frame keeps a
  # change over the whole image measurable.
  box=$(convert "$1" "$2" -compose difference -composite -threshold 8% -bordercolor black -border 1 \
    -format '%@' info: 2>/dev/null)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  ((BASH_REMATCH[1] > 1 || BASH_REMATCH[2] > 1)) || return 1
  echo "$((BASH_REMATCH[3] - 1)) $((BASH_REMATCH[4] - 1)) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# kde_panel_before: the panel as drawn before the program starts, once it
# has settled (two shots alike).
kde_panel_before() {
  E2E_ALIKE=unchanged wait_steady 20 0 "$E2E_WORK/panel-before.png" kde_panel_look ||
    fail "the panel keeps changing"
}
kde_panel_look() { kde_panel_shot "$1" || fail "no screenshot from KWin"; }
unchanged() { ! changed_box "$1" "$2" >/dev/null; }

# kde_find_icon: our icon as the tray draws it, the only change in the
# panel since kde_panel_before (the tray holds applications' icons alone);
# its box on the screen in KDE_ICON ("X Y W H").
icon_drawn() {
  local x y w h
  kde_panel_shot "$E2E_WORK/panel-now.png" || return 1
  read -r x y w h <<<"$(changed_box "$E2E_WORK/panel-before.png" "$E2E_WORK/panel-now.png")" || return 1
  # An icon's size, not a panel redrawn.
  ((w >= 12 && w <= 64 && h >= 12 && h <= 48)) || return 1
  KDE_ICON="$((x + KDE_PANEL[0])) $((y + KDE_PANEL[1])) $w $h"
  # The panel lies on the screen's bottom edge, the icon in its middle.
  KDE_PANEL_TOP=$((2 * (y + KDE_PANEL[1]) + h - KDE_PANEL[1] - KDE_PANEL[3]))
}
kde_find_icon() {
  wait_until 30 icon_drawn || fail "the tray draws no icon of ours"
  e2e_log "our icon at $KDE_ICON"
}

# kde_icon_shot FILE: our icon as drawn now.
kde_icon_shot() {
  local box
  read -ra box <<<"$KDE_ICON"
  "$E2E_TOOLS/kde-session.sh" screenshot "$E2E_KDE" "$1" "${box[@]}"
}

# kde_click_icon BUTTON [COUNT]: a click on the middle of our icon.
kde_click_icon() {
  local x y w h
  read -r x y w h <<<"$KDE_ICON"
  kde_move $((x + w / 2)) $((y + h / 2))
  sleep 0.2  # the pointer rests before the click, as a hand does
  kde_click "$1" "${2:-1}"
}

# Our menu as the host shows it: the host tells the menu's owner when it
# opens and closes it (dbusmenu's "opened" and "closed" events on its root),
# and which item a choice clicked.
menu_events() { grep -A3 'member=Event' "$E2E_WORK/bus.log" | grep -oE 'string "(opened|closed|clicked)"' | tr -d '"' | sed 's/string //'; }
kde_menu_opened() { [[ $(menu_events | grep -E 'opened|closed' | tail -1) == opened ]]; }
kde_menu_closed() { ! kde_menu_opened; }
# The host's menu window: on X11 a popup-menu window of plasmashell's; on
# Wayland the host's word alone.
kde_menu_shown() {
  kde_menu_opened || return 1
  [[ $KDE_SESSION == wayland ]] && return 0
  local before=${KDE_WINDOWS_BEFORE:-}
  new_host_popup "$before"
}

# kde_open_menu: a right click on our icon opens the host's menu of ours.
kde_open_menu() {
  KDE_WINDOWS_BEFORE=$(xdotool search --onlyvisible --name '' 2>/dev/null | tr '\n' ' ')
  kde_menu_closed || fail "a menu is open already"
  kde_click_icon 3
  wait_until 10 kde_menu_shown || fail "the right click opened no menu"
  # The menu takes the keyboard as it shows.
  sleep 0.3
}

# kde_menu_choose KEY: an enabled item by its access key; the menu closes.
kde_menu_choose() {
  kde_key "$1"
  wait_until 5 kde_menu_closed || fail "the menu item '$1' did nothing"
}
# kde_menu_refuses KEY: a disabled item by its access key; the menu stays.
kde_menu_refuses() {
  kde_key "$1"
  sleep 1.5  # room for the menu to close, which it must not
  kde_menu_opened || fail "the menu closed on the disabled item '$1'"
}

# The host's menu, drawn above the icon: Breeze's items are 26 pixels high
# and its separators 7, within 4 pixels of frame. Our menu's rows, from the
# top (Pause and Resume share one): it ends at the panel's top.
KDE_MENU_ROWS=(Record "Pause|Resume" Stop - Config - Help - Exit)
# kde_menu_point LABEL: a click on that item of the open menu.
kde_menu_point() {
  local x y w h row height=8 at found=""
  read -r x y w h <<<"$KDE_ICON"
  for row in "${KDE_MENU_ROWS[@]}"; do
    if [[ $row == - ]]; then height=$((height + 7)); else height=$((height + 26)); fi
  done
  at=$((KDE_PANEL_TOP - height + 4))
  for row in "${KDE_MENU_ROWS[@]}"; do
    if [[ $1 =~ ^($row)$ ]]; then found=$((at + 13)); break; fi
    if [[ $row == - ]]; then at=$((at + 7)); else at=$((at + 26)); fi
  done
  [[ -n $found ]] || fail "no menu row '$1'"
  kde_move $((x + w / 2 + 40)) "$found"
  sleep 0.2  # the pointer rests on the item before the click
  kde_click 1
}
# kde_menu_click LABEL: an enabled item; the menu closes.
kde_menu_click() {
  kde_menu_point "$1"
  wait_until 5 kde_menu_closed || fail "a click on '$1' in the menu did nothing"
}
# kde_menu_click_refused LABEL: a disabled item; the menu stays.
kde_menu_click_refused() {
  kde_menu_point "$1"
  sleep 1.5  # room for the menu to close, which it must not
  kde_menu_opened || fail "the menu closed on a click on the disabled '$1'"
}
