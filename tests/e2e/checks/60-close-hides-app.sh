#!/usr/bin/env bash
# requires: main-window
# A close request (the window manager's close, as the title bar's button sends it) only hides
# the main window: the program runs on and the same window comes back on the next launch.
. "$(dirname "$0")/../lib.sh"

rz_start
rz_wait_up
sleep 1
rz_launch_again
found=$(wait_windows 10 viewable app) || fail "the main window was not shown after the second launch"
read -r _ app <<<"$found"
sleep 0.5
wmctrl -i -c "$app" || fail "wmctrl could not send the close request"
wait_windows 5 unmapped app >/dev/null || fail "the main window is still shown after the close request"
sleep 0.5
fail_if_ended
[[ $(window_id app) == "$app" ]] || fail "the main window was replaced (was $app, now $(window_id app))"
rz_launch_again
wait_windows 10 viewable app >/dev/null || fail "the main window did not come back on the next launch"
[[ $(window_id app) == "$app" ]] || fail "the main window came back as a new window"
