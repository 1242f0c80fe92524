#!/usr/bin/env bash
# Start-up on a desktop with a tray: the icon comes, the start-up balloon comes
# at the icon and goes by itself, and a second start ends at once without a
# window.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/lib-xembed.sh"
e2e_session

start_vantrel
first=$VANTREL_PID
wait_until 30 tray_icon_shown || fail "no tray icon"
wait_until 15 balloon_shown || fail "no start-up balloon"
screenshot startup-balloon
balloon_at_icon || fail "the balloon $(geometry "$(balloon_window)") is away from the icon \
$(geometry "$(tray_icon_window)")"
settings_gone || fail "the settings window shows at start"

start_vantrel
second=$VANTREL_PID
wait_until 15 exited "$second" || fail "a second start keeps running"
[[ -z $(xdotool search --pid "$second" 2>/dev/null) ]] || fail "a second start made a window"
VANTREL_PID=$first
running "$first" || fail "the first instance ended"

wait_balloon_gone
tray_icon_shown || fail "the tray icon went with the balloon"
echo "startup: ok"
