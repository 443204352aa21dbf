#!/usr/bin/env bash
# requires: tray tray-actions
# timeout: 150
# "Check for Updates…" in an installed copy while the archive stops coming after 100 kB: after
# the "Updating" dialog the check ends on its own, with the program's own limit (under 1 KiB/s for
# 30 s), as "Could not check for updates" naming the stall; nothing is installed or left behind,
# and the next pick checks again (no "Already checking").
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

ut_release_next
ut_routes "{\"/updates/latest.json\": {\"file\": \"$UT_RELEASE/latest.json\"},
            \"/releases/$UT_ARCHIVE_NAME\": {\"file\": \"$UT_RELEASE/$UT_ARCHIVE_NAME\", \"stall_after\": 100000}}"
ut_server_start
prefix=$HOME/opt/ruvelozibo
ut_start_installed "$prefix"

ut_check_for_updates
body=$(ut_dialog_body "Updating Ruvelo Zibo")
[[ $body == "Downloading version $UT_NEXT_VERSION."* ]] || fail "the dialog says: $body"
ut_dialog_ok "Updating Ruvelo Zibo"
started=$(date +%s)
body=$(ut_dialog_body "Could not check for updates" 60)
note "the stalled download ended after $(( $(date +%s) - started )) s"
[[ $body == "the connection to https://127.0.0.1:$UT_PORT/releases/$UT_ARCHIVE_NAME stalled: less than 1024 bytes a second for 30 s" ]] ||
  fail "the dialog says: $body"
import -window root "$E2E_CHECK_DIR/update-stalled.png" 2>/dev/null || true  # kept with E2E_KEEP=1
wait_log 5 "$RZ_LOG" "[ruvelozibo] update check failed: $body" || fail "no failure line in the log"
ut_dialog_ok "Could not check for updates"

ut_routes '{"/updates/latest.json": {"status": 204}}'
ut_check_for_updates
body=$(ut_dialog_body "You're up to date")
[[ $body == "Ruvelo Zibo $UT_CURRENT_VERSION is the newest version." ]] || fail "the second pick: $body"
ut_dialog_ok "You're up to date"
rz_alive || fail "the program ended"
grep -q -F "installed $UT_NEXT_VERSION" "$RZ_LOG" && fail "something was installed"
left=$(find "$(dirname "$prefix")" -mindepth 1 -maxdepth 1 ! -name ruvelozibo)
[[ -z $left ]] || fail "left beside the install folder: $left"
