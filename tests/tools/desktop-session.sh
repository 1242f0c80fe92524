#!/usr/bin/env bash
# A private desktop for end-to-end runs: a virtual X display, a tray host and
# a private sound server, each stopped by its process id.
#   desktop-session.sh start DIR [--host xembed|xfce|cinnamon|lxqt|mate|none]
#       starts them; writes DIR/env (DISPLAY, PULSE_SERVER, and for the
#       desktops DBUS_SESSION_BUS_ADDRESS) to source. Hosts: xembed, an X11
#       tray that embeds icons (trayer, the default); xfce, Xfce's panel with
#       only its systray plugin, a StatusNotifierItem host, on a private
#       session bus that activates Xfce's settings and notification services;
#       cinnamon, Cinnamon with a panel of its window list and its status
#       applet (items shown through xapp-sn-watcher) and its own notices;
#       lxqt, lxqt-panel with its taskbar and status notifier plugins under
#       openbox, with lxqt-notificationd; mate, mate-panel with its window list
#       and notification area under marco, with mate-notification-daemon; none.
#       Each desktop's bus activates only that desktop's services.
#       --no-tray is --host none. --panel-later: xfce's bus without the panel.
#   desktop-session.sh tray DIR [--host xembed|xfce]
#                                   starts the tray host later
#   desktop-session.sh stop-tray DIR  stops the XEmbed tray host alone
#   desktop-session.sh stop DIR     stops everything started in DIR
# VANTREL_SOUND_SERVER=pipewire runs PipeWire's PulseAudio service instead of
# PulseAudio (pipewire-server.sh); DIR/sound is the server's folder.
set -u
cmd=${1:-}
dir=${2:-}
usage="usage: $0 start|tray|stop-tray|stop DIR [--host xembed|xfce|cinnamon|lxqt|mate|none] [--panel-later]"
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "$usage" >&2
  exit 2
fi
tools=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=stop-pid.sh
source "$tools/stop-pid.sh"
# shellcheck source=wait.sh
source "$tools/wait.sh"
# shellcheck source=xvfb.sh
source "$tools/xvfb.sh"

# The tray host's window is up (it owns the tray selection by then).
trayer_up() { xdotool search --classname trayer >/dev/null 2>&1; }

start_tray() {
  # shellcheck disable=SC1091
  source "$dir/env"
  # trayer now and then exits at once on a fresh display: try again.
  local attempt
  for attempt in 1 2 3; do
    trayer --edge bottom --align right --widthtype request --height 24 \
      --SetDockType true --transparent false --tint 0x404080 \
      </dev/null >>"$dir/trayer.log" 2>&1 &
    echo $! >"$dir/trayer.pid"
    wait_alive "$(cat "$dir/trayer.pid")" 10 trayer_up && return 0
    stop_pid "$dir/trayer.pid"
    echo "desktop-session.sh: the tray host ended (attempt $attempt):" >&2
    tail -n 5 "$dir/trayer.log" >&2
    sleep 0.5
  done
  echo "desktop-session.sh: the tray host did not start (see $dir/trayer.log)" >&2
  return 1
}

# The sound server's script.
sound_server() {
  case ${VANTREL_SOUND_SERVER:-pulseaudio} in
    pipewire) echo pipewire-server.sh ;;
    *) echo pulse-server.sh ;;
  esac
}

# The panel's configuration, read by xfconfd from the session's
# XDG_CONFIG_HOME: one panel at the bottom, as long as its one plugin, the
# systray (StatusNotifierItem and XEmbed icons).
xfce_panel_config() {
  local xml=${XDG_CONFIG_HOME:-$HOME/.config}/xfce4/xfconf/xfce-perchannel-xml
  mkdir -p "$xml"
  cat >"$xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=1100;y=780"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="1"/>
      <property name="length-adjust" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="int" value="22"/>
    </property>
  </property>
</channel>
XML
}

# desktop_bus SERVICE...: the desktop's session bus, which activates only
# the services named (the system's own files for them); exported and added
# to DIR/env. The services see the display: the bus starts after it.
desktop_bus() {
  local services=$dir/bus-services bus s
  mkdir -p "$services"
  for s in "$@"; do
    cp "/usr/share/dbus-1/services/$s.service" "$services/"
  done
  bus=$("$tools/session-bus.sh" start "$dir/bus" --services "$services") || return 1
  echo "export $bus" >>"$dir/env"
  export "${bus?}"
}

