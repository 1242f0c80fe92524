#!/usr/bin/env bash
# A private GNOME Shell session for end-to-end runs: the shell headless on
# Wayland with the AppIndicator extension (the StatusNotifierItem host GNOME
# users install), its own session bus, a system bus that allows everything,
# and a sound server (PipeWire, as GNOME runs it, unless VANTREL_SOUND_SERVER
# says otherwise). Everything is stopped by its process id. Xwayland runs too,
# for X11 programs, when GNOME_XWAYLAND is 1; DIR/env then has its DISPLAY
# and XAUTHORITY.
#   gnome-session.sh start DIR        starts it; writes DIR/env to source
#                                     (XDG_RUNTIME_DIR, the buses,
#                                     WAYLAND_DISPLAY, PULSE_SERVER)
#   gnome-session.sh stop DIR         stops everything started in DIR
#   gnome-session.sh eval DIR JS      runs JS in the shell, prints its value
#   gnome-session.sh click DIR X Y [BUTTON [COUNT]]
#                                     clicks at X,Y with the shell's own seat,
#                                     so the shell's handlers run as for a mouse
#   gnome-session.sh key DIR KEYNAME...   presses keys (Clutter's names:
#                                     Return, Escape, Control_L+a ...)
#   gnome-session.sh type DIR TEXT    types text on the shell's own keyboard
#   gnome-session.sh screenshot DIR FILE [X Y W H]
# eval prints a string value as it is, anything else as JSON.
set -u
cmd=${1:-}
dir=${2:-}
usage() {
  echo "usage: $0 start|stop|eval|click|screenshot DIR ..." >&2
  exit 2
}
[[ -n "$cmd" && -n "$dir" ]] || usage
tools=$(cd "$(dirname "$0")" && pwd)
EXTENSION=ubuntu-appindicators@ubuntu.com

# shellcheck source=stop-pid.sh
source "$tools/stop-pid.sh"
# shellcheck source=wait.sh
source "$tools/wait.sh"

sound_tool() {
  case ${VANTREL_SOUND_SERVER:-pipewire} in
    pipewire) echo pipewire-server.sh ;;
    *) echo pulse-server.sh ;;
  esac
}

stop() {
  stop_pid "$dir/shell.pid"
  [[ -f $dir/sound.tool ]] && "$tools/$(cat "$dir/sound.tool")" stop "$dir/sound"
  "$tools/session-bus.sh" stop "$dir/bus"
  return 0
}

# The shell's own environment: its home and settings in DIR.
shell_env() {
  SHELL_ENV=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" XDG_CONFIG_HOME="$dir/config"
    XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state"
    XDG_RUNTIME_DIR="$dir/runtime" GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 GTK_A11Y=none
    XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME)
}

