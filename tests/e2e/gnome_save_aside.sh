#!/usr/bin/env bash
# On GNOME Shell, while the user types into another window, the recording
# ends by itself (a full disk: a file-size limit here) and "Save as" opens:
# the other window keeps the keyboard and gets every key, Escape and Enter
# among them; once the user clicks into "Save as" it has the keyboard.
# With Xwayland only (GNOME_XWAYLAND=1): on Wayland the toolkit's window
# buffers are files as well, and the limit would end the program instead.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-gnome.sh"
E2E_NAME=gnome_save_aside
[[ ${GNOME_XWAYLAND:-} == 1 ]] || fail "runs with GNOME_XWAYLAND=1"
e2e_gnome_session

E2E_FILE_LIMIT=100  # blocks of 1024 bytes: about 6 s at 128 kbps

# The other program: a GTK window that notes every key it gets, a line each.
TYPIST_LOG=$E2E_WORK/typist.log
: >"$TYPIST_LOG"
gjs -c '
imports.gi.versions.Gtk = "3.0";
const {Gtk, Gdk, GLib} = imports.gi;
Gtk.init(null);
const w = new Gtk.Window({title: "typist", default_width: 400, default_height: 300});
w.connect("key-press-event", (_, e) => {
    const [, keyval] = e.get_keyval();
    GLib.file_set_contents(ARGV[0], (String(GLib.file_get_contents(ARGV[0])[1]) + Gdk.keyval_name(keyval) + "\n"));
    return true;
});
w.connect("destroy", () => Gtk.main_quit());
w.show_all();
Gtk.main();
' "$TYPIST_LOG" >>"$E2E_WORK/typist.out" 2>&1 &
E2E_PIDS+=($!)
# A window of another process, by title: "X Y W H".
other_window() {
  gnome_eval "(r => r ? [r.x, r.y, r.width, r.height].join(' ') : '')(global.get_window_actors()
    .map(a => a.meta_window).filter(w => w.get_title() === '$1').map(w => w.get_frame_rect())[0])"
}
typist_shown() { [[ -n $(other_window typist) ]]; }
wait_until 15 typist_shown || fail "the typist's window did not show: $(cat "$E2E_WORK/typist.out")"

start_vantrel
wait_until 30 gnome_icon_shown || fail "no icon in the panel"
banner_up() { [[ $(gnome_banner) == Vantrel\|* ]]; }
wait_until 30 banner_up || fail "no start-up banner"
gnome_click_icon 1 2
wait_until 20 recording_grows || fail "the double-click started no recording"

# The user clicks into the typist and types on.
read -r x y w h <<<"$(other_window typist)"
"$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + h / 2))
typist_focused() { [[ $(gnome_focus) == typist ]]; }
wait_until 5 typist_focused || fail "the typist has not the keyboard: '$(gnome_focus)'"
typing_until 60 gnome_window_shown gnome_type || fail "no Save as window at the limit"
mark=$(wc -l <"$TYPIST_LOG")
gnome_type "hello"
gnome_key Escape Return
gnome_type "world"
gnome_key Escape Return Return
typist_got_all() {
  [[ $(tail -n +"$((mark + 1))" "$TYPIST_LOG" | tr '\n' ' ') == *"h e l l o Escape Return w o r l d Escape Return Return " ]]
}
wait_until 5 typist_got_all ||
  fail "the typist got '$(tail -n +"$((mark + 1))" "$TYPIST_LOG" | tr '\n' ' ')' after Save as opened (focus: '$(gnome_focus)')"
typist_focused || fail "Save as took the keyboard: '$(gnome_focus)'"
gnome_window_shown '^Save as$' || fail "the Save as window went"
[[ -s $(temp_recording) ]] || fail "the recording is gone"
gnome_screenshot "$GNOME_SHOT"-save-aside

# The user clicks into Save as: it takes the keyboard and saves.
read -r x y w h <<<"$(gnome_window '^Save as$')"
"$E2E_TOOLS/gnome-session.sh" click "$E2E_GNOME" $((x + w / 2)) $((y + 60))
save_focused() { [[ $(gnome_focus) == "Save as" ]]; }
wait_until 10 save_focused || fail "the click did not give Save as the keyboard: '$(gnome_focus)'"
kill "$VANTREL_PID"
wait_until 15 exited "$VANTREL_PID" || fail "the program did not end"
echo "gnome save aside: ok"
