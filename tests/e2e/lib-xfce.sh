# shellcheck shell=bash
# Sourced after lib.sh by the Xfce tests: Xfce's panel with its systray
# plugin alone, a StatusNotifierItem host (desktop-session.sh --host xfce).
# shellcheck source=lib-sni.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-sni.sh"

# The Xfce panel and its systray button, which holds our icon alone.
xfce_panel() { xdotool search --onlyvisible --classname '^xfce4-panel$' 2>/dev/null | head -1; }
# sni_icon_box: "X Y W H" of the icon as the host draws it.
sni_icon_box() {
  local id
  id=$(xfce_panel)
  [[ -n $id ]] || fail "no panel to click"
  geometry "$id"
}
# sni_shot_area [MENU]: the whole panel.
sni_shot_area() { geometry "$(xfce_panel)"; }