# bus_name_owned NAME
bus_name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# run_host NAME COMMAND...: a desktop program in the background, logged to
# DIR/NAME.log; its id in DIR/host-NAME.pid (stop stops them all).
run_host() {
  local name=$1
  shift
  "$@" </dev/null >>"$dir/$name.log" 2>&1 &
  echo $! >"$dir/host-$name.pid"
}

# wait_host NAME SECONDS CONDITION...: true once CONDITION holds, false when
# the program NAME ended or SECONDS passed first.
wait_host() {
  local name=$1
  wait_alive "$(cat "$dir/host-$name.pid")" "$2" "${@:3}" && return 0
  echo "desktop-session.sh: $name did not start (see $dir/$name.log):" >&2
  tail -n 5 "$dir/$name.log" >&2
  return 1
}

# A window manager runs: it names its check window on the root window.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# The Xfce host: a session bus that activates only xfconfd and
# xfce4-notifyd, then the panel (unless --panel-later).
start_xfce() {
  # shellcheck disable=SC1091
  source "$dir/env"
  desktop_bus org.xfce.Xfconf org.xfce.xfce4-notifyd.Notifications || return 1
  ((panel_later)) || start_xfce_panel
}

# Cinnamon: one panel at the bottom with the window list and the status
# applet; its settings through dconf on the desktop's bus. xapp-sn-watcher
# turns StatusNotifierItems into the applet's icons, and serves only the
# desktops it is told it runs on. Mesa draws for it in software on Xvfb.
start_cinnamon() {
  # shellcheck disable=SC1091
  source "$dir/env"
  export XDG_CURRENT_DESKTOP=X-Cinnamon LIBGL_ALWAYS_SOFTWARE=1
  echo "export XDG_CURRENT_DESKTOP=X-Cinnamon" >>"$dir/env"
  desktop_bus ca.desrt.dconf org.x.StatusNotifierWatcher || return 1
  gsettings set org.cinnamon panels-enabled "['1:0:bottom']" &&
    gsettings set org.cinnamon enabled-applets \
      "['panel1:left:0:window-list@cinnamon.org:1', 'panel1:right:0:xapp-status@cinnamon.org:2']" ||
    { echo "desktop-session.sh: Cinnamon's panel was not stored" >&2; return 1; }
  run_host cinnamon cinnamon
  # The status applet is up once it watches for icons.
  wait_host cinnamon 60 bus_name_owned org.x.StatusIconMonitor.cinnamon_0 || return 1
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.StartServiceByName org.x.StatusNotifierWatcher 0 >/dev/null &&
    wait_host cinnamon 20 bus_name_owned org.kde.StatusNotifierWatcher
}

# The LXQt panel's layout: one panel at the bottom, its taskbar, then its
# status notifier plugin (the StatusNotifierItem host and watcher).
lxqt_panel_config() {
  cat <<'INI'
[General]
__userfile__=true
panels=panel1

[panel1]
alignment=-1
position=Bottom
panelSize=32
iconSize=22
lineCount=1
width=100
width-percent=true
hidable=false
background-color=#d6d6d6
font-color=#000000
plugins=taskbar, statusnotifier

[taskbar]
type=taskbar

[statusnotifier]
type=statusnotifier
INI
}

start_lxqt() {
  # shellcheck disable=SC1091
  source "$dir/env"
  # Qt programs, on this display whatever the caller's platform.
  export QT_QPA_PLATFORM=xcb
  desktop_bus || return 1
  run_host openbox openbox
  wait_host openbox 20 wm_running || return 1
  # Notices that time out unread would otherwise add the service's own item
  # to the panel, beside ours.
  local config=${XDG_CONFIG_HOME:-$HOME/.config}/lxqt
  mkdir -p "$config"
  printf '[General]\nunattendedMaxNum=0\n' >"$config/notifications.conf"
  run_host lxqt-notificationd lxqt-notificationd
  lxqt_panel_config >"$dir/lxqt-panel.conf"
  run_host lxqt-panel lxqt-panel --config "$dir/lxqt-panel.conf"
  wait_host lxqt-notificationd 20 bus_name_owned org.freedesktop.Notifications &&
    wait_host lxqt-panel 30 bus_name_owned org.kde.StatusNotifierWatcher
}

# mate_object ID IID: an applet on the bottom panel (the window list at the
# start, the notification area at the end).
mate_object() {
  local o=org.mate.panel.object:/org/mate/panel/objects/$1/
  gsettings set "$o" object-type applet &&
    gsettings set "$o" applet-iid "$2" &&
    gsettings set "$o" toplevel-id bottom &&
    gsettings set "$o" position 0 &&
    gsettings set "$o" locked true &&
    if [[ $1 == notification-area ]]; then gsettings set "$o" relative-to-edge end; fi
}

