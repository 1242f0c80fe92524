#!/usr/bin/env bash
# A private KDE Plasma session for end-to-end runs: KWin and plasmashell with
# one panel that holds the notifications applet and the system tray (a
# StatusNotifierItem host), their own session bus, and a sound server
# (desktop-session.sh's: PulseAudio unless VANTREL_SOUND_SERVER=pipewire).
# Everything is stopped by its process id.
#   kde-session.sh start DIR --x11      Xvfb, kwin_x11 and plasmashell
#   kde-session.sh start DIR --wayland  kwin_wayland --virtual with Xwayland,
#                                       and plasmashell on Wayland
#       writes DIR/env to source: the bus, DISPLAY (and on Wayland
#       WAYLAND_DISPLAY and XDG_RUNTIME_DIR), PULSE_SERVER, and the desktop's
#       names (XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE).
#       On Wayland KWIN_FAKE_INPUT, the path of kwin-fake-input, keeps a
#       pointer device on KWin's seat for the session (see that tool).
#   kde-session.sh stop DIR             stops everything started in DIR
#   kde-session.sh screenshot DIR FILE [X Y W H]
#                                       the screen or an area as KWin draws it
set -u
cmd=${1:-}
dir=${2:-}
usage() {
  echo "usage: $0 start DIR --x11|--wayland | stop DIR | screenshot DIR FILE [X Y W H]" >&2
  exit 2
}
[[ -n "$cmd" && -n "$dir" ]] || usage
tools=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=stop-pid.sh
source "$tools/stop-pid.sh"
# shellcheck source=wait.sh
source "$tools/wait.sh"
# shellcheck source=xvfb.sh
source "$tools/xvfb.sh"

# The processes the desktop started, which outlive it: every client of the
# session's bus (kded5 leaves the bus's care) and the children of the shell
# and of KWin (KIO's workers).
desktop_processes() {
  local names name pid
  [[ -S $dir/bus/session.socket ]] || return 0
  names=$(DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus/session.socket gdbus call --session \
    --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -oE "':[0-9.]+'" | tr -d "'")
  for name in $names; do
    DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus/session.socket gdbus call --session \
      --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -oE '[0-9]+,' |
      tr -d ,
  done
  for pid in "$dir"/plasmashell.pid "$dir"/kwin.pid; do
    [[ -f $pid ]] && ps -o pid= --ppid "$(cat "$pid")"
  done
}

stop() {
  local pids pid
  pids=$(desktop_processes | sort -un)
  stop_pid "$dir/input.pid"
  stop_pid "$dir/plasmashell.pid"
  stop_pid "$dir/kwin.pid"
  for pid in $pids; do
    # Only those still of this session (a number may have been reused).
    grep -qz "XDG_RUNTIME_DIR=$dir/runtime" "/proc/$pid/environ" 2>/dev/null || continue
    echo "$pid" >"$dir/leftover.pid"
    stop_pid "$dir/leftover.pid"
  done
  stop_pid "$dir/xvfb.pid"
  [[ -f $dir/sound.tool ]] && "$tools/$(cat "$dir/sound.tool")" stop "$dir/sound"
  "$tools/session-bus.sh" stop "$dir/bus"
  return 0
}

# The desktop's own settings, in DIR: one panel at the bottom with the
# notifications applet and the tray, whose only items are the applications'
# (so that it draws no expander arrow and ours is the one icon in it); no
# splash, no animations, no wallet, no start-up sounds.
write_config() {
  local config=$dir/config
  mkdir -p "$config"
  cat >"$config/plasma-org.kde.plasma.desktop-appletsrc" <<'INI'
[Containments][1]
activityId=
formfactor=2
immutability=1
lastScreen=0
location=4
plugin=org.kde.panel
wallpaperplugin=org.kde.image

[Containments][1][Applets][2]
immutability=1
plugin=org.kde.plasma.notifications

[Containments][1][Applets][3]
immutability=1
plugin=org.kde.plasma.systemtray

[Containments][1][Applets][3][Configuration]
SystrayContainmentId=4

[Containments][1][General]
AppletOrder=2;3

[Containments][4]
activityId=
formfactor=2
immutability=1
lastScreen=0
location=4
plugin=org.kde.plasma.private.systemtray
wallpaperplugin=org.kde.image

[Containments][10]
activityId=5b9c7a52-0f4e-4c1d-9a3e-6f1d2b8e4c70
formfactor=0
immutability=1
lastScreen=0
location=0
plugin=vantrel.session.desktop
wallpaperplugin=org.kde.color

[Containments][4][General]
extraItems=
knownItems=org.kde.plasma.notifications,org.kde.plasma.battery,org.kde.plasma.keyboardlayout,org.kde.plasma.manage-inputmethod,org.kde.plasma.mediacontroller,org.kde.plasma.devicenotifier,org.kde.plasma.clipboard,org.kde.plasma.volume,org.kde.plasma.networkmanagement,org.kde.plasma.bluetooth,org.kde.plasma.printmanager,org.kde.kdeconnect,org.kde.plasma.nightcolorcontrol,org.kde.plasma.vault,org.kde.kscreen,org.kde.plasma.weather,touchpad
showAllItems=false
INI
  cat >"$config/kdeglobals" <<'INI'
[KDE]
AnimationDurationFactor=0
SingleClick=true
INI
  cat >"$config/ksplashrc" <<'INI'
[KSplash]
Engine=none
Theme=None
INI
  cat >"$config/kwalletrc" <<'INI'
[Wallet]
Enabled=false
First Use=false
INI
  cat >"$config/kwinrc" <<'INI'
[Compositing]
AnimationSpeed=0
LatencyPolicy=High
[Plugins]
blurEnabled=false
contrastEnabled=false
kwin4_effect_fadeEnabled=false
kwin4_effect_scaleEnabled=false
slidingpopupsEnabled=false
[Wayland]
InputMethod=
INI
  cat >"$config/plasmarc" <<'INI'
[PlasmaToolTips]
Delay=-1
INI
  cat >"$config/plasmanotifyrc" <<'INI'
[Notifications]
PopupPosition=BottomRight
INI
  # kded5 runs the tray's watcher; its other modules only slow the start.
  local module
  for module in appmenu colorcorrectlocationupdater desktopnotifier device_automounter \
    freespacenotifier kcookiejar kded_touchpad keyboard ksysguard ktimezoned \
    plasma_accentcolor_service proxyscout remotenotifier soliduiserver; do
    printf '[Module-%s]\nautoload=false\n' "$module"
  done >"$config/kded5rc"
  cat >"$config/kactivitymanagerdrc" <<'INI'
[activities]
5b9c7a52-0f4e-4c1d-9a3e-6f1d2b8e4c70=Default

[main]
currentActivity=5b9c7a52-0f4e-4c1d-9a3e-6f1d2b8e4c70

[Plugins]
org.kde.ActivityManager.ResourceScoringEnabled=false
INI
}

