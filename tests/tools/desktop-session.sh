#!/usr/bin/env bash
# A private desktop for end-to-end runs: a virtual X display, a tray host and
# a private sound server, each stopped by its process id.
#   desktop-session.sh start DIR [--host xembed|xfce|none]
#       starts them; writes DIR/env (DISPLAY, PULSE_SERVER, and for xfce
#       DBUS_SESSION_BUS_ADDRESS) to source. Hosts: xembed, an X11 tray that
#       embeds icons (trayer, the default); xfce, Xfce's panel with only its
#       systray plugin, a StatusNotifierItem host, on a private session bus
#       that activates Xfce's settings and notification services; none.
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
usage="usage: $0 start|tray|stop-tray|stop DIR [--host xembed|xfce|none] [--panel-later]"
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "$usage" >&2
  exit 2
fi
tools=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=stop-pid.sh
source "$tools/stop-pid.sh"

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
    # Ready when its window is up (it owns the tray selection by then).
    for _ in $(seq 100); do
      xdotool search --classname trayer >/dev/null 2>&1 && return 0
      kill -0 "$(cat "$dir/trayer.pid")" 2>/dev/null || break
      sleep 0.1
    done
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

# The Xfce host: a session bus that activates only xfconfd and
# xfce4-notifyd, then the panel (unless --panel-later).
start_xfce() {
  # shellcheck disable=SC1091
  source "$dir/env"
  local services=$dir/xfce-services bus s
  mkdir -p "$services"
  for s in org.xfce.Xfconf org.xfce.xfce4-notifyd.Notifications; do
    cp "/usr/share/dbus-1/services/$s.service" "$services/"
  done
  bus=$("$tools/session-bus.sh" start "$dir/bus" --services "$services") || return 1
  echo "export $bus" >>"$dir/env"
  ((panel_later)) || start_xfce_panel
}

# The panel, ready once its tray watches for items.
start_xfce_panel() {
  # shellcheck disable=SC1091
  source "$dir/env"
  xfce_panel_config
  xfce4-panel --disable-wm-check </dev/null >>"$dir/xfce4-panel.log" 2>&1 &
  echo $! >"$dir/xfce4-panel.pid"
  for _ in $(seq 150); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null |
      grep -q true && return 0
    kill -0 "$(cat "$dir/xfce4-panel.pid")" 2>/dev/null || break
    sleep 0.1
  done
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
      tr -dc 0-9) || true
    [[ -n $pid ]] && echo "$pid" >"$dir/activated.pid" && stop_pid "$dir/activated.pid"
  done
  "$tools/session-bus.sh" stop "$dir/bus"
}

start_display() {
  # Xvfb picks a free display number itself and writes it once it is ready.
  rm -f "$dir/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$dir/display" \
    </dev/null >>"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  local n=""
  for _ in $(seq 100); do
    [[ -s $dir/display ]] && n=$(tr -dc 0-9 <"$dir/display")
    # Answering clients too: another display server may race for the number.
    [[ -n $n ]] && xdpyinfo -display ":$n" >/dev/null 2>&1 && { echo "$n"; return 0; }
    kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/env"
  local n=""
  for _ in 1 2 3; do
    n=$(start_display) && break
    stop_pid "$dir/xvfb.pid"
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
  esac
  if ((ok)); then
    stop
    return 1
  fi
  return 0
}

stop() {
  stop_xfce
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
  xembed | xfce | none) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

case $cmd in
  start) start ;;
  tray) if [[ $host == xfce ]]; then start_xfce_panel; else start_tray; fi ;;
  stop-tray) stop_pid "$dir/trayer.pid" ;;
  stop) stop ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
