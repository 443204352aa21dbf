#!/usr/bin/env bash
# requires: mascot-page main-window
# A single click on the mascot only squashes it; a double click (two clicks within 380 ms) opens
# the main window.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

rz_start
found=$(wait_windows 15 viewable zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$found"
app=$(window_id app)
[[ -n $app ]] || fail "the window app does not exist"
wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the page did not save the default place within 20 s"
read -r x y _ _ <<<"$(window_rect "$zibo")"
xdotool mousemove $(( x + ZIBO_SIZE / 2 )) $(( y + ZIBO_SIZE / 2 ))
sleep 0.3

xdotool click 1
sleep 1.5
fail_if_ended
[[ $(window_state "$app") == unmapped ]] || fail "a single click opened the main window"

# The first click of this pair comes long after the single one, so only the pair counts.
xdotool click --repeat 2 --delay 80 1
wait_windows 10 viewable app >/dev/null || fail "a double click on the mascot did not open the main window"
[[ $(window_rect "$zibo") == "$x $y $ZIBO_SIZE $ZIBO_SIZE" ]] || fail "the clicks moved the mascot to $(window_rect "$zibo")"
pointer_away
