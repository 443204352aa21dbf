#!/usr/bin/env bash
# requires: mascot-page badge-window
# A timer of a few seconds in timers.json at start shows the badge; it fires with a "Timer
# finished" notification carrying its label, and the badge is gone about 10 s later.
. "$(dirname "$0")/../lib.sh"
need_tool dbus-monitor dbus-bin

start=$(now_ms)
write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000004\", \"label\": \"Badge e2e\", \"durationMs\": 8000,
   \"startedAt\": $start, \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
notify_watch
rz_start
rz_wait_up
wait_windows 10 viewable zibo badge >/dev/null || { fail_if_ended; fail "the badge was not shown within 10 s of the mascot"; }

wait_until 15 'test -n "$(notifications_seen)"' || { fail_if_ended; fail "no notification within 15 s"; }
fired=$EPOCHREALTIME
[[ $(notifications_seen) == 'Ruvelo Zibo|Timer finished|Badge e2e|'* ]] || fail "notification: $(notifications_seen)"
badge=$(window_id badge)
[[ $(window_state "$badge") == viewable ]] || fail "the badge went before the finished timer's 10 s"
sleep_until "$fired" 8
[[ $(window_state "$badge") == viewable ]] || fail "the badge went less than 8 s after the timer fired"
wait_until 6 'test "$(window_state "$badge")" != viewable' || fail "the badge still shows 14 s after the timer fired"
fail_if_ended
