# shellcheck shell=bash
# Sourced by the session scripts, after stop-pid.sh and wait.sh.

# xvfb_start DIR [XVFB-OPTION...]: a virtual display of 1280 x 800; prints
# its number once it answers clients. Xvfb picks a free number itself and
# writes it once it is ready; another display server may race for it. Its
# id in DIR/xvfb.pid, its log in DIR/xvfb.log; stopped again when it does not
# come up.
xvfb_start() {
  local dir=$1
  rm -f "$dir/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 "${@:2}" 3>"$dir/display" \
    </dev/null >>"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  if wait_alive "$(cat "$dir/xvfb.pid")" 10 display_answers "$dir"; then
    tr -dc 0-9 <"$dir/display"
    return 0
  fi
  stop_pid "$dir/xvfb.pid"
  return 1
}
display_answers() {
  local n
  [[ -s $1/display ]] && n=$(tr -dc 0-9 <"$1/display") && [[ -n $n ]] &&
    xdpyinfo -display ":$n" >/dev/null 2>&1
}
