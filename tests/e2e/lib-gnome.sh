# shellcheck shell=bash
# Sourced after lib.sh by the GNOME Shell tests (gnome-session.sh): the shell
# headless on Wayland with the AppIndicator extension. What the shell shows is
# read through the shell itself, and clicks and keys come from its own seat.
E2E_GNOME=$E2E_WORK/gnome
GNOME_EXTENSION=ubuntu-appindicators@ubuntu.com

# shellcheck source=lib-sni.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-sni.sh"

# The screen as the shell draws it at a failure.
failure_screenshot() { [[ -f $E2E_GNOME/env ]] && gnome_screenshot "failed-$E2E_NAME"; }

# e2e_gnome_session: the shell and its sound server (PipeWire unless
# VANTREL_SOUND_SERVER says otherwise), a 440 Hz tone playing, and a settings
# file that makes the save dialog open in $MUSIC. Xwayland runs when
# GNOME_XWAYLAND is 1; the program then chooses it by itself, as nothing
# tells it which platform to use. Screenshots are named $GNOME_SHOT-....
e2e_gnome_session() {
  E2E_SESSION=(gnome-session.sh "$E2E_GNOME")
  trap e2e_cleanup EXIT
  E2E_SOUND=${VANTREL_SOUND_SERVER:-pipewire}
  E2E_SOUND_DIR=$E2E_GNOME/sound
  VANTREL_SOUND_SERVER=$E2E_SOUND "$E2E_TOOLS/gnome-session.sh" start "$E2E_GNOME" ||
    fail "no GNOME session"
  unset DISPLAY XAUTHORITY QT_QPA_PLATFORM
  # shellcheck disable=SC1091
  source "$E2E_GNOME/env"
  if [[ ${GNOME_XWAYLAND:-} == 1 ]]; then
    GNOME_SHOT=gnome-xwayland
    GNOME_CLIENT=X11
    E2E_NAME+=_xwayland
  else
    GNOME_SHOT=gnome
    GNOME_CLIENT=WAYLAND
  fi
  e2e_log "GNOME Shell on $WAYLAND_DISPLAY ${DISPLAY:-(no X display)}, $E2E_SOUND at $PULSE_SERVER"
  ready_to_record
}

# gnome_extension Enable|Disable: the AppIndicator extension switched as the
# Extensions app asks the shell.
gnome_extension() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method "org.gnome.Shell.Extensions.$1Extension" "$GNOME_EXTENSION" | grep -q true
}

gnome_eval() { "$E2E_TOOLS/gnome-session.sh" eval "$E2E_GNOME" "$1"; }

# gnome_ours JS: JS run with `icon`, our indicator's panel button (found by
# the process that owns its bus name), and `windows`, our windows.
gnome_ours() {
  gnome_eval "const {Gio, GLib} = imports.gi;
const pidOf = name => Gio.DBus.session.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus', 'GetConnectionUnixProcessID', new GLib.Variant('(s)', [name]),
    null, 0, 5000, null).deepUnpack()[0];
const icon = Object.values(Main.panel.statusArea).find(a => {
    try { return a._indicator && pidOf(a._indicator.busName) === $VANTREL_PID; } catch (e) { return false; }
});
const windows = global.get_window_actors().map(a => a.meta_window)
    .filter(w => w.get_pid() === $VANTREL_PID);
const box = a => { const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
    return [x, y, w, h].map(Math.round).join(' '); };
$1"
}

# Our icon in the panel: "X Y W H"; false while there is none.
gnome_icon() {
  local box
  box=$(gnome_ours 'icon && icon.visible ? box(icon) : ""') || return 1
  [[ -n $box ]] && echo "$box"
}
gnome_icon_shown() { gnome_icon >/dev/null; }
gnome_icon_gone() { ! gnome_icon_shown; }

