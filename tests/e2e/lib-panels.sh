# shellcheck shell=bash
# Sourced after lib.sh by the panel tests: the StatusNotifierItem hosts whose
# panels draw our icon among their own widgets (Cinnamon, LXQt, MATE), where
# no window of its own shows where it is. The icon is found as drawn: what the panel shows now and
# did not show before the program started. What the host's menu shows is
# read from its pixels too: the rows of text in it.
# shellcheck source=lib-sni.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib-sni.sh"

# cinnamon_eval JS: what the JavaScript gives, a string without its quotes.
cinnamon_eval() {
  gdbus call --session --dest org.Cinnamon --object-path /org/Cinnamon \
    --method org.Cinnamon.Eval "$1" 2>/dev/null | sed -nE "s/^\(true, '\"?([^\"]*)\"?'\)$/\1/p"
}

# The panel (the sessions have one): "X Y W H". Cinnamon draws its panels
# itself; the others' panels are windows of the dock type. Found once the
# session is up (panel_found), as it stays where it is.
E2E_PANEL_BOX=""
panel_found() { E2E_PANEL_BOX=$(panel_box) && [[ -n $E2E_PANEL_BOX ]]; }
panel_box() {
  if [[ -n $E2E_PANEL_BOX ]]; then
    echo "$E2E_PANEL_BOX"
    return 0
  fi
  if [[ $E2E_HOST == cinnamon ]]; then
    cinnamon_eval 'const a = Main.panelManager.getPanelsInMonitor(0)[0].actor;
      const [x, y] = a.get_transformed_position(); const [w, h] = a.get_size();
      [x, y, w, h].map(Math.round).join(" ")'
    return
  fi
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DOCK && { geometry "$id"; return 0; }
  done
  return 1
}

