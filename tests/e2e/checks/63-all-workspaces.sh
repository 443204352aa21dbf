#!/usr/bin/env bash
# requires: tray tray-actions mascot-page badge-window
# timeout: 90
# The mascot, the timer badge and the menu-bar strip are on every workspace, and stay there across
# every hide and show: two rounds of "Zibo in Menu Bar" and back, with a top panel and a running
# timer, then a switch to the second workspace. The strip refuses a close request.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
need_tool wmctrl wmctrl
need_tool xprop x11-utils

ALL=4294967295
desktop_of() { xprop -id "$1" _NET_WM_DESKTOP 2>/dev/null | sed -n 's/.*= //p'; }
on_all() { # ROLE WHEN
  local id d
  id=$(window_id "$1")
  d=$(desktop_of "$id")
  [[ $d == "$ALL" ]] || fail "the $1 window is on workspace '${d:-none}' $2, not on all of them"
}

wmctrl -n 2 || fail "wmctrl could not make a second workspace"
start_trayer top
write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000063\", \"label\": \"Sticky e2e\", \"durationMs\": 600000,
   \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
rz_start
rz_wait_up
wait_windows 15 viewable zibo badge >/dev/null || { fail_if_ended; fail "the mascot and the badge did not show"; }
on_all zibo "at start"
on_all badge "at start"
for round in 1 2; do
  dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
  wait_until 15 viewable roam || { fail_if_ended; fail "the strip did not show (round $round)"; }
  ! viewable badge || fail "the badge stayed while the mascot was in the menu bar"
  on_all roam "at its show $round"
  if (( round == 1 )); then
    # Not closable either: a close request leaves it where it is.
    wmctrl -i -c "$(window_id roam)" || fail "wmctrl could not send the close request to the strip"
    sleep 1
    viewable roam || fail "a close request hid the strip"
  fi
  dbusmenu click "$RZ_PID" "Zibo on Desktop" || fail "could not click 'Zibo on Desktop'"
  wait_until 15 'viewable zibo && viewable badge' || { fail_if_ended; fail "the mascot and the badge did not come back (round $round)"; }
  on_all zibo "after hide and show $round"
  on_all badge "after hide and show $round"
done
wmctrl -s 1 || fail "wmctrl could not switch to the second workspace"
sleep 1
wait_until 5 'viewable zibo && viewable badge' || fail "the mascot or the badge does not show on the second workspace"
fail_if_ended
