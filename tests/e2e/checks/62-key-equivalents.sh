#!/usr/bin/env bash
# requires: main-window
# The standard key equivalents work in the main window: Ctrl+W is a close request (the window
# hides, the program runs on), Ctrl+Q ends the program as the status item's Quit does (status 0).
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

open_main_window() { # -> the main window's id, once it is shown and active
  local found app
  rz_launch_again
  found=$(wait_windows 10 viewable app) || fail "the main window was not shown after a second launch"
  read -r _ app <<<"$found"
  wait_until 5 'test "$(active_window)" = "$app"' || fail "the main window did not get the focus (active: $(active_window))"
  printf '%s' "$app"
}

rz_start
rz_wait_up
sleep 1
app=$(open_main_window)
sleep 0.5
xdotool key --clearmodifiers ctrl+w
wait_windows 5 unmapped app >/dev/null || fail "Ctrl+W did not hide the main window"
sleep 0.5
fail_if_ended

app=$(open_main_window)
sleep 0.5
xdotool key --clearmodifiers ctrl+q
wait_until 10 rz_gone || fail "Ctrl+Q did not end the program within 10 s"
wait "$RZ_PID"
rc=$?
(( rc == 0 )) || fail "after Ctrl+Q the program ended with status $rc"
