#!/usr/bin/env bash
# The sliding notice under a window manager (Openbox, then Xfce's xfwm4 in
# its place, while the program runs on): the manager takes it in as a window
# that skips the taskbar and the pager, as taskbars and task switchers read
# it, and it never takes the keyboard from the window the user works in.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

# wm_running NAME: the manager that names itself so holds the screen (a
# manager gone leaves its check window's id on the root).
wm_running() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*') || return 1
  xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -qi "\"$1\""
}
managed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qiE "0x0*$(printf '%x' "$1")\b"; }
typist_window() { xdotool search --onlyvisible --name '^typist$' 2>/dev/null | head -1; }
typist_focused() { [[ $(xdotool getwindowfocus getwindowname 2>/dev/null) == typist ]]; }

# start_wm NAME WM-NAME COMMAND...: the manager in place of the one before.
WM_PID=""
start_wm() {
  local name=$1 wm=$2
  shift 2
  if [[ -n $WM_PID ]]; then
    kill "$WM_PID"
    wait_until 15 exited "$WM_PID" || fail "the window manager before $name did not end"
  fi
  e2e_log "under $name"
  "$@" >>"$E2E_WORK/$name.log" 2>&1 &
  WM_PID=$!
  E2E_PIDS+=("$WM_PID")
  wait_until 15 wm_running "$wm" || fail "$name did not start"
}

# notice_check NAME: the user works in the typist; a double-click while
# recording gives "Configuration is disabled ...", which the manager keeps
# off the taskbar and the pager.
notice_check() {
  local x y w h notice state
  # A click into the typist, as the user gives it the keyboard.
  read -r x y w h <<<"$(geometry "$(typist_window)")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2  # the pointer is there before the button goes down: no sign to wait for
  xdotool click 1
  wait_until 5 typist_focused ||
    fail "the typist has not the keyboard: '$(xdotool getwindowfocus getwindowname 2>/dev/null)'"
  click_tray 1 2
  wait_until 10 notice_shown || fail "a double-click while recording gave no notice"
  notice=$(notice_window)
  wait_until 5 managed "$notice" || fail "$1 does not manage the notice"
  # What the manager holds once it took the window in, as a taskbar reads it.
  state=$(xprop -id "$notice" _NET_WM_STATE)
  e2e_log "the notice's state: $state"
  [[ $state == *_NET_WM_STATE_SKIP_TASKBAR* ]] || fail "the notice is on the taskbar under $1: $state"
  [[ $state == *_NET_WM_STATE_SKIP_PAGER* ]] || fail "the notice is on the pager under $1: $state"
  screenshot "notice-$1"
  typist_focused || fail "the notice took the keyboard under $1: $(xdotool getwindowfocus getwindowname)"
  wait_until 15 window_gone '^Vantrel 2004$' || fail "the notice stays"
}

start_wm openbox Openbox openbox --sm-disable
start_ready
xev -name typist -geometry 300x200+100+100 >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_until 10 typist_window >/dev/null || fail "the typist's window did not show"
click_tray 1
wait_until 20 recording_grows || fail "the click started no recording"
notice_check openbox

# xfwm4 reads its settings from xfconfd: a bus of its own that activates only
# that, while the program stays without a desktop bus.
xfconf=$E2E_WORK/xfconf-services
mkdir -p "$xfconf"
cp /usr/share/dbus-1/services/org.xfce.Xfconf.service "$xfconf/"
wm_bus=$("$E2E_TOOLS/session-bus.sh" start "$E2E_WORK/wm-bus" --services "$xfconf") ||
  fail "no bus for xfwm4"
trap 'e2e_cleanup; "$E2E_TOOLS/session-bus.sh" stop "$E2E_WORK/wm-bus"' EXIT
start_wm xfwm4 Xfwm4 env "$wm_bus" xfwm4 --compositor=off --sm-client-disable
notice_check xfwm4

click_tray 1
wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
save_tone_as notices
echo "notice taskbar: ok"
