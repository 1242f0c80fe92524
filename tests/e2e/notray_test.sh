#!/usr/bin/env bash
# A desktop without a tray: the program waits a while, tells the user with a
# message box and ends; when a tray host comes up in that while, it runs.
source "$(dirname "$0")/lib.sh"
e2e_session --no-tray

start_vantrel
wait_until 60 window_shown '^Vantrel$' || fail "no message without a tray"
screenshot no-tray-message "$(window_id '^Vantrel$')"
running "$VANTREL_PID" || fail "ended before the message was read"
focus_window "$(window_id '^Vantrel$')"
xdotool key Return
wait_until 15 exited "$VANTREL_PID" || fail "the program runs on without a tray"

start_vantrel
sleep 1
"$E2E_TOOLS/desktop-session.sh" tray "$E2E_WORK/session" || fail "no tray host"
wait_until 30 tray_icon_shown || fail "no tray icon once the tray host came"
window_gone '^Vantrel$' || fail "a no-tray message although the tray came"
echo "no tray: ok"
