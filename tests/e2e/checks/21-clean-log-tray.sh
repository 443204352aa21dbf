#!/usr/bin/env bash
# requires: tray tray-actions mascot-page
# With an XEmbed tray along the top edge (trayer), a start, the icon's docking, menu-bar mode and
# the way back log no error either.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"

need_tool xdotool xdotool
start_trayer top
rz_start
rz_wait_up
xtray icon "$RZ_PID" 20 >/dev/null || { fail_if_ended; fail "no XEmbed tray icon of the program within 20 s"; }
sleep_until "$RZ_START" 7
fail_if_ended
cp "$RZ_LOG" "$E2E_CHECK_DIR/start.stderr"
errors=$(log_errors "$E2E_CHECK_DIR/start.stderr")
[[ -z $errors ]] || fail "error lines in the log after a start with a tray (known noise goes in tests/e2e/benign-log.txt):
$errors"

dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
wait_until 15 viewable roam || { fail_if_ended; fail "the strip did not show; log: $(tail -n 5 "$RZ_LOG")"; }
sleep 3
dbusmenu click "$RZ_PID" "Zibo on Desktop" || fail "could not click 'Zibo on Desktop'"
wait_until 15 viewable zibo || { fail_if_ended; fail "the mascot did not come back"; }
sleep 2
fail_if_ended
cp "$RZ_LOG" "$E2E_CHECK_DIR/running.stderr"
errors=$(log_errors "$E2E_CHECK_DIR/running.stderr")
[[ -z $errors ]] || fail "error lines in the log in menu-bar mode and back with a tray:
$errors"
