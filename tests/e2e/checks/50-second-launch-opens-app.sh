#!/usr/bin/env bash
# requires: main-window
# A second launch shows the main window, centred at 880 x 640, and gives it the focus.
. "$(dirname "$0")/../lib.sh"

rz_start
rz_wait_up
sleep 1
rz_launch_again
(( RZ2_RC == 0 )) || fail "the second launch exited with status $RZ2_RC"
found=$(wait_windows 10 viewable app) || fail "the main window was not shown after the second launch"
read -r _ app <<<"$found"
wait_until 5 'test "$(active_window)" = "$app"' || fail "the main window ($app) did not get the focus (active: $(active_window))"
read -r x y w h <<<"$(window_rect "$app")"
[[ "$w $h" == "880 640" ]] || fail "main window is $w x $h, expected 880 x 640"
cx=$(( x + w / 2 )) cy=$(( y + h / 2 ))
(( cx > SCREEN_W / 2 - 40 && cx < SCREEN_W / 2 + 40 && cy > SCREEN_H / 2 - 40 && cy < SCREEN_H / 2 + 40 )) ||
  fail "main window at $x,$y is not centred on the ${SCREEN_W}x${SCREEN_H} screen"
