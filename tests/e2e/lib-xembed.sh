# shellcheck shell=bash
# Sourced after lib.sh by the tests on an XEmbed tray (trayer, which
# desktop-session.sh starts by default): our icon is a window of ours
# embedded in the tray's, the start-up hint our balloon beside it, the menu
# ours.

# The tray host's panel and the program's icon embedded in it.
tray_panel() { xdotool search --onlyvisible --classname '^panel$' 2>/dev/null | head -1; }
tray_icon_window() {
  local panel ours id
  panel=$(tray_panel)
  [[ -n $panel ]] || return 1
  ours=" $(xdotool search --pid "$VANTREL_PID" 2>/dev/null | tr '\n' ' ') "
  for id in $(xwininfo -children -tree -id "$panel" | grep -oE '^ +0x[0-9a-f]+' | tr -d ' '); do
    if [[ $ours == *" $((id)) "* ]]; then
      echo "$((id))"
      return 0
    fi
  done
  return 1
}
tray_icon_shown() {
  local id
  id=$(tray_icon_window) || return 1
  xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}

# The start-up balloon: a visible tooltip-type window of ours.
balloon_window() {
  local icon id
  icon=$(tray_icon_window) || return 1
  for id in $(visible_windows); do
    [[ $id == "$icon" ]] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && { echo "$id"; return 0; }
  done
  return 1
}
balloon_shown() { balloon_window >/dev/null; }
# The start is over: the balloon shows, or a notice took its place (on an
# XEmbed tray a notice withdraws the balloon, or keeps it from showing).
start_finished() { balloon_shown || notice_shown; }
# The balloon's tip is at the icon: the icon's middle is within its width and
# no more than 40 pixels above or below it.
balloon_at_icon() {
  local x y w h bx by bw bh cx cy
  read -r x y w h <<<"$(geometry "$(tray_icon_window)")"
  read -r bx by bw bh <<<"$(geometry "$(balloon_window)")"
  cx=$((x + w / 2)) cy=$((y + h / 2))
  ((cx >= bx && cx <= bx + bw && cy >= by - 40 && cy <= by + bh + 40))
}
balloon_gone() { ! balloon_window >/dev/null; }

# click_tray BUTTON [REPEAT]: a click on the middle of the tray icon.
click_tray() {
  local id
  id=$(tray_icon_window) || fail "no tray icon to click"
  click_middle "$(geometry "$id")" "$@"
}

# open_menu: a right click on the tray icon; the menu that opened (a new
# override-redirect window of ours) in MENU_ID.
override_redirect() { xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: yes'; }
new_popup() {  # windows-before
  local id
  for id in $(visible_windows); do
    [[ " $1 " == *" $id "* ]] && continue
    override_redirect "$id" && { MENU_ID=$id; return 0; }
  done
  return 1
}
# near_pointer WINDOW: the pointer is on the window or within 30 pixels of it.
near_pointer() {
  local x y w h px py
  read -r x y w h <<<"$(geometry "$1")"
  eval "$(xdotool getmouselocation --shell)"
  px=$X py=$Y
  ((px >= x - 30 && px <= x + w + 30 && py >= y - 30 && py <= y + h + 30))
}
open_menu() {
  local before popups=0 id
  before=$(visible_windows | tr '\n' ' ')
  MENU_ID=""
  click_tray 3
  wait_until 10 new_popup "$before" || fail "the right click opened no menu"
  # The menu takes the keyboard just after it shows.
  sleep 0.3
  # Once, at the pointer.
  for id in $(visible_windows); do
    [[ " $before " == *" $id "* ]] || ! override_redirect "$id" || popups=$((popups + 1))
  done
  ((popups == 1)) || fail "the right click opened $popups menus"
  near_pointer "$MENU_ID" || fail "the menu opened away from the pointer: $(geometry "$MENU_ID")"
}

# Waits for the start-up balloon to go, so that it covers nothing.
wait_balloon_gone() {
  wait_until 30 balloon_gone || fail "the start-up balloon stays"
}

# start_ready: starts the program and waits for its icon and balloon to come
# (the balloon is the last step of the start) and the balloon to go.
start_ready() {
  start_vantrel "$@"
  wait_until 30 tray_icon_shown || fail "no tray icon"
  wait_until 30 start_finished || fail "no start-up balloon"
  wait_balloon_gone
}

# screenshot_tray NAME: the tray area, and a copy magnified eight times.
screenshot_tray() {
  local x y w h
  read -r x y w h <<<"$(geometry "$(tray_panel)")"
  screenshot "$1" $((x - 4)) $((y - 4)) $((w + 4)) $((h + 4))
  convert "$E2E_SHOTS/$1.png" -scale 800% "$E2E_SHOTS/$1-large.png"
}

# start_second [ENV...]: another instance, in another session (no runtime
# folder, as from ssh or su, so that the single-instance guard lets it run);
# its process id in SECOND, and VANTREL_PID points at it. It is started once
# it shows its tray icon and its balloon or a notice.
start_second() {
  env -u XDG_RUNTIME_DIR "$@" "$VANTREL_EXE" >>"$E2E_WORK/vantrel.log" 2>&1 &
  SECOND=$!
  E2E_PIDS+=("$SECOND")
  VANTREL_PID=$SECOND
  wait_until 30 tray_icon_shown || fail "the second instance shows no tray icon"
  wait_until 30 start_finished || fail "the second instance did not finish starting"
}
# told_or_offered: a notice or a "Save as" window of VANTREL_PID shows.
told_or_offered() { notice_shown || window_shown '^Save as$'; }
# no_notices: no instance shows a notice (one may cover the tray icons).
no_notices() {
  local pid shown=1 keep=$VANTREL_PID
  for pid in "${E2E_PIDS[@]}"; do
    VANTREL_PID=$pid
    running "$pid" && notice_shown && shown=0
  done
  VANTREL_PID=$keep
  ((shown))
}
# click_instance PID: a click on that instance's tray icon, once no notice
# covers it (VANTREL_PID is then that one).
click_instance() {
  wait_until 30 no_notices || fail "a notice stays"
  VANTREL_PID=$1
  click_tray 1
}
# click_record PID: starts a recording in that instance (VANTREL_PID is then
# that one); the file it records into in RECORDING.
click_record() {
  click_instance "$1"
  wait_until 20 records "$1" || fail "the click started no recording in $1"
  RECORDING=$(recording_of "$1")
}
# still_records FILE: the file grows.
still_records() {
  local before
  before=$(stat -c %s "$1")
  wait_until 10 grows_beyond "$1" "$before" || fail "$1 no longer grows"
}
# stop_and_save PID NAME: stops that instance's recording and saves it as
# $MUSIC/NAME.mp3 (checked as the tone).
stop_and_save() {
  click_instance "$1"
  wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop in $1"
  save_tone_as "$2"
}

# record_seconds N [SHOT]: a click that starts a recording, N seconds (and
# a screenshot SHOT of the tray halfway), a click that stops it; prints how
# long it recorded, click to click (both clicks are delayed alike by the
# double-click interval).
record_seconds() {
  local t0 t1
  click_tray 1
  t0=$(now)
  wait_until 20 recording_grows || fail "the click started no recording"
  if [[ -n ${2:-} ]]; then
    sleep "$(($1 / 2))"
    screenshot_tray "$2" >&2
    sleep "$(($1 - $1 / 2))"
  else
    sleep "$1"
  fi
  click_tray 1
  t1=$(now)
  wait_until 30 window_shown '^Save as$' || fail "no Save as window after the stop"
  elapsed "$t0" "$t1"
}
