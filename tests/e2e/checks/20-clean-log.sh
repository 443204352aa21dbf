#!/usr/bin/env bash
# A start and the first seconds of a run, past the placement watchdog, log no error.
. "$(dirname "$0")/../lib.sh"

rz_start
rz_wait_up
sleep_until "$RZ_START" 7
fail_if_ended
cp "$RZ_LOG" "$E2E_CHECK_DIR/running.stderr"
errors=$(log_errors "$E2E_CHECK_DIR/running.stderr")
[[ -z $errors ]] || fail "error lines in the log (add known noise to tests/e2e/benign-log.txt):
$errors"
