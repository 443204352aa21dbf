#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# With no panel there is no band to lay the strip over: "Zibo in Menu Bar" logs why, the mascot
# stays on the desktop and "Zibo on Desktop" stays checked.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"

rz_start
rz_wait_up
wait_until 15 viewable zibo || { fail_if_ended; fail "the mascot was not shown"; }
wait_marks "1 0" "with the mascot on the desktop"
dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
wait_log 10 "$RZ_LOG" "[ruvelozibo] tray action failed: " || fail "no 'tray action failed' line; log: $(tail -n 5 "$RZ_LOG")"
note "$(grep -F 'tray action failed' "$RZ_LOG")"
wait_until 5 viewable zibo || fail "the mascot did not stay on the desktop"
wait_marks "1 0" "after the failed start"
! viewable roam || fail "a strip shows although there is no panel"
sleep 2  # a watch pass would have run by now
viewable zibo || fail "the mascot was hidden again"
[[ $(tray_marks) == "1 0" ]] || fail "check marks $(tray_marks) two seconds after the failed start"
fail_if_ended