# The desktop behind the windows: an empty containment on a plain colour,
# for the one activity, instead of the folder view, which lists files and
# draws a photograph.
write_desktop() {
  local package=$dir/data/plasma/plasmoids/vantrel.session.desktop
  mkdir -p "$package/contents/ui"
  cat >"$package/metadata.json" <<'JSON'
{
 "KPlugin": {"Id": "vantrel.session.desktop", "Name": "Empty desktop", "License": "GPL-2.0+",
  "ServiceTypes": ["Plasma/Applet", "Plasma/Containment"], "Version": "1.0"},
 "NoDisplay": true,
 "X-Plasma-API": "declarativeappletscript",
 "X-Plasma-ContainmentType": "Desktop",
 "X-Plasma-MainScript": "ui/main.qml"
}
JSON
  echo 'import QtQuick 2.0
Item {}' >"$package/contents/ui/main.qml"
}

# The session's environment, for everything the desktop starts.
desktop_env() {
  DESKTOP_ENV=(HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
    XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime"
    XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 DESKTOP_SESSION=plasma
    XDG_SESSION_TYPE="$session" KDE_DEBUG=1 QT_QUICK_BACKEND=software LIBGL_ALWAYS_SOFTWARE=1
    NO_AT_BRIDGE=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=0 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)
}

# The bus activates only KDE's own services: another desktop's notification
# daemon must not answer for plasmashell's.
start_bus() {
  local s bus
  mkdir -p "$dir/services"
  for s in org.kde.kded5 org.kde.ActivityManager org.kde.kglobalaccel; do
    ln -sf "/usr/share/dbus-1/services/$s.service" "$dir/services/"
  done
  bus=$(env "${DESKTOP_ENV[@]}" "$tools/session-bus.sh" start "$dir/bus" --services "$dir/services") ||
    return 1
  echo "export $bus" >>"$dir/env"
  export "${bus?}"
}

# The tray's watcher is a module of kded5, which nothing would start before a
# file manager's first look at a folder: started once the display is there.
KDED_START="gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
--method org.freedesktop.DBus.StartServiceByName org.kde.kded5 0"

