# shellcheck shell=bash
# Sourced by the test fixtures and the end-to-end library: the one way they
# wait for something to happen.

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after
# SECONDS; it looks every WAIT_POLL_SECONDS (default 0.1).
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep "${WAIT_POLL_SECONDS:-0.1}"
  done
}

# alive PID: running, not merely waiting to be reaped (an orphan's parent
# may take a second to do that).
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  state=${state%% *}
  [[ -n $state && $state != Z ]]
}
ended() { ! alive "$1"; }

# wait_alive "PID..." SECONDS COMMAND...: as wait_until, but false at once
# when one of the processes that should bring it about has ended.
wait_alive() {
  local pids=$1 secs=$2
  shift 2
  WAIT_DONE=0
  wait_until "$secs" done_or_ended "$pids" "$@" && ((WAIT_DONE))
}
done_or_ended() {
  local pid
  "${@:2}" && { WAIT_DONE=1; return 0; }
  for pid in $1; do alive "$pid" || return 0; done
  return 1
}
