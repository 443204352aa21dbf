#!/usr/bin/env bash
# requires: mascot-page emote-window
# A reminder whose slot was two minutes ago plays at start as an emote around the visible mascot
# (no notification), and its slot is recorded as lastFired.
. "$(dirname "$0")/../lib.sh"
need_tool dbus-monitor dbus-bin

slot=$(write_reminder -2 "Stretch e2e") || fail "could not write prefs.json"
notify_watch
rz_start
rz_wait_up
wait_windows 15 viewable emote >/dev/null || { fail_if_ended; fail "no emote overlay within 15 s of the start"; }
fired_at_slot() {
  "$E2E_PY" - "$(prefs_file)" "$slot" <<'PY'
import json, sys
reminders = json.load(open(sys.argv[1]))["prefs"]["reminders"]
sys.exit(0 if reminders[0]["lastFired"] == int(sys.argv[2]) else 1)
PY
}
wait_until 5 fired_at_slot || fail "lastFired is not the slot $slot: $(prefs_get reminders)"
[[ -z $(notifications_seen) ]] || fail "a visible mascot posted a notification: $(notifications_seen)"
fail_if_ended
