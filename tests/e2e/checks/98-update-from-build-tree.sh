#!/usr/bin/env bash
# requires: tray tray-actions
# "Check for Updates…" in a copy that is not a folder of its own (the build tree) with a newer
# release on the server: the check fails with "Failed to move the new app into place", and the
# archive is never asked for.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

ut_release_next
ut_serve_release
ut_server_start
ut_start_from_build
ut_check_for_updates
wait_log 20 "$RZ_LOG" "[ruvelozibo] update check failed: Failed to move the new app into place" ||
  fail "no failure line: $(grep -F 'update check' "$RZ_LOG")"
wait_until 10 "wmctrl -l | grep -q -F 'Could not check for updates'" || fail "no failure dialog: $(wmctrl -l)"
[[ $(ut_requests) == "/updates/latest.json application/json" ]] || fail "requests: $(ut_requests)"
rz_alive || fail "the program ended"
