#!/usr/bin/env bash
# requires: mascot-page
# timeout: 90
# Two monitors side by side (Xorg's dummy driver), a 40 px panel on the second one only. A saved
# place near the top of each monitor is kept 100 points inside that monitor's own work area: below
# the panel on the second, from the top edge on the first, which has no panel.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
. "$(dirname "$0")/../heads_lib.sh"
heads_start
dock_start top "$HEAD_W" "$HEAD_W" 40

mascot_y_for() { # X Y: the saved place; sets MASCOT_Y to the mascot's y on screen
  seed_place "$1" "$2"
  rz_start
  rz_wait_up
  wait_until 15 viewable zibo || { fail_if_ended; fail "the mascot was not shown"; }
  local x y w h
  read -r x y w h <<<"$(window_rect "$(window_id zibo)")"
  note "saved $1,$2: the mascot at $x $y ${w}x$h"
  xwin shot 0 0 $((2 * HEAD_W)) 300 "$E2E_CHECK_DIR/mascot-$1.ppm" || true
  rz_stop
  MASCOT_Y=$y
}

mascot_y_for 2000 10
(( MASCOT_Y == 140 )) || fail "on the second monitor the mascot is at y $MASCOT_Y, not 100 below its 40 px panel (140)"
mascot_y_for 300 10
(( MASCOT_Y == 100 )) || fail "on the first monitor, which has no panel, the mascot is at y $MASCOT_Y, not 100"
