#!/usr/bin/env bash
# requires: mascot-page tray-actions wakes
# timeout: 120
# A reminder that falls due while the mascot is hidden (here: in the menu bar) posts its
# notification, "Your {clock} reminder. The zibo is hidden, so it is sitting this one out.",
# and plays no emote. A top panel gives the strip its band.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
need_tool dbus-monitor dbus-bin

# The next minute that leaves at least 20 s to hide the mascot first.
minutes=1
(( 10#$(date +%S) > 40 )) && minutes=2
slot=$(write_reminder "$minutes" "Stretch e2e") || fail "could not write prefs.json"
clock=$(date -d "@$(( slot / 1000 ))" +%H:%M)
start_trayer top
notify_watch
rz_start
rz_wait_up
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown"; }
dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
wait_until 5 'test "$(window_state "$(window_id zibo)")" != viewable' || fail "the mascot did not hide"

wait_until 100 'test -n "$(notifications_seen)"' || { fail_if_ended; fail "no notification by the reminder's slot $clock"; }
seen=$(notifications_seen)
case $seen in
  "Ruvelo Zibo|Stretch e2e|Your "*" reminder. The zibo is hidden, so it is sitting this one out.|"*) ;;
  *) fail "notification: $seen" ;;
esac
[[ $seen == *"$clock"* ]] || note "the clock text is the page's locale form of $clock: $seen"
[[ $(window_count emote) == 0 || $(window_state "$(window_id emote)") != viewable ]] ||
  fail "the emote overlay showed while the mascot was hidden"
fail_if_ended
