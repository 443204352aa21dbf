#!/usr/bin/env bash
# requires: mascot-page
# Timers that run out while the program runs post "Timer finished" with their label (or "Your
# timer is up." for a blank one) under the program's name and icon, seen on the session bus; the
# finished timers leave timers.json about 10 s later. A badge the core cannot show yet does not
# stop any of it.
. "$(dirname "$0")/../lib.sh"
need_tool dbus-monitor dbus-bin

start=$(now_ms)
write_timers "[
  {\"id\": \"0192e000-0000-7000-8000-000000000001\", \"label\": \"Tea e2e\", \"durationMs\": 8000,
   \"startedAt\": $start, \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null},
  {\"id\": \"0192e000-0000-7000-8000-000000000002\", \"label\": \"  \", \"durationMs\": 8000,
   \"startedAt\": $start, \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
notify_watch
rz_start
rz_wait_up

has_both() { [[ $(notifications_seen | sort) == $'Ruvelo Zibo|Timer finished|Tea e2e|image\nRuvelo Zibo|Timer finished|Your timer is up.|image' ]]; }
wait_until 20 has_both || { fail_if_ended; fail "notifications seen 20 s after start:
$(notifications_seen)
expected 'Timer finished' with 'Tea e2e' and with 'Your timer is up.', from 'Ruvelo Zibo' with its icon"; }
fired=$EPOCHREALTIME
note "fired $(awk -v a="$start" -v b="$fired" 'BEGIN { printf "%.1f", b - a / 1000 }') s after the timers started"

gone() { "$E2E_PY" -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["timers"] != [])' "$(timers_file)" 2>/dev/null; }
sleep_until "$fired" 8
gone && fail "the finished timers left timers.json less than 8 s after they fired"
wait_until 6 gone || fail "timers.json still holds timers 14 s after they fired: $(cat "$(timers_file)")"
fail_if_ended
(( $(notifications_seen | wc -l) == 2 )) || fail "more than two notifications: $(notifications_seen)"