# MATE: mate-panel at the bottom with the window list and the notification
# area (which hosts StatusNotifierItems too), each an applet the bus starts.
start_mate() {
  # shellcheck disable=SC1091
  source "$dir/env"
  desktop_bus ca.desrt.dconf org.mate.panel.applet.NotificationAreaAppletFactory \
    org.mate.panel.applet.WnckletFactory org.freedesktop.mate.Notifications || return 1
  local t=org.mate.panel.toplevel:/org/mate/panel/toplevels/bottom/
  gsettings set org.mate.panel toplevel-id-list "['bottom']" &&
    gsettings set org.mate.panel object-id-list "['window-list', 'notification-area']" &&
    gsettings set "$t" orientation bottom && gsettings set "$t" size 32 &&
    gsettings set "$t" expand true &&
    mate_object window-list WnckletFactory::WindowListApplet &&
    mate_object notification-area NotificationAreaAppletFactory::NotificationArea ||
    { echo "desktop-session.sh: the MATE panel's layout was not stored" >&2; return 1; }
  run_host marco marco --no-composite
  wait_host marco 20 wm_running || return 1
  run_host mate-panel mate-panel
  wait_host mate-panel 30 bus_name_owned org.kde.StatusNotifierWatcher
}

# The desktops' programs, then their bus (which stops what it started).
stop_desktop() {
  local f
  for f in "$dir"/host-*.pid; do
    [[ -f $f ]] && stop_pid "$f"
  done
  [[ -d $dir/bus ]] && "$tools/session-bus.sh" stop "$dir/bus"
  return 0
}

# The panel, ready once its tray watches for items.
start_xfce_panel() {
  # shellcheck disable=SC1091
  source "$dir/env"
  xfce_panel_config
  xfce4-panel --disable-wm-check </dev/null >>"$dir/xfce4-panel.log" 2>&1 &
  echo $! >"$dir/xfce4-panel.pid"
  wait_alive "$(cat "$dir/xfce4-panel.pid")" 15 bus_name_owned org.kde.StatusNotifierWatcher && return 0
  echo "desktop-session.sh: the Xfce panel did not start (see $dir/xfce4-panel.log)" >&2
  return 1
}

# Services the bus started for the panel end with their bus; stop them by id
# first all the same.
stop_xfce() {
  stop_pid "$dir/xfce4-panel.pid"
  [[ -d $dir/bus ]] || return 0
  local name pid
  for name in org.xfce.Xfconf org.freedesktop.Notifications; do
    pid=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus/session.socket gdbus call --session \
      --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
      sed -nE 's/^\(uint32 ([0-9]+),\)$/\1/p') || true
    [[ -n $pid ]] && echo "$pid" >"$dir/activated.pid" && stop_pid "$dir/activated.pid"
  done
  "$tools/session-bus.sh" stop "$dir/bus"
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/env"
  local n=""
  for _ in 1 2 3; do
    n=$(xvfb_start "$dir") && break
    n=""
  done
  if [[ -z $n ]]; then
    echo "desktop-session.sh: Xvfb did not start (see $dir/xvfb.log)" >&2
    stop
    return 1
  fi
  local pulse
  sound_server >"$dir/sound.tool"
  if ! pulse=$("$tools/$(cat "$dir/sound.tool")" start "$dir/sound"); then
    stop
    return 1
  fi
  printf 'export DISPLAY=:%s\nexport %s\n' "$n" "$pulse" >"$dir/env"
  local ok=0
  case $host in
    xembed) start_tray || ok=1 ;;
    xfce) start_xfce || ok=1 ;;
    cinnamon) start_cinnamon || ok=1 ;;
    lxqt) start_lxqt || ok=1 ;;
    mate) start_mate || ok=1 ;;
  esac
  if ((ok)); then
    stop
    return 1
  fi
  return 0
}

stop() {
  stop_xfce
  stop_desktop
  stop_pid "$dir/trayer.pid"
  stop_pid "$dir/xvfb.pid"
  [[ -f $dir/sound.tool ]] && "$tools/$(cat "$dir/sound.tool")" stop "$dir/sound"
  return 0
}

host=xembed panel_later=0
shift 2
while (($#)); do
  case $1 in
    --host) host=${2:-}; shift ;;
    --no-tray) host=none ;;
    --panel-later) panel_later=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
case $host in
  xembed | xfce | cinnamon | lxqt | mate | none) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

case $cmd in
  start) start ;;
  tray) if [[ $host == xfce ]]; then start_xfce_panel; else start_tray; fi ;;
  stop-tray) stop_pid "$dir/trayer.pid" ;;
  stop) stop ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
