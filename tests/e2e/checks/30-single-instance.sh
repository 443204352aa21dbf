#!/usr/bin/env bash
# A second launch while the program runs exits 0 at once and leaves exactly one instance.
. "$(dirname "$0")/../lib.sh"

rz_start
rz_wait_up
sleep 1
rz_launch_again
(( RZ2_RC != 124 && RZ2_RC != 137 )) || fail "the second launch did not exit within 15 s"
(( RZ2_RC == 0 )) || fail "the second launch exited with status $RZ2_RC"
errors=$(log_errors "$RZ2_LOG")
[[ -z $errors ]] || fail "error lines in the second launch's log:
$errors"
sleep 0.5
pids=$(rz_instances | tr '\n' ' ')
[[ $pids == "$RZ_PID " ]] || fail "expected only the first instance ($RZ_PID) running, found: ${pids:-none}"
for role in zibo app; do
  n=$(window_count "$role")
  (( n <= 1 )) || fail "$n windows have the role $role after the second launch, expected one at most"
done
