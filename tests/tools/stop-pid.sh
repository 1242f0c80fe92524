# shellcheck shell=bash
# Sourced by the test fixtures. stop_pid FILE stops the process whose id FILE
# holds: politely first, then for certain after five seconds.
# alive PID: running, not merely waiting to be reaped (an orphan's parent
# may take a second to do that).
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  state=${state%% *}
  [[ -n $state && $state != Z ]]
}
stop_pid() {
  [[ -f $1 ]] || return 0
  local pid
  pid=$(cat "$1")
  if [[ -n $pid ]] && kill "$pid" 2>/dev/null; then
    for _ in $(seq 50); do
      alive "$pid" || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -f "$1"
  return 0
}
