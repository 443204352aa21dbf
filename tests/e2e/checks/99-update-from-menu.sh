#!/usr/bin/env bash
# requires: tray tray-actions
# "Check for Updates…" in an installed copy with a newer release on the server: the dialog
# "Updating Ruvelo Zibo" names it, and once it is installed the program restarts into it at once
# (no wait for a quiet moment): the same path now runs the new version.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

ut_release_next
ut_serve_release 4  # the dialog stays up (the restart ends it) while the archive comes
ut_server_start
prefix=$HOME/opt/ruvelozibo
ut_start_installed "$prefix"

ut_check_for_updates
body=$(ut_dialog_body "Updating Ruvelo Zibo")
[[ $body == "Downloading version $UT_NEXT_VERSION. Ruvelo Zibo will restart by itself when it is done." ]] ||
  fail "the dialog says: $body"
wait_log 20 "$RZ_LOG" "[ruvelozibo] installed $UT_NEXT_VERSION; restarting into it when unnoticed" ||
  fail "no installation within 20 s"
wait_log 20 "$RZ_LOG" "$(ut_started_line "$UT_NEXT_VERSION" "$E2E_PROGRAM")" || fail "no restart into $UT_NEXT_VERSION"
rz_alive && [[ $(readlink "/proc/$RZ_PID/exe") == "$E2E_PROGRAM" ]] || fail "the new version does not run from $E2E_PROGRAM"
rz_wait_up
