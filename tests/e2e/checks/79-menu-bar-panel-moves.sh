#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# timeout: 90
# A panel that covers only part of the top edge (680 px at the right, like a tray at its own
# width): the strip lies over the panel's own extent. The panel is then restarted at the bottom
# edge while the walker roams: the strip follows it, and the time without a panel is logged once.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
. "$(dirname "$0")/../heads_lib.sh"
need_tool xdotool xdotool
dock_start top $((SCREEN_W - 680)) 680 26
rz_start
rz_wait_up
wait_until 15 viewable zibo || { fail_if_ended; fail "the mascot was not shown"; }
wait_marks "1 0" "with the mascot on the desktop"
dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
wait_until 15 viewable roam || { fail_if_ended; fail "the strip did not show; log: $(tail -n 5 "$RZ_LOG")"; }
read -r sx sy sw sh <<<"$(strip_rect)"
note "panel at $((SCREEN_W - 680)) 0 680x26, strip at $sx $sy ${sw}x$sh"
(( sx >= SCREEN_W - 680 && sx + sw <= SCREEN_W && sy == 0 && sh == 26 )) ||
  fail "the strip ($sx $sy ${sw}x$sh) is not within the panel"
xwin shot 0 0 "$SCREEN_W" 40 "$E2E_CHECK_DIR/partial-panel.ppm" || true

# Restarted at the bottom: gone for 4 s (a few watch passes), then back there.
dock_stop "$DOCK_PID"
sleep 4
dock_start bottom 0 "$SCREEN_W" 31
t0=$EPOCHREALTIME
wait_until 5 '[[ $(strip_rect) == "8 $((SCREEN_H - 31)) 712 31" ]]' ||
  fail "the strip did not follow the panel to the bottom: strip at $(strip_rect)"
note "the strip followed within $(since "$t0") s: $(strip_rect)"
hidden=$(grep -c -F "[ruvelozibo] menu bar watch: the menu bar is hidden on this screen" "$RZ_LOG")
(( hidden == 1 )) || fail "the time without a panel was logged $hidden times"
viewable roam || fail "the strip was hidden"
! viewable zibo || fail "the mascot came back on its own"
xwin shot 0 $((SCREEN_H - 40)) "$SCREEN_W" 40 "$E2E_CHECK_DIR/bottom-panel.ppm" || true
fail_if_ended
