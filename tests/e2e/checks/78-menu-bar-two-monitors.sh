#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# timeout: 120
# Two monitors side by side (Xorg's dummy driver). A panel on the second one only: with the mascot
# on the first, "Zibo in Menu Bar" finds no menu bar there and the mascot stays; with the mascot
# on the second, the strip lies over that monitor's panel. Panels of two heights, one on each:
# the strip takes the height of the panel on the mascot's own monitor.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
. "$(dirname "$0")/../heads_lib.sh"
need_tool xdotool xdotool
heads_start
dock_start top "$HEAD_W" "$HEAD_W" 40
second_panel=$DOCK_PID

into_menu_bar() { # -> the strip's "x y w h" once it shows
  rz_start
  rz_wait_up
  wait_until 15 viewable zibo || { fail_if_ended; fail "the mascot was not shown"; }
  wait_marks "1 0" "with the mascot on the desktop"
  dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
}

# The mascot on the first monitor, which has no panel.
seed_place 300 400
into_menu_bar
wait_log 10 "$RZ_LOG" "[ruvelozibo] tray action failed: the menu bar is hidden on this screen" ||
  fail "no failure for the monitor without a panel; log: $(tail -n 5 "$RZ_LOG")"
wait_until 5 viewable zibo || fail "the mascot did not stay on the desktop"
! viewable roam || fail "a strip shows on the monitor without a panel: $(strip_rect)"
wait_marks "1 0" "after the failed start"
rz_stop

# The mascot on the second monitor, under its panel.
seed_place 2000 400
into_menu_bar
wait_until 15 viewable roam || { fail_if_ended; fail "no strip on the second monitor; log: $(tail -n 5 "$RZ_LOG")"; }
wait_marks "0 1" "in menu-bar mode"
read -r sx sy sw sh <<<"$(strip_rect)"
note "second monitor's panel at $HEAD_W 0 ${HEAD_W}x40, strip at $sx $sy ${sw}x$sh"
(( sx == HEAD_W + 8 && sy == 0 && sh == 40 && sx + sw <= 2 * HEAD_W )) ||
  fail "the strip ($sx $sy ${sw}x$sh) is not over the second monitor's panel"
xwin shot 0 0 $((2 * HEAD_W)) 60 "$E2E_CHECK_DIR/second-panel.ppm" || true
dbusmenu click "$RZ_PID" "Zibo on Desktop" || fail "could not click 'Zibo on Desktop'"
wait_until 10 viewable zibo || fail "the mascot did not come back"
wait_marks "1 0" "after 'Zibo on Desktop'"
rz_stop

# A 26 px panel on the first monitor too; the mascot on the first.
dock_start top 0 "$HEAD_W" 26
seed_place 300 400
into_menu_bar
wait_until 15 viewable roam || { fail_if_ended; fail "no strip on the first monitor; log: $(tail -n 5 "$RZ_LOG")"; }
read -r sx sy sw sh <<<"$(strip_rect)"
note "first monitor's panel at 0 0 ${HEAD_W}x26, strip at $sx $sy ${sw}x$sh"
(( sx == 8 && sy == 0 && sh == 26 && sx + sw <= HEAD_W )) ||
  fail "the strip ($sx $sy ${sw}x$sh) is not over the first monitor's 26 px panel"
! grep -q -F "tray action failed" "$RZ_LOG" || fail "a row failed: $(grep -F 'tray action failed' "$RZ_LOG")"
fail_if_ended
