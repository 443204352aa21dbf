#!/usr/bin/env bash
# requires: mascot-page
# Pressing on the mascot and moving more than 4 px drags its window; the place where it comes to
# rest is saved, and the next start shows the mascot there.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

start_and_drag_mascot
zibo=$ZIBO x0=$X0 y0=$Y0
sleep 0.5
read -r x1 y1 w1 h1 <<<"$(window_rect "$zibo")"
(( x1 >= x0 - 260 && x1 <= x0 - 120 && y1 >= y0 - 175 && y1 <= y0 - 80 )) ||
  fail "the mascot moved from $x0 $y0 to $x1 $y1, not with the pointer (-260, -175)"
[[ "$w1 $h1" == "$ZIBO_SIZE $ZIBO_SIZE" ]] || fail "the mascot is $w1 x $h1 after the drag"
sleep 0.3
[[ $(window_rect "$zibo") == "$x1 $y1 $w1 $h1" ]] || fail "the mascot kept moving after the release: $(window_rect "$zibo")"

wait_until 5 prefs_is ziboX "$x1" || fail "ziboX is '$(prefs_get ziboX)' 5 s after the drag, expected $x1"
prefs_is ziboY "$y1" || fail "ziboY is '$(prefs_get ziboY)' after the drag, expected $y1"
[[ $(window_state "$(window_id app)") == unmapped ]] || fail "the drag opened the main window"

rz_stop
rz_start
shown=$(xwin wait --timeout 15 --state viewable --pid "$RZ_PID" zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s of the restart"; }
read -r _ zibo <<<"$shown"
wait_until 3 'test "$(window_rect "$zibo")" = "$x1 $y1 $ZIBO_SIZE $ZIBO_SIZE"' ||
  fail "after a restart the mascot is at '$(window_rect "$zibo")', expected the saved '$x1 $y1 $ZIBO_SIZE $ZIBO_SIZE'"