shell_eval() {
  # shellcheck disable=SC1091
  (source "$dir/env" && gjs -c '
const {Gio, GLib} = imports.gi;
const [ok, value] = Gio.DBus.session.call_sync("org.gnome.Shell", "/org/gnome/Shell",
    "org.gnome.Shell", "Eval", new GLib.Variant("(s)", [ARGV[0]]), null, 0, 10000,
    null).deepUnpack();
let text = value;
try {
    const parsed = JSON.parse(value);
    if (typeof parsed === "string")
        text = parsed;
} catch (e) {
}
print(text);
imports.system.exit(ok ? 0 : 1);
' "$1")
}

# Up when the start-up animation is over and the extension is on (its
# watcher is then on the bus).
shell_ready() {
  [[ $(shell_eval '!Main.layoutManager._startingUp &&
    Main.extensionManager.lookup("'$EXTENSION'")?.state === 1' 2>/dev/null) == true ]]
}

start() {
  mkdir -p "$dir"/{runtime,home,config,data,cache,state,services}
  chmod 700 "$dir/runtime"
  dir=$(cd "$dir" && pwd)
  rm -f "$dir/env"
  # Only GNOME's own services: another desktop's notification daemon must not
  # be activated for the shell's name.
  ln -sf /usr/share/dbus-1/services/org.gnome.Shell.Notifications.service "$dir/services/"
  local buses sound sound_job
  buses=$("$tools/session-bus.sh" start "$dir/bus" --services "$dir/services" --system) ||
    { stop; return 1; }
  # The sound server comes up while the shell starts (the shell finds it
  # later by itself).
  sound_tool >"$dir/sound.tool"
  "$tools/$(cat "$dir/sound.tool")" start "$dir/sound" >"$dir/sound.env" &
  sound_job=$!
  sound="PULSE_SERVER=unix:$dir/sound/native"
  {
    # shellcheck disable=SC2001
    sed 's/^/export /' <<<"$buses"
    echo "export $sound"
    echo "export XDG_RUNTIME_DIR=$dir/runtime WAYLAND_DISPLAY=wayland-0"
    echo "export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME"
  } >"$dir/env"
  local x11=(--no-x11)
  [[ ${GNOME_XWAYLAND:-} == 1 ]] && x11=()
  shell_env
  "${SHELL_ENV[@]}" gsettings set org.gnome.shell enabled-extensions "['$EXTENSION']"
  "${SHELL_ENV[@]}" gsettings set org.gnome.desktop.interface enable-animations false
  (
    # shellcheck disable=SC2046
    export $(grep -o 'DBUS_[A-Z_]*=[^ ]*' "$dir/env")
    exec "${SHELL_ENV[@]}" "$sound" gnome-shell --headless --wayland "${x11[@]}" \
      --virtual-monitor 1024x768 --unsafe-mode
  ) </dev/null >>"$dir/shell.log" 2>&1 &
  echo $! >"$dir/shell.pid"
  if ! WAIT_POLL_SECONDS=0.2 wait_alive "$(cat "$dir/shell.pid")" 30 shell_ready; then
    echo "gnome-session.sh: the shell did not start; the end of its log:" >&2
    tail -n 20 "$dir/shell.log" >&2
    wait "$sound_job"
    stop
    return 1
  fi
  if ! wait "$sound_job" || [[ $(cat "$dir/sound.env") != "$sound" ]]; then
    echo "gnome-session.sh: no sound server" >&2
    stop
    return 1
  fi
  if ((!${#x11[@]})); then
    # shellcheck disable=SC2016
    shell_eval '["DISPLAY", "XAUTHORITY"].map(v => `export ${v}=${imports.gi.GLib.getenv(v)}`)
      .join("\n")' >>"$dir/env"
  fi
  # The desktop as a user sees it after logging in: no overview, and no
  # notice from the start (a session as root gets one) in the banner's place.
  shell_eval 'Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy())' >/dev/null
  return 0
}

# A virtual device of the shell's own seat, made once: POINTER or KEYBOARD;
# t starts SPAN microseconds back, but never before the device's last event.
device_js() {
  # Events are stamped in the past, as a real one always is: the X server
  # ignores a focus change stamped later than its own clock, so a click
  # stamped ahead left Xwayland windows without the keyboard under load.
  # And in order: keys stamped before the previous call's were lost.
  echo "const {Clutter, GLib} = imports.gi;
if (!global._vantrel$1)
    global._vantrel$1 = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.$1_DEVICE);
const device = global._vantrel$1;
let t = Math.max(GLib.get_monotonic_time() - ${2:-0}, (global._vantrel$1Time || 0) + 1000);"
}
# Ends what device_js began: the device's last stamp, for the next call.
device_end_js() { echo "
global._vantrel$1Time = t;"; }

# keys KEYVAL-EXPRESSION...: each pressed and released, 20 ms apart; one
# written A+B holds A while B is pressed.
keys() {
  local js= k part parts events=0
  for k in "$@"; do
    IFS=+ read -ra parts <<<"$k"
    events=$((events + 2 * ${#parts[@]}))
    for part in "${parts[@]}"; do
      js+="
t += 20000; device.notify_keyval(t, $part, Clutter.KeyState.PRESSED);"
    done
    for ((part = ${#parts[@]} - 1; part >= 0; part--)); do
      js+="
t += 20000; device.notify_keyval(t, ${parts[part]}, Clutter.KeyState.RELEASED);"
    done
  done
  shell_eval "$(device_js KEYBOARD $((events * 20000)))$js$(device_end_js KEYBOARD)" >/dev/null
}

# key NAME...: keys by Clutter's names; Control_L+a for a combination.
key() {
  local names=() k
  for k in "$@"; do names+=("Clutter.KEY_${k//+/+Clutter.KEY_}"); done
  keys "${names[@]}"
}

type_text() {
  local codes=() i
  for ((i = 0; i < ${#1}; i++)); do
    codes+=("Clutter.unicode_to_keysym($(printf '%d' "'${1:i:1}"))")
  done
  keys "${codes[@]}"
}

# click X Y BUTTON COUNT: presses and releases, COUNT times 60 ms apart (a
# double-click for the shell when COUNT is 2).
click() {
  shell_eval "$(device_js POINTER $(($4 * 60000)))
device.notify_absolute_motion(t, $1, $2);
for (let i = 0; i < $4; i++) {
    t += 30000;
    device.notify_button(t, $3, Clutter.ButtonState.PRESSED);
    t += 30000;
    device.notify_button(t, $3, Clutter.ButtonState.RELEASED);
}$(device_end_js POINTER)" >/dev/null
}

screenshot() {
  local file
  file=$(realpath -m "$1")
  # shellcheck disable=SC1091
  source "$dir/env"
  if (($# == 5)); then
    gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
      --method org.gnome.Shell.Screenshot.ScreenshotArea "$2" "$3" "$4" "$5" false "$file" >/dev/null
  else
    gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
      --method org.gnome.Shell.Screenshot.Screenshot false false "$file" >/dev/null
  fi
}

case $cmd in
  start) start ;;
  stop) stop ;;
  eval) shell_eval "$3" ;;
  click) click "$3" "$4" "${5:-1}" "${6:-1}" ;;
  key) shift 2; key "$@" ;;
  type) type_text "$3" ;;
  screenshot) shift 2; screenshot "$@" ;;
  *) usage ;;
esac
