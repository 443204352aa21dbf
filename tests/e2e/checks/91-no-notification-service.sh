#!/usr/bin/env bash
# requires: mascot-page
# On a session bus with no notification service (a private bus whose configuration names no
# service folder, so nothing can be started on demand either) a finished timer posts nothing:
# the permission is refused, the shell logs one line, and the program goes on and clears the
# timer as usual.
. "$(dirname "$0")/../lib.sh"
need_tool dbus-monitor dbus-bin
need_tool dbus-daemon dbus-daemon

conf=$E2E_CHECK_DIR/empty-bus.conf
cat >"$conf" <<'XML'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
exec 7< <(exec dbus-daemon --config-file="$conf" --nofork --print-address=1 2>"$E2E_CHECK_DIR/empty-bus.log")
bus_pid=$!
_RZ_PIDS+=("$bus_pid")
read -r -t 10 address <&7 || fail "the private bus did not start: $(cat "$E2E_CHECK_DIR/empty-bus.log")"
export DBUS_SESSION_BUS_ADDRESS=$address

start=$(now_ms)
write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000003\", \"label\": \"Tea e2e\", \"durationMs\": 6000,
   \"startedAt\": $start, \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
notify_watch --address "$address"
rz_start
rz_wait_up

line='[ruvelozibo] notifications are off, no notification service answers: '
gone() { "$E2E_PY" -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["timers"] != [])' "$(timers_file)" 2>/dev/null; }
wait_until 25 gone || { fail_if_ended; fail "the timer did not fire and leave timers.json within 25 s: $(cat "$(timers_file)")"; }
fail_if_ended
count=$(grep -c -F -e "$line" "$RZ_LOG" || true)
(( count == 1 )) || fail "expected one line starting '$line' in the log, found $count:
$(grep -F -e notification "$RZ_LOG")"
grep -F -e "$line" "$RZ_LOG" | grep -q 'ServiceUnknown' || fail "the line does not say why: $(grep -F -e "$line" "$RZ_LOG")"
[[ -z $(notifications_seen) ]] || fail "a notification was posted: $(notifications_seen)"
