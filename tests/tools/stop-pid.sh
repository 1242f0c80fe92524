# shellcheck shell=bash
# Sourced by the test fixtures. stop_pid FILE stops the process whose id FILE
# holds: politely first, then for certain after five seconds.
# shellcheck source=wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
stop_pid() {
  [[ -f $1 ]] || return 0
  local pid
  pid=$(cat "$1")
  if [[ -n $pid ]] && kill "$pid" 2>/dev/null; then
    wait_until 5 ended "$pid" || true
    kill -9 "$pid" 2>/dev/null
  fi
  rm -f "$1"
  return 0
}
