#!/usr/bin/env bash
# A StatusNotifierItem host that comes up after the program, as at login: the
# program waits for it and shows its icon there, with its menu, rather than a
# no-tray message or an XEmbed icon in the same panel.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xfce.sh"
e2e_session --host xfce --panel-later

start_vantrel
sleep 1  # the program looks for a tray before the panel comes; nothing shows that it does
"$E2E_TOOLS/desktop-session.sh" tray "$E2E_WORK/session" --host xfce || fail "no Xfce panel"
wait_until 30 sni_registered || fail "no item registered once the panel came"
[[ $(sni_prop Menu) == /MenuBar ]] || fail "no exported menu: '$(sni_prop Menu)'"
sleep 1  # room for a window that must not show
# Neither a no-tray message nor an XEmbed icon: no window of ours shows.
[[ -z $(visible_windows) ]] || fail "windows of ours show: $(visible_windows | tr '\n' ' ')"
sni_open_menu
menu_choose x
wait_until 15 exited "$VANTREL_PID" || fail "Exit in the host's menu did not end the program"
echo "xfce, panel after the program: ok"