# bus_has NAME: a name is owned on the session's bus.
bus_has() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# The desktop is up when the tray has registered with the watcher as a host,
# the notifications server answers and KWin's screenshot interface is there.
desktop_ready() {
  bus_has org.freedesktop.Notifications && bus_has org.kde.KWin.ScreenShot2 &&
    gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
      IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

start_x11() {
  local display n
  for _ in 1 2 3; do n=$(xvfb_start "$dir" +extension GLX) && display=:$n && break; done
  [[ -n ${display:-} ]] || { echo "kde-session.sh: Xvfb did not start" >&2; return 1; }
  echo "export DISPLAY=$display" >>"$dir/env"
  export DISPLAY=$display
  # The services the bus starts run on this display.
  DESKTOP_ENV+=(DISPLAY="$display" QT_QPA_PLATFORM=xcb)
  start_bus || return 1
  $KDED_START >/dev/null 2>&1 &
  env "${DESKTOP_ENV[@]}" kwin_x11 --replace </dev/null >>"$dir/kwin.log" 2>&1 &
  echo $! >"$dir/kwin.pid"
  # plasmashell asks the window manager for its panel's place: after KWin.
  if ! wait_alive "$(cat "$dir/kwin.pid")" 10 bus_has org.kde.KWin && ended "$(cat "$dir/kwin.pid")"; then
    echo "kde-session.sh: kwin_x11 ended" >&2
    return 1
  fi
  env "${DESKTOP_ENV[@]}" QT_QPA_PLATFORM=xcb plasmashell --no-respawn </dev/null \
    >>"$dir/plasmashell.log" 2>&1 &
  echo $! >"$dir/plasmashell.pid"
}

# KWin starts plasmashell itself, as a Wayland session does, once it listens;
# plasmashell notes Xwayland's display for the session's X11 programs.
start_wayland() {
  # A copy without the file capability the package gives KWin (a container
  # may refuse to run a program that carries one).
  cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
  DESKTOP_ENV+=(WAYLAND_DISPLAY=wayland-kde QT_QPA_PLATFORM=wayland)
  start_bus || return 1
  cat >"$dir/plasmashell.sh" <<SH
#!/bin/sh
echo \$\$ >"$dir/plasmashell.pid"
printf 'export DISPLAY=%s XAUTHORITY=%s\n' "\$DISPLAY" "\${XAUTHORITY:-}" >"$dir/x11.env"
# The services the bus starts run on this session, with its Xwayland.
dbus-update-activation-environment DISPLAY XAUTHORITY
$KDED_START >/dev/null 2>&1 &
exec plasmashell --no-respawn
SH
  chmod +x "$dir/plasmashell.sh"
  env -u DISPLAY "${DESKTOP_ENV[@]}" \
    "$dir/kwin_wayland" --virtual --width 1280 --height 800 --xwayland --socket wayland-kde \
    --no-lockscreen --no-global-shortcuts --no-kactivities "$dir/plasmashell.sh" \
    </dev/null >>"$dir/kwin.log" 2>&1 &
  echo $! >"$dir/kwin.pid"
  {
    echo "export WAYLAND_DISPLAY=wayland-kde XDG_RUNTIME_DIR=$dir/runtime"
  } >>"$dir/env"
  export WAYLAND_DISPLAY=wayland-kde XDG_RUNTIME_DIR=$dir/runtime
  if ! wait_alive "$(cat "$dir/kwin.pid")" 15 test -s "$dir/x11.env" && ended "$(cat "$dir/kwin.pid")"; then
    echo "kde-session.sh: kwin_wayland ended" >&2
    return 1
  fi
  [[ -s $dir/x11.env ]] || { echo "kde-session.sh: KWin started no shell" >&2; return 1; }
  cat "$dir/x11.env" >>"$dir/env"
  # A pointer the seat keeps (see kwin-fake-input.c).
  if [[ -x ${KWIN_FAKE_INPUT:-} ]]; then
    "$KWIN_FAKE_INPUT" hold </dev/null >>"$dir/input.log" 2>&1 &
    echo $! >"$dir/input.pid"
  fi
}

start() {
  local session=$1
  mkdir -p "$dir"/{runtime,home,data,cache,state}
  chmod 700 "$dir/runtime"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/env" "$dir/x11.env"
  write_config
  write_desktop
  desktop_env
  {
    echo "export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=$session KDE_FULL_SESSION=true"
    echo "export KDE_SESSION_VERSION=5"
  } >"$dir/env"
  # The sound server comes up while the desktop starts.
  local sound_job
  if [[ ${VANTREL_SOUND_SERVER:-} == pipewire ]]; then
    echo pipewire-server.sh >"$dir/sound.tool"
  else
    echo pulse-server.sh >"$dir/sound.tool"
  fi
  "$tools/$(cat "$dir/sound.tool")" start "$dir/sound" >"$dir/sound.env" &
  sound_job=$!
  if [[ $session == x11 ]]; then start_x11; else start_wayland; fi || { wait "$sound_job"; stop; return 1; }
  if ! wait_alive "$(cat "$dir/kwin.pid") $(cat "$dir/plasmashell.pid")" 30 desktop_ready; then
    echo "kde-session.sh: the desktop did not come up; the end of the logs:" >&2
    tail -n 15 "$dir/kwin.log" "$dir/plasmashell.log" >&2
    wait "$sound_job"
    stop
    return 1
  fi
  if ! wait "$sound_job" || [[ ! -s $dir/sound.env ]]; then
    echo "kde-session.sh: no sound server" >&2
    stop
    return 1
  fi
  echo "export $(cat "$dir/sound.env")" >>"$dir/env"
  return 0
}

# screenshot FILE [X Y W H]: KWin's screenshot interface writes the image's
# pixels to a pipe and answers with their format.
screenshot() {
  # shellcheck disable=SC1091
  source "$dir/env"
  gjs "$tools/kwin-screenshot.js" "$(realpath -m "$1")" "${@:2}"
}

case $cmd in
  start)
    case ${3:-} in
      --x11) start x11 ;;
      --wayland) start wayland ;;
      *) usage ;;
    esac
    ;;
  stop) stop ;;
  screenshot) shift 2; screenshot "$@" ;;
  *) usage ;;
esac
