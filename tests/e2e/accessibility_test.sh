#!/usr/bin/env bash
# What a screen reader finds over the accessibility bus, and the keyboard
# alone: every window's controls named, a notice's text read from the bus, a
# recording started by `vantrel --toggle`, stopped, tagged and saved with
# keys, and a setting applied with keys.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

# A session bus with the accessibility bus's launcher on it, as a desktop
# starts it. Qt finds the accessibility bus through the session bus: with
# AT_SPI_BUS_ADDRESS set it joins the bus but never registers.
private_session_bus
unset AT_SPI_BUS_ADDRESS
a11y_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "$@" >/dev/null
}
a11y_bus org.a11y.Bus.GetAddress || fail "no accessibility bus"
# A screen reader running says so there; Qt also listens for it.
a11y_bus org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
  variant:boolean:true || fail "the accessibility bus stays off"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

probe() { timeout 30 /usr/bin/python3 "$E2E_TOOLS/atspi-probe.py" "$VANTREL_PID" "$@"; }
# all_named TITLE-REGEX: no unnamed control in those windows (the tree goes
# to the log).
all_named() {
  probe unnamed "$1" >>"$E2E_WORK/atspi.log" 2>&1 || {
    tail -5 "$E2E_WORK/atspi.log"
    return 1
  }
}
focus_is() { [[ $(probe focus 2>/dev/null) == *": $1" ]]; }
# tab_to NAME: Tab until the control named NAME has the focus, as a screen
# reader user listens for it.
tab_to() {
  local i
  for ((i = 0; i < 40; i++)); do
    focus_is "$1" && return 0
    xdotool key Tab
    sleep 0.2  # the key reaches the window: no sign to wait for on the bus
  done
  fail "Tab never reached $1 (the focus: $(probe focus 2>&1))"
}
shortcut() {
  timeout 30 "$VANTREL_EXE" "$@" >>"$E2E_WORK/vantrel.log" 2>&1 || fail "vantrel $* failed"
}

start_ready
# What the program tells a screen reader unasked, heard as one would.
EVENTS=$E2E_WORK/atspi-events.log
/usr/bin/python3 "$E2E_TOOLS/atspi-probe.py" "$VANTREL_PID" listen "$EVENTS" \
  2>>"$E2E_WORK/atspi.log" &
E2E_PIDS+=("$!")
told() { grep -qF "$1" "$EVENTS" 2>/dev/null; }
wait_until 20 told listening || fail "no listener on the accessibility bus"
shortcut --window
wait_until 30 window_shown '^Vantrel$' || fail "--window showed no control window"
control=$(window_id '^Vantrel$')
wait_until 30 all_named '^Vantrel$' || fail "the control window has unnamed controls"

e2e_log "started by --toggle; stopped, tagged and saved with keys"
shortcut --toggle
wait_until 20 recording_grows || fail "--toggle started no recording"
wait_until 10 probe text label Recording >/dev/null || fail "the state is not on the bus"
wait_until 10 told "accessible-name|label|Recording" || fail "the start was not told"
wait_until 20 recording_beyond 40000 || fail "the recording stopped growing"
focus_window "$control"
wait_until 10 focus_is Stop || fail "Stop has not the focus: $(probe focus 2>&1)"
xdotool key Return
wait_until 30 window_shown '^Save as$' || fail "no Save as window after Enter on Stop"
wait_until 20 all_named '^Save as$' || fail "Save as has unnamed controls"
save_name_field_type keys
# A list takes the typed name as a search: Genre becomes Jazz.
for field in "Title=Key Title" "Album=Key Album" "Artist=Key Artist" "Comment=Typed" \
  "Genre=Jazz" "Year=2004"; do
  tab_to "${field%%=*}"
  xdotool type --delay 20 "${field#*=}"
done
tab_to "Save with tag"
xdotool key space
saved "$MUSIC/keys.mp3"
check_tag "$MUSIC/keys.mp3" "Key Title" "Key Album" "Key Artist" "Typed" 8 2004
wait_until 10 probe notice "File's been saved." >/dev/null ||
  fail "the notice's text is not on the bus"
wait_until 10 told "showing|notification|File's been saved. Click to play now." ||
  fail "the notice was not told: $(cat "$EVENTS")"
focus_window "$control"
wait_until 10 focus_is Record || fail "Record has not the focus after the save"

e2e_log "the wizard and a setting applied with keys"
focus_window "$control"
xdotool key alt+c
wait_until 20 settings_shown || fail "Config... showed no settings window"
wait_until 20 all_named '^Vantrel 2004$' || fail "the settings window has unnamed controls"
settings=$(settings_window)
tab_to "Optimize..."
xdotool key space
wizard_window() { visible_windows '^Vantrel$' | grep -vx "$control"; }
wait_until 20 wizard_window >/dev/null || fail "Optimize... opened no wizard"
focus_window "$(wizard_window)"
tab_to "Start the Wizard"
wait_until 20 all_named '^Vantrel$' || fail "the wizard's first page has unnamed controls"
xdotool key space
wait_until 20 probe text heading "Smart Volume Optimization" >/dev/null ||
  fail "the wizard's second page is not on the bus"
wait_until 20 all_named '^Vantrel$' || fail "the wizard's second page has unnamed controls"
tab_to Next
xdotool key space
wait_until 20 probe text heading "Manual Finetune (Optional)" >/dev/null ||
  fail "the wizard's last page is not on the bus"
wait_until 20 all_named '^Vantrel$' || fail "the wizard's last page has unnamed controls"
tab_to Finish
xdotool key space
wizard_gone() { ! wizard_window >/dev/null; }
wait_until 20 wizard_gone || fail "Finish left the wizard open"
focus_window "$settings"
tab_to "Sound Quality"
xdotool key End
tab_to Apply
xdotool key Return
wait_until 20 settings_gone || fail "Apply from the keyboard left the settings window"
grep -q '^Quality=19' "${VANTREL_APP_DIR}vantrel.ini" || fail "the quality was not stored"
wait_until 10 probe notice "Bit Rate: 320kbps" >/dev/null ||
  fail "the summary is not on the bus"
echo "accessibility: ok"
