#!/usr/bin/env bash
# requires: mascot-page badge-window emote-window tray
# The mascot, the timer badge and the emote overlay are not closable: a window manager's close
# request (wmctrl -c, as Alt+F4 or a task switcher's close sends it) leaves each of them shown,
# and "Zibo on Desktop" stays checked.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
need_tool wmctrl wmctrl

write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000061\", \"label\": \"Close e2e\", \"durationMs\": 600000,
   \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
write_reminder -2 "Close e2e" 60000 >/dev/null || fail "could not write prefs.json"
rz_start
rz_wait_up
wait_windows 15 viewable zibo badge emote >/dev/null || { fail_if_ended; fail "the mascot, badge and overlay did not all show"; }
wait_marks "1 0" "before the close requests"
for role in zibo badge emote; do
  id=$(window_id "$role")
  wmctrl -i -c "$id" || fail "wmctrl could not send the close request to $role"
  sleep 1
  [[ $(window_state "$id") == viewable ]] || fail "a close request hid the $role window"
  [[ $(window_id "$role") == "$id" ]] || fail "a close request replaced the $role window"
done
for role in zibo badge emote; do
  [[ $(window_state "$(window_id "$role")") == viewable ]] || fail "the $role window went after the close requests"
done
wait_marks "1 0" "after the close requests"
fail_if_ended
