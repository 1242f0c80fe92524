#!/usr/bin/env bash
# The Debian package on this machine, used as a user would: apt installs it,
# the menu entry's command starts /usr/bin/vantrel on the test desktop, the
# settings window configures it, a recording is made and saved, Help opens
# a page. Settings and the temporary folder are in the test HOME's XDG
# folders and nothing is written under /usr. Purging the package (always, even
# after a failure) leaves the user's files.
# Every step is bounded so that the purge runs within the test's time limit.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
build=$(dirname "$VANTREL_EXE")
SUDO=()
[[ $(id -u) -ne 0 ]] && SUDO=(sudo -n)
apt_get() { timeout 200 "${SUDO[@]}" apt-get -y -q -o DPkg::Lock::Timeout=150 "$@"; }

# The test installs and purges its own copy; it never replaces one.
if dpkg-query -W vantrel >/dev/null 2>&1 || [[ -e /usr/bin/vantrel ]]; then
  fail "vantrel is already installed on this machine; remove it to run this test"
fi
# What a faulty program would write beside its executable; gone after the test.
strays=(/usr/bin/vantrel.ini /usr/bin/tmp)
for f in "${strays[@]}"; do
  [[ ! -e $f ]] || fail "$f exists before the test"
done

e2e_log "building the package"
pack=$VANTREL_TEST_DIR/deb
(cd "$build" && timeout 300 cpack -G DEB -B "$pack" >"$pack.log" 2>&1) || fail "cpack: $(tail "$pack.log")"
deb=$(ls "$pack"/vantrel_*.deb)

installed=""
purge() {
  "${SUDO[@]}" rm -rf "${strays[@]}"
  [[ -n $installed ]] || return 0
  apt_get purge vantrel >>"$E2E_WORK/apt.log" 2>&1 || echo "could not purge vantrel" >&2
  installed=""
}
e2e_session
trap 'e2e_cleanup; purge' EXIT
installed=yes
e2e_log "installing $(basename "$deb")"
apt_get install --no-install-recommends "$deb" >>"$E2E_WORK/apt.log" 2>&1 ||
  fail "apt-get install: $(tail "$E2E_WORK/apt.log")"
[[ -x /usr/bin/vantrel ]] || fail "no /usr/bin/vantrel"
stamp=$VANTREL_TEST_DIR/installed.stamp
touch "$stamp"

# What a user's session has: no application folder of the tests, the state
# folder at its default, the configuration folder where XDG_CONFIG_HOME says.
unset VANTREL_APP_DIR XDG_STATE_HOME
CONFIG=$XDG_CONFIG_HOME/vantrel
STATE=$HOME/.local/state/vantrel
temp_recording() { compgen -G "$STATE/tmp/tmpfile*.mp3" | head -1; }
mode() { stat -c %a "$1"; }

# Started as the menu does it: the Exec line of the installed entry.
entry=/usr/share/applications/vantrel.desktop
read -ra command <<<"$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/s/^Exec=//p' "$entry")"
[[ $(command -v "${command[0]}") == /usr/bin/vantrel ]] || fail "the menu entry runs ${command[*]}"
e2e_log "starting ${command[*]}"
VANTREL_EXE=${command[0]}
play_tone 440
start_ready "${command[@]:1}"

# Configure: full input level, then Apply.
click_tray 1 2
wait_until 10 settings_shown || fail "a double-click opened no settings window"
settings=$(settings_window)
focus_window "$settings"
xdotool key Tab Tab Tab End  # the quality slider has the focus; on to the level
read -r x y _ _ <<<"$(geometry "$settings")"
xdotool mousemove $((x + 169)) $((y + 477)) click 1  # Apply
wait_until 10 settings_gone || fail "Apply left the settings window open"
wait_until 10 test -f "$CONFIG/vantrel.ini" || fail "Apply wrote no $CONFIG/vantrel.ini"
grep -qx 'Volume=100' "$CONFIG/vantrel.ini" || fail "the level is not stored: $(cat "$CONFIG/vantrel.ini")"
[[ $(mode "$CONFIG") == 700 ]] || fail "$CONFIG is not private: $(mode "$CONFIG")"

# Record and save.
secs=$(record_seconds 4) || exit 1
[[ $(mode "$STATE") == 700 && $(mode "$STATE/tmp") == 700 ]] ||
  fail "the state folders are not private: $(mode "$STATE") $(mode "$STATE/tmp")"
save_as tone
saved "$HOME/tone.mp3"
[[ -z $(temp_recording) ]] || fail "the temporary recording is left"
check_mp3 "$HOME/tone.mp3" 44100 2 440 "$secs"
wait_until 10 grep -qxF "LastDir=$HOME/" "$CONFIG/vantrel.ini" || fail "no LastDir in the settings"

# Help, through the desktop's own opener with a private browser and CHM
# viewer that only write down what they were given.
apps=$HOME/.local/share/applications
mkdir -p "$apps"
opened=$E2E_WORK/opened.log
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$opened" >"$E2E_WORK/opener"
chmod +x "$E2E_WORK/opener"
handler() {  # ID MIME-TYPE
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%f\nMimeType=%s;\n' \
    "$1" "$E2E_WORK/opener" "$2" >"$apps/$1.desktop"
  printf '%s=%s.desktop\n' "$2" "$1" >>"$XDG_CONFIG_HOME/mimeapps.list"
}
printf '[Default Applications]\n' >"$XDG_CONFIG_HOME/mimeapps.list"
handler browser text/html
help_opened() { grep -q "$1" "$opened" 2>/dev/null; }
open_menu
menu_choose h
wait_until 20 help_opened /usr/share/vantrel/help/index.html ||
  fail "Help opened no page (opened: $(cat "$opened" 2>/dev/null))"
if [[ -f /usr/share/vantrel/vantrel.chm ]]; then
  handler chmviewer application/vnd.ms-htmlhelp
  open_menu
  menu_choose h
  wait_until 20 help_opened /usr/share/vantrel/vantrel.chm ||
    fail "Help did not open the CHM with a viewer there (opened: $(cat "$opened"))"
elif [[ -f $build/vantrel.chm ]]; then
  fail "the build made vantrel.chm but the package has none"
fi

open_menu
menu_choose x
wait_until 30 exited "$VANTREL_PID" || fail "the program runs on after Exit"

# Nothing beside the executable or the help: what is new there belongs to a
# package.
while IFS= read -r f; do
  dpkg-query -S "$f" >/dev/null 2>&1 || fail "written under /usr: $f"
done < <(find /usr/bin /usr/share/vantrel -mindepth 1 -newer "$stamp")
for f in "${strays[@]}" /usr/share/vantrel/vantrel.ini /usr/share/vantrel/tmp; do
  [[ ! -e $f ]] || fail "$f exists"
done

e2e_log "purging the package"
apt_get purge vantrel >>"$E2E_WORK/apt.log" 2>&1 || fail "apt-get purge: $(tail "$E2E_WORK/apt.log")"
installed=""
[[ ! -e /usr/bin/vantrel && ! -e /usr/share/vantrel ]] || fail "the purge left files under /usr"
! dpkg-query -W vantrel >/dev/null 2>&1 || fail "dpkg still knows vantrel"
grep -qx 'Volume=100' "$CONFIG/vantrel.ini" || fail "the purge took the user's settings"
[[ -s $HOME/tone.mp3 && -d $STATE/tmp ]] || fail "the purge took the user's files"
echo "deb: ok"
