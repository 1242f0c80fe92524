#!/usr/bin/env bash
# The user types into another program while the recording ends by itself (a
# full disk: a file-size limit here) and "Save as" opens: every key, Escape
# and Enter among them, still reaches that program, no question of ours
# opens, and the recording is still there; once the user clicks into "Save
# as" it saves as usual. Once without a window manager (the tray host alone),
# once with Openbox managing the windows.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_recording_session

E2E_FILE_LIMIT=100  # blocks of 1024 bytes: about 6 s at 128 kbps

# The other program: xev prints every key its window gets.
TYPIST_LOG=$E2E_WORK/typist.log
start_typist() {
  : >"$TYPIST_LOG"
  # Line by line, so that the log keeps up with the keys.
  stdbuf -oL xev -name typist -geometry 500x300+100+100 >"$TYPIST_LOG" 2>&1 &
  TYPIST_PID=$!
  E2E_PIDS+=("$TYPIST_PID")
  wait_until 10 typist_window >/dev/null || fail "the typist's window did not show"
}
typist_window() { xdotool search --onlyvisible --name '^typist$' 2>/dev/null | head -1; }
# The keys the typist got after line $1 of its log, by name, one a line.
typist_keys_after() {
  tail -n +"$(($1 + 1))" "$TYPIST_LOG" | grep -A2 '^KeyPress' |
    sed -n 's/.*(keysym 0x[0-9a-f]*, \([^)]*\)).*/\1/p'
}
# The window with the keyboard, as a name.
focus_name() { xdotool getwindowfocus getwindowname 2>/dev/null || true; }
typist_focused() { [[ $(focus_name) == typist ]]; }
save_focused() { [[ $(focus_name) == "Save as" ]]; }

# give_focus WINDOW: as the user's click would, through the window manager
# when there is one.
give_focus() {
  if [[ -n ${WM_PID:-} ]]; then
    xdotool windowactivate "$1" 2>/dev/null || true
  else
    xdotool windowfocus "$1" 2>/dev/null || true
  fi
}

type_slowly() { xdotool type --delay 30 "$1"; }

# One round: record until the limit ends it while typing elsewhere, then save.
round() {  # NAME
  start_ready
  start_typist
  local typist
  typist=$(typist_window)
  click_tray 1
  wait_until 20 recording_grows || fail "the click started no recording"
  give_focus "$typist"
  wait_until 5 typist_focused || fail "the typist has not the keyboard: '$(focus_name)'"
  # Typing on while the recording runs; it ends by itself at the limit.
  typing_until 60 window_shown type_slowly || fail "no Save as window at the limit"
  local mark
  mark=$(wc -l <"$TYPIST_LOG")
  # What would have cancelled and deleted the recording: Escape asks, Enter answers.
  xdotool type --delay 30 "hello"
  xdotool key --delay 80 Escape Return
  xdotool type --delay 30 "world"
  xdotool key --delay 80 Escape Return Return
  # Keys typed before the mark may still come in: the typed ones come last.
  typist_got_all() {
    [[ $(typist_keys_after "$mark" | tr '\n' ' ') == *"h e l l o Escape Return w o r l d Escape Return Return " ]]
  }
  wait_until 5 typist_got_all ||
    fail "the typist got '$(typist_keys_after "$mark" | tr '\n' ' ')' after Save as opened"
  sleep 1  # room for a question of ours that must not open; nothing shows that it did not
  typist_focused || fail "Save as took the keyboard: '$(focus_name)'"
  window_gone '^Vantrel$' || fail "a question of ours opened"
  window_shown '^Save as$' || fail "the Save as window went"
  [[ -s $(temp_recording) ]] || fail "the recording is gone"
  screenshot "save-focus-$1"

  # The user clicks into Save as: it takes the keyboard and saves.
  local save x y w h
  save=$(window_id '^Save as$')
  read -r x y w h <<<"$(geometry "$save")"
  xdotool mousemove $((x + 200)) $((y + 30))
  sleep 0.2  # the pointer is there before the button goes down: no sign to wait for
  xdotool click 1
  [[ -n ${WM_PID:-} ]] || give_focus "$save"  # without a manager a click moves no focus
  wait_until 5 save_focused || fail "a click did not give Save as the keyboard: '$(focus_name)'"
  save_tone_as "$1"
  kill "$VANTREL_PID" "$TYPIST_PID"
  wait_until 15 exited "$VANTREL_PID" || fail "the program did not end"
}

e2e_log "without a window manager"
round no-manager

e2e_log "with Openbox"
openbox --sm-disable >>"$E2E_WORK/openbox.log" 2>&1 &
WM_PID=$!
E2E_PIDS+=("$WM_PID")
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 15 wm_running || fail "Openbox did not start"
round openbox
echo "save focus: ok"