# still FILE [X Y W H]: the screen, or that area of it, in FILE once two
# looks a moment apart agree (a panel may still be fading something in).
still() { wait_steady 8 0 "$1" grab "${@:2}"; }
# grab [X Y W H] FILE: the screen, or that area of it.
grab() {
  if (($# == 5)); then
    import -window root -crop "${3}x${4}+${1}+${2}" +repage "$5"
  else
    import -window root "$1"
  fi
}

# The screen before the program shows anything, once the session is up.
session_up() {
  still "$E2E_WORK/panel-empty.png" || fail "the desktop does not come to rest"
  wait_until 10 panel_found || fail "no panel"
}

# changed_area X Y W H: the part of that area that differs from the snapshot
# as "X Y W H" (absolute), once the area comes to rest; false when nothing
# does. changed_now X Y W H: the same as the area is at this moment.
changed_area() {
  still "$E2E_WORK/area-now.png" "$@" || return 1
  area_change "$@"
}
changed_now() {
  import -window root -crop "${3}x${4}+${1}+${2}" +repage "$E2E_WORK/area-now.png"
  area_change "$@"
}
area_change() {
  local box
  box=$(convert \( "$E2E_WORK/panel-empty.png" -crop "${3}x${4}+${1}+${2}" +repage \) \
    "$E2E_WORK/area-now.png" -compose difference -composite -colorspace gray -threshold 8% \
    -format '%@' info: 2>/dev/null)
  # A trimmed-away image reads 0x0 (or 1x1 at its corner).
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  ((BASH_REMATCH[1] > 1 && BASH_REMATCH[2] > 1)) || return 1
  echo "$((${1} + BASH_REMATCH[3])) $((${2} + BASH_REMATCH[4])) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# panel_icon_box: our icon as the panel draws it, "X Y W H": the one change
# in the panel since the snapshot, no larger than an icon there can be.
E2E_ICON_BOX=""
find_panel_icon() {
  local x y w h box
  read -r x y w h <<<"$(panel_box)" || return 1
  [[ -n $h ]] || return 1
  box=$(changed_area "$x" "$y" "$w" "$h") || return 1
  read -r _ _ w h <<<"$box"
  # Larger is more than the icon: a taskbar button, say.
  ((w <= 48 && h <= 48)) || fail "the panel changed in more than an icon's place: $box"
  E2E_ICON_BOX=$box
}
# Found once (in the test's own shell, not a command substitution's), as the
# icon stays where it is.
panel_icon_found() { [[ -n $E2E_ICON_BOX ]] || find_panel_icon; }
panel_icon_box() {
  [[ -n $E2E_ICON_BOX ]] || fail "the icon was not looked for yet (panel_icon_found)"
  echo "$E2E_ICON_BOX"
}
sni_icon_box() { panel_icon_box; }
# sni_shot_area [MENU]: of a long panel, its end from a little before the
# icon or the menu.
sni_shot_area() {
  local x y w h mx ix
  read -r x y w h <<<"$(panel_box)"
  read -r ix _ <<<"$(panel_icon_box)"
  if [[ -n ${1:-} ]]; then
    read -r mx _ <<<"$(geometry "$1")"
    ((mx < ix)) && ix=$mx
  fi
  ((ix - 40 > x)) && w=$((w - (ix - 40 - x))) x=$((ix - 40))
  echo "$x $y $((w - 4)) $h"
}

# panel_icon_image FILE: our icon as drawn now.
panel_icon_image() {
  local x y w h
  read -r x y w h <<<"$(panel_icon_box)"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1"
}
# icon_differs FILE: the icon drawn now is not the one in FILE.
icon_differs() {
  panel_icon_image "$E2E_WORK/icon-now.png"
  ! alike "$1" "$E2E_WORK/icon-now.png"
}
icon_is() { ! icon_differs "$1"; }

# The panel's taskbar: all of the panel left of our icon (the window list
# starts at its left end), unchanged since the snapshot while no window of
# ours that belongs there shows.
taskbar_area() {
  local x y w h ix
  read -r x y w h <<<"$(panel_box)"
  read -r ix _ <<<"$(panel_icon_box)"
  echo "$x $y $((ix - x - 40)) $h"
}
taskbar_shows() {
  local x y w h
  read -r x y w h <<<"$(taskbar_area)"
  changed_area "$x" "$y" "$w" "$h" >/dev/null
}
# The notice shows for a few seconds only: notice_on_taskbar_looked takes
# the first look at once when it shows, notice_off_taskbar looks on for as
# long as it shows (a taskbar may take a moment to add a button); the
# taskbar stays as it was. A look counts when the notice still shows after
# it.
E2E_TASKBAR_LOOKS=0
taskbar_as_before() {
  local x y w h
  read -r x y w h <<<"$E2E_TASKBAR"
  ! changed_now "$x" "$y" "$w" "$h" >/dev/null || {
    cp "$E2E_WORK/area-now.png" "$E2E_SHOTS/$E2E_NAME-taskbar.png"
    fail "the panel's taskbar lists the notice (see $E2E_SHOTS/$E2E_NAME-taskbar.png)"
  }
  if notice_shown; then E2E_TASKBAR_LOOKS=$((E2E_TASKBAR_LOOKS + 1)); fi
}
notice_on_taskbar_looked() {
  E2E_TASKBAR=$(taskbar_area)
  E2E_TASKBAR_LOOKS=0
  taskbar_as_before
}
# notice_found: the notice shows; its window in E2E_NOTICE (which the checks
# of its place and kind can read after it went).
notice_found() { E2E_NOTICE=$(notice_window); }
notice_off_taskbar() {
  WAIT_POLL_SECONDS=0 wait_until 20 notice_gone_taskbar_as_before || fail "the notice stays"
  ((E2E_TASKBAR_LOOKS > 0)) || fail "the notice went before the taskbar was looked at"
}
notice_gone_taskbar_as_before() {
  notice_shown || return 0
  taskbar_as_before
  return 1
}

# skips_taskbar WINDOW: the window asks window lists and switchers to leave it
# out.
skips_taskbar() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_SKIP_TASKBAR; }

notice_gone() { ! notice_window >/dev/null; }
# notice_by_tray WINDOW: the notice sits whole in the corner by the tray,
# above the panel at the bottom and at the screen's right edge.
notice_by_tray() {
  local x y w h px py pw
  read -r x y w h <<<"$(geometry "$1")" || return 1
  read -r px py pw _ <<<"$(panel_box)"
  ((y + h <= py && y + h >= py - 40 && x + w <= px + pw && x + w >= px + pw - 60))
}

# The host's own notification banner: Cinnamon draws it itself; the other
# desktops' services show windows.
host_notification_shown() {
  if [[ $E2E_HOST == cinnamon ]]; then
    [[ $(cinnamon_eval 'const t = Main.messageTray;
      t._notification && t._notificationState === 2 ? t._notification.title : ""') != "" ]]
    return
  fi
  notification_shown
}

# menu_rows: the vertical middles of the open menu's items (rows of text;
# separators are fainter and thinner than a line of text), a line each,
# absolute.
menu_rows() {
  local x y w h
  read -r x y w h <<<"$(geometry "$MENU_ID")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_WORK/menu.png"
  cp "$E2E_WORK/menu.png" "$E2E_SHOTS/$E2E_NAME-menu-read.png"
  # Each row's darkest pixel, inside the menu's frame: text rows have dark
  # (or, disabled, grey) glyphs.
  convert "$E2E_WORK/menu.png" -shave 4x4 -colorspace gray -depth 8 txt:- 2>/dev/null |
    awk -v top=$((y + 4)) -F'[,: ()]+' 'NR > 1 {
        if (!($2 in min) || $4 + 0 < min[$2]) min[$2] = $4 + 0
        if ($2 + 0 > last) last = $2 + 0
      }
      END {
        start = -1
        for (r = 0; r <= last + 1; r++) {
          dark = (r in min) && min[r] < 225
          if (dark && start < 0) start = r
          if (!dark && start >= 0) { if (r - start >= 6) print top + int((start + r) / 2); start = -1 }
        }
      }'
}
# menu_read: the open menu's six item rows in MENU_ROWS, once it is drawn
# (a compositor may fade it in).
menu_read() {
  mapfile -t MENU_ROWS < <(menu_rows)
  ((${#MENU_ROWS[@]} == 6))
}
# menu_click N: a click with the mouse on the menu's Nth item (from 1).
menu_click() {
  local x y w h
  wait_until 5 menu_read ||
    fail "the host's menu shows ${#MENU_ROWS[@]} items, not 6 (see $E2E_SHOTS/$E2E_NAME-menu-read.png)"
  read -r x y w h <<<"$(geometry "$MENU_ID")"
  xdotool mousemove $((x + w / 2)) "${MENU_ROWS[$1 - 1]}"
  sleep 0.3  # the host highlights the item under the pointer first
  xdotool click 1
}

# "Save as" has the keyboard (the window manager gave it; the test did not).
save_has_keyboard() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(window_id '^Save as$')" ]]; }
# save_typed NAME WHEN: types NAME and Enter into "Save as", which must have
# the keyboard by itself WHEN; the file $MUSIC/NAME.mp3 is then saved.
save_typed() {
  wait_until 5 save_has_keyboard || fail "Save as does not have the keyboard $2"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  saved "$MUSIC/$1.mp3"
}
