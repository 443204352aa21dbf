#!/usr/bin/env bash
# requires: tray
# The status item's menu (over D-Bus): eight rows in order, "Zibo on Desktop" checked, and
# "Quit Ruvelo Zibo" ends the program together with its web processes.
. "$(dirname "$0")/../lib.sh"

rz_start
rz_wait_up
rows=$(dbusmenu rows "$RZ_PID") || fail "no status item menu on the session bus"
want=$(printf '%s\n' \
  $'Reminders\tstandard\t\t\t1' \
  $'Timer\tstandard\t\t\t1' \
  $'Zibo on Desktop\tstandard\tcheckmark\t1\t1' \
  $'Zibo in Menu Bar\tstandard\tcheckmark\t0\t1' \
  $'Settings\tstandard\t\t\t1' \
  $'Check for Updates\u2026\tstandard\t\t\t1' \
  $'-\tseparator\t\t\t' \
  $'Quit Ruvelo Zibo\tstandard\t\t\t1')
[[ $rows == "$want" ]] || fail "menu rows differ (label, type, toggle, state, enabled):
--- want
$want
--- got
$rows"

webs=$(rz_web_processes | awk '{ print $1 }')
dbusmenu click "$RZ_PID" "Quit Ruvelo Zibo" || fail "could not click Quit"
wait_until 10 rz_gone "$RZ_PID" || fail "the program still runs 10 s after Quit"
wait "$RZ_PID"; rc=$?
(( rc == 0 )) || fail "the program exited with status $rc after Quit"
for p in $webs; do
  wait_until 5 rz_gone "$p" || fail "web process $p outlived the program"
done