# gnome_click_icon BUTTON [COUNT]: a click on the middle of our icon.
gnome_click_icon() {
  local x y w h
  read -r x y w h <<<"$(gnome_icon)" || fail "no icon to click"
  "$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h / 2)) "$1" "${2:-1}"
}

# The menu the extension built from ours, open: "LABEL on|off" a line.
gnome_menu() {
  gnome_ours 'icon && icon.menu.isOpen ? icon.menu._getMenuItems()
    .filter(i => i.label && i.label.visible && i.visible)
    .map(i => i.label.text + (i.sensitive ? " on" : " off")).join("\n") : ""'
}
gnome_menu_open() { [[ -n $(gnome_menu) ]]; }
gnome_menu_closed() { ! gnome_menu_open; }

# gnome_open_menu: a click on the icon opens our menu (the host's click).
gnome_open_menu() {
  gnome_click_icon 1
  wait_until 10 gnome_menu_open || fail "the click opened no menu"
}

# gnome_choose LABEL: a click on the open menu's item of that label.
gnome_choose() {
  local x y w h
  read -r x y w h <<<"$(gnome_ours "icon.menu._getMenuItems()
    .filter(i => i.label && i.label.text === '$1').map(box)[0] || ''")"
  [[ -n $x ]] || fail "no menu item '$1' in: $(gnome_menu)"
  "$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h / 2))
  wait_until 5 gnome_menu_closed || fail "the menu item '$1' did nothing"
}

# Our windows' titles, a line each.
gnome_windows() { gnome_ours 'windows.map(w => w.get_title()).join("\n")'; }
gnome_window_shown() { gnome_windows | grep -qE "$1"; }
gnome_window_gone() { ! gnome_window_shown "$1"; }
# gnome_window NAME-REGEX: "X Y W H" of that window as drawn (with the
# decoration the program draws itself on Wayland).
gnome_window() {
  gnome_ours "(r => r ? [r.x, r.y, r.width, r.height].join(' ') : '')(windows
    .filter(w => /$1/.test(w.get_title())).map(w => w.get_buffer_rect())[0])"
}
# gnome_client NAME-REGEX: how our window of that title talks to the shell,
# X11 (through Xwayland) or WAYLAND.
gnome_client() {
  gnome_ours "const {Meta} = imports.gi;
windows.filter(w => /$1/.test(w.get_title()))
    .map(w => w.get_client_type() === Meta.WindowClientType.X11 ? 'X11' : 'WAYLAND')[0] || ''"
}
# The focused window's title.
gnome_focus() { gnome_eval 'global.display.focus_window ? global.display.focus_window.get_title() : ""'; }

# The banner shown now: "SOURCE|TITLE|BODY", empty when none.
gnome_banner() {
  gnome_eval 'const {State} = imports.ui.messageTray;
const tray = Main.messageTray, n = tray._notification;
n && tray._notificationState === State.SHOWN ? [n.source.title, n.title, n.bannerBodyText].join("|") : ""'
}
# The banner shown now as drawn: "X Y W H", empty when none.
gnome_banner_box() {
  gnome_eval 'const {State} = imports.ui.messageTray;
const tray = Main.messageTray, bin = tray._bannerBin;
if (tray._notificationState !== State.SHOWN) "";
else { const [x, y] = bin.get_transformed_position(); const [w, h] = bin.get_transformed_size();
    [x, y, w, h].map(Math.round).join(" "); }'
}

gnome_key() { "$E2E_TOOLS/gnome-session.sh" key "$E2E_GNOME" "$@"; }
gnome_type() { "$E2E_TOOLS/gnome-session.sh" type "$E2E_GNOME" "$1"; }

# gnome_screenshot NAME [X Y W H]: the screen or an area, as the shell draws it.
gnome_screenshot() {
  local name=$1
  shift
  "$E2E_TOOLS/gnome-session.sh" screenshot "$E2E_GNOME" "$E2E_SHOTS/$name.png" "$@" || return 1
  e2e_log "screenshot $E2E_SHOTS/$name.png"
}
