# shellcheck shell=bash
# Sourced by the drivers of the StatusNotifierItem hosts (lib-xfce.sh,
# lib-panels.sh, lib-gnome.sh, lib-kde.sh): what a host sees of our item over
# D-Bus, and on the X11 hosts the icon as the host draws it and the menu the
# host builds from ours. Those drivers give sni_icon_box (our icon, "X Y W
# H") and sni_shot_area (the part of the panel a screenshot shows).

# bus_get DEST PATH INTERFACE PROPERTY: a property as gdbus prints it.
bus_get() {
  gdbus call --session --dest "$1" --object-path "$2" \
    --method org.freedesktop.DBus.Properties.Get "$3" "$4" 2>/dev/null
}
# The items registered with the watcher, as it lists them.
sni_items() {
  bus_get org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems
}
# Our item's bus name (the program's only item); false while none is there.
sni_service() {
  local service
  service=$(sni_items | grep -oE ':[0-9]+\.[0-9]+' | head -1)
  [[ -n $service ]] && echo "$service"
}
sni_registered() { sni_service >/dev/null; }
sni_gone() { ! sni_registered; }
# sni_prop NAME: a property of our item, its value alone ('Vantrel' -> Vantrel).
sni_prop() {
  bus_get "$(sni_service)" /StatusNotifierItem org.kde.StatusNotifierItem "$1" |
    sed -E "s/^\(<(objectpath )?'?//; s/'?>,\)$//"
}
# sni_menu: the items of our exported menu, "LABEL on|off" a line.
sni_menu() {
  gdbus call --session --dest "$(sni_service)" --object-path "$(sni_prop Menu)" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' | "$E2E_TOOLS/dbusmenu-items.py"
}
# sni_menu_is STATE "LABEL on|off"...: the exported menu reads exactly so
# (within 5 seconds: a choice in the host's menu reaches us after it closes).
sni_menu_reads() { [[ $(sni_menu) == "$1" ]]; }
sni_menu_is() {
  local state=$1 want
  shift
  want=$(printf '%s\n' "$@")
  wait_until 5 sni_menu_reads "$want" || fail "the exported menu $state reads:
$(sni_menu)
instead of:
$want"
}

# Our exported menu in each state, "LABEL on|off" an item.
SNI_IDLE=("Rec_ord on" "_Pause off" "_Stop  [Tray Click] off" "_Config...  [Tray Doulble-Click] on"
  "_Help... on" "E_xit on")
SNI_RECORDING=("Rec_ord off" "_Pause on" "_Stop  [Tray Click] on"
  "_Config...  [Tray Doulble-Click] off" "_Help... on" "E_xit on")
SNI_PAUSED=("Rec_ord off" "_Resume on" "_Stop  [Tray Click] on"
  "_Config...  [Tray Doulble-Click] off" "_Help... on" "E_xit on")
SNI_SAVING=("Rec_ord off" "_Pause off" "_Stop  [Tray Click] off"
  "_Config...  [Tray Doulble-Click] off" "_Help... off" "E_xit off")

# paused_holds: the exported menu offers Resume and the recording stays as
# long as it is.
paused_holds() {
  sni_menu_is "while paused" "${SNI_PAUSED[@]}"
  sleep 1
  local size
  size=$(recording_size)
  sleep 1.5
  [[ $(recording_size) == "$size" ]] || fail "the recording grows while paused"
}

# click_sni BUTTON [REPEAT]: a click on the middle of the icon as the host
# draws it.
click_sni() { click_middle "$(sni_icon_box)" "$@"; }
# A menu the host opened: a new popup-menu window of any client.
new_host_popup() {  # windows-before
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [[ " $1 " == *" $id "* ]] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && { MENU_ID=$id; return 0; }
  done
  return 1
}
# sni_open_menu: a right click on the icon; the menu the host built from ours
# in MENU_ID (menu_choose and menu_refuses work on it as on ours).
sni_open_menu() {
  local before
  before=$(xdotool search --onlyvisible --name '' 2>/dev/null | tr '\n' ' ')
  MENU_ID=""
  click_sni 3
  wait_until 10 new_host_popup "$before" || fail "the right click opened no menu"
  sleep 0.3
}
# screenshot_sni NAME [MENU]: the panel, with the open menu above it; of a
# long panel, its end from a little before the icon or the menu.
screenshot_sni() {
  local x y w h mx my mw mh
  read -r x y w h <<<"$(sni_shot_area "${2:-}")"
  if [[ -n ${2:-} ]]; then
    read -r mx my mw mh <<<"$(geometry "$2")"
    w=$((mx + mw > x + w ? mx + mw - x : w))
    h=$((y + h - my))
    y=$my
  fi
  screenshot "$1" "$x" "$y" $((w + 4)) "$h"
}

# The desktop's notification banner: a window of the notification service.
notification_window() {
  local pid
  pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.Notifications \
    2>/dev/null | sed -nE 's/^\(uint32 ([0-9]+),\)$/\1/p')
  [[ -n $pid ]] && xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1
}
notification_shown() { [[ -n $(notification_window) ]]; }
