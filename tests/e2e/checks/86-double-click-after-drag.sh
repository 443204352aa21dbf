#!/usr/bin/env bash
# requires: mascot-page main-window
# The first click after a drag counts like any other: drag the mascot, release, and one double
# click opens the main window.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

rz_start
found=$(wait_windows 15 viewable zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$found"
app=$(window_id app)
wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the page did not save the default place within 20 s"
read -r x0 y0 _ _ <<<"$(window_rect "$zibo")"

drag_mascot_from "$x0" "$y0" 6
wait_until 3 'test "$(window_rect "$zibo" | cut -d" " -f1)" -le $(( x0 - 100 ))' ||
  fail "the drag did not move the mascot: at '$(window_rect "$zibo")', started at $x0 $y0"
sleep 0.8
[[ $(window_state "$app") == unmapped ]] || fail "the drag opened the main window"

read -r x y _ _ <<<"$(window_rect "$zibo")"
xdotool mousemove $(( x + ZIBO_SIZE / 2 )) $(( y + ZIBO_SIZE / 2 ))
sleep 0.5
xdotool click --repeat 2 --delay 80 1
wait_windows 5 viewable app >/dev/null || fail "the first double click after a drag did not open the main window"
[[ $(window_rect "$zibo") == "$x $y $ZIBO_SIZE $ZIBO_SIZE" ]] || fail "the clicks moved the mascot to $(window_rect "$zibo")"
pointer_away
