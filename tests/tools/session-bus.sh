#!/usr/bin/env bash
# A private D-Bus for end-to-end runs, stopped by its process id.
#   session-bus.sh start DIR [--services DIR2]... [--system]
#       starts a session bus; prints DBUS_SESSION_BUS_ADDRESS=... . Services
#       are activated from the standard folders, or only from the --services
#       folders when any are given (a desktop's bus must not activate another
#       desktop's services). --system also starts a system bus whose policy
#       allows everything, and prints DBUS_SYSTEM_BUS_ADDRESS=... too.
#   session-bus.sh stop DIR
set -u
cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: $0 start|stop DIR [--services DIR]... [--system]" >&2
  exit 2
fi
shift 2
# shellcheck source=stop-pid.sh
source "$(dirname "$0")/stop-pid.sh"
# shellcheck source=wait.sh
source "$(dirname "$0")/wait.sh"

# stop_tree PID: stops a process's descendants by id, the deepest first.
stop_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    stop_tree "$child"
    echo "$child" >"$dir/service.pid"
    stop_pid "$dir/service.pid"
  done
}

stop() {
  local type
  for type in session system; do
    # Services the bus started are its descendants (each under a babysitter
    # of the bus): stopped by id, not left to notice the bus is gone.
    [[ -f $dir/$type.pid ]] && stop_tree "$(cat "$dir/$type.pid")"
    stop_pid "$dir/$type.pid"
  done
}

# bus_config TYPE SERVICEDIRS...: a bus that lets everyone do everything.
bus_config() {
  local type=$1 d
  shift
  echo "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
  echo " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
  echo "<busconfig><type>$type</type><keep_umask/>"
  echo "<listen>unix:path=$dir/$type.socket</listen><auth>EXTERNAL</auth>"
  if (($#)); then
    for d in "$@"; do echo "<servicedir>$d</servicedir>"; done
  elif [[ $type == session ]]; then
    echo "<standard_session_servicedirs/>"
  fi
  echo "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
  echo "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>"
}

# run_bus TYPE: starts one bus and waits for its socket.
run_bus() {
  dbus-daemon --config-file="$dir/$1.conf" --nofork --nopidfile </dev/null >>"$dir/$1.log" 2>&1 &
  echo $! >"$dir/$1.pid"
  WAIT_POLL_SECONDS=0.05 wait_alive "$(cat "$dir/$1.pid")" 5 test -S "$dir/$1.socket" && return 0
  echo "session-bus.sh: the $1 bus did not start (see $dir/$1.log)" >&2
  return 1
}

start() {
  local services=() system=0
  while (($#)); do
    case $1 in
      --services) services+=("$2"); shift ;;
      --system) system=1 ;;
      *) echo "session-bus.sh: unknown option $1" >&2; return 2 ;;
    esac
    shift
  done
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  bus_config session "${services[@]}" >"$dir/session.conf"
  run_bus session || { stop; return 1; }
  echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/session.socket"
  if ((system)); then
    bus_config system >"$dir/system.conf"
    run_bus system || { stop; return 1; }
    echo "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/system.socket"
  fi
  return 0
}

case "$cmd" in
  start) start "$@" ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR [--services DIR]... [--system]" >&2; exit 2 ;;
esac
