#!/usr/bin/env bash
# Right after start both declared windows exist and neither is shown.
. "$(dirname "$0")/../lib.sh"

rz_start
found=$(wait_windows 20 exists zibo app) || fail "the windows zibo and app did not both appear (a hidden window needs its X window too)"
read -r _ zibo app <<<"$found"
for role in zibo app; do
  id=${!role}
  state=$(window_state "$id")
  [[ $state == unmapped ]] || fail "window $role ($id) is $state right after start, expected unmapped"
  n=$(window_count "$role")
  (( n == 1 )) || fail "$n windows have the role $role, expected 1"
done

# Nothing shows on its own before the placement watchdog (5 s); the main window stays hidden.
sleep_until "$RZ_START" 3.5
fail_if_ended
[[ $(window_state "$app") == unmapped ]] || fail "window app became visible by itself"
if ! has_feature mascot-page; then
  [[ $(window_state "$zibo") == unmapped ]] || fail "window zibo became visible before the watchdog"
fi
