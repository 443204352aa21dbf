#!/usr/bin/env bash
# requires: tray tray-actions
# "Check for Updates…" with no update server listening: the dialog "Could not check for updates"
# names the endpoint that could not be reached, the log has the failure line, and the program
# goes on: after OK a second pick reports the same again.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

ut_start_from_build
for round in 1 2; do
  ut_check_for_updates
  body=$(ut_dialog_body "Could not check for updates")
  [[ $body == "could not reach $UT_ENDPOINT: "* ]] || fail "round $round: the dialog says: $body"
  wait_log 5 "$RZ_LOG" "[ruvelozibo] update check failed: $body" || fail "round $round: no failure line in the log"
  ut_dialog_ok "Could not check for updates"
  fail_if_ended
done
(( $(log_count "$RZ_LOG" "[ruvelozibo] update check failed: $body") == 2 )) || fail "not one failure line per pick"
