#!/usr/bin/env bash
# requires: updater-e2e
# timeout: 240
# An installed copy of the update test build finds the next release on the local server at its
# first background check (a minute after start), downloads, verifies and installs it without a
# dialog, and at a later wake-up, while only the mascot shows, restarts into it: the same process
# path now runs the new version, and no staging folder is left behind.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

ut_release_next
ut_serve_release
ut_server_start
prefix=$HOME/opt/ruvelozibo
ut_install_current "$prefix"
E2E_PROGRAM=$prefix/bin/ruvelozibo
# The built-in reminder plays at set times of the day, and the restart waits out its overlay: no
# reminders, so that the restart comes at the first wake-up after the installation.
mkdir -p "$(rz_data_dir)"
printf '{"prefs": {"reminders": []}}\n' >"$(prefs_file)"

rz_start
rz_wait_up
wait_log 10 "$RZ_LOG" "$(ut_started_line "$UT_CURRENT_VERSION" "$E2E_PROGRAM")" ||
  fail "the installed copy did not start as version $UT_CURRENT_VERSION from $E2E_PROGRAM"
wait_windows 15 viewable zibo >/dev/null || fail "the mascot did not show"

installed="[ruvelozibo] installed $UT_NEXT_VERSION; restarting into it when unnoticed"
wait_log 90 "$RZ_LOG" "$installed" || fail "no installation within 90 s of start"
note "installed after $(since "$RZ_START") s"
dialogs=$(wmctrl -l | grep -c -e 'Updating Ruvelo Zibo' -e "You're up to date" -e 'Could not check' || true)
(( dialogs == 0 )) || fail "a background check showed a dialog: $(wmctrl -l)"
grep -q -F "update check failed" "$RZ_LOG" && fail "a check failed: $(grep -F 'update check failed' "$RZ_LOG")"

# The folder was swapped while the old version runs on.
[[ $(head -n 1 "$prefix/.ruvelozibo-app") == com.tarnwick.ruvelozibo ]] || fail "the new folder lacks its marker"
leftovers=$(find "$(dirname "$prefix")" -mindepth 1 -maxdepth 1 ! -name ruvelozibo)
[[ -z $leftovers ]] || fail "left beside the install folder: $leftovers"

started=$(ut_started_line "$UT_NEXT_VERSION" "$E2E_PROGRAM")
wait_log 75 "$RZ_LOG" "$started" || fail "no restart into $UT_NEXT_VERSION within 75 s of the installation"
note "restarted into $UT_NEXT_VERSION after $(since "$RZ_START") s"
rz_alive || fail "the restarted program is not running"
[[ $(readlink "/proc/$RZ_PID/exe") == "$E2E_PROGRAM" ]] ||
  fail "the restarted process runs $(readlink "/proc/$RZ_PID/exe"), not $E2E_PROGRAM"
rz_wait_up
wait_windows 15 viewable zibo >/dev/null || fail "the mascot did not show again after the restart"
(( $(rz_instances | grep -c .) == 1 )) || fail "not one instance after the restart: $(rz_instances)"

want=$(printf '%s\n' "/updates/latest.json application/json" "/releases/$UT_ARCHIVE_NAME application/octet-stream")
got=$(ut_requests)
[[ $got == "$want" ]] || fail "requests differ:
--- want
$want
--- got
$got"
