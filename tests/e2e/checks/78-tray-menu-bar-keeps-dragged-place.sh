#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# timeout: 240
# With a panel along the top edge: the mascot dragged away from its default place, then 20 round
# trips of "Zibo in Menu Bar" and "Zibo on Desktop". Each time the mascot comes back exactly where
# it was dragged to, and prefs.json keeps that place.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
need_tool xdotool xdotool
ROUNDS=20

start_trayer top
start_and_drag_mascot
zibo=$ZIBO
sleep 0.5
want=$(window_rect "$zibo")
read -r x1 y1 _ _ <<<"$want"
wait_until 5 'prefs_is ziboX "$x1" && prefs_is ziboY "$y1"' ||
  fail "prefs.json holds '$(prefs_get ziboX) $(prefs_get ziboY)' after the drag, expected $x1 $y1"
note "dragged to $want"

for (( round = 1; round <= ROUNDS; round++ )); do
  dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "round $round: could not click 'Zibo in Menu Bar'"
  wait_until 5 '! viewable zibo' || fail "round $round: 'Zibo in Menu Bar' left the mascot on the desktop"
  wait_until 15 viewable roam || { fail_if_ended; fail "round $round: the strip did not show"; }
  dbusmenu click "$RZ_PID" "Zibo on Desktop" || fail "round $round: could not click 'Zibo on Desktop'"
  wait_until 15 viewable zibo || { fail_if_ended; fail "round $round: the mascot did not come back within 15 s"; }
  # Past the page's save delay, so a wrong place would have been saved by now.
  sleep 0.6
  [[ $(window_rect "$zibo") == "$want" ]] || fail "round $round: the mascot came back at '$(window_rect "$zibo")', expected '$want'"
  prefs_is ziboX "$x1" && prefs_is ziboY "$y1" ||
    fail "round $round: prefs.json holds '$(prefs_get ziboX) $(prefs_get ziboY)', expected $x1 $y1"
done
! grep -q -F "tray action failed" "$RZ_LOG" || fail "a row failed: $(grep -F 'tray action failed' "$RZ_LOG")"
fail_if_ended
