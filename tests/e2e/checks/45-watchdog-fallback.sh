#!/usr/bin/env bash
# When the mascot page never calls place_zibo, the watchdog shows the mascot at the default place
# about 5 s after start and says so. The page is kept from running by stopping the web process as
# soon as it exists; it resumes once the watchdog has acted.
. "$(dirname "$0")/../lib.sh"

rz_start
web=""
for (( i = 0; i < 1000; i++ )); do
  web=$(descendants "$RZ_PID" | while read -r p; do
    [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces* ]] && echo "$p"; done | head -n 1)
  [[ -n $web ]] && break
  sleep 0.005
done
[[ -n $web ]] || { fail_if_ended; fail "no web process appeared"; }
kill -STOP "$web"
trap 'kill -CONT "$web" 2>/dev/null; _rz_stop_all' EXIT

sleep_until "$RZ_START" 4.0
zibo=$(window_id zibo)
[[ -n $zibo ]] || fail "the window zibo does not exist"
[[ $(window_state "$zibo") != viewable ]] || fail "the mascot showed before the watchdog's 5 s"

wait_log 12 "$RZ_LOG" "$WATCHDOG_LINE" || fail "the watchdog did not log its line within 12 s"
wait_until 5 'test "$(window_state "$zibo")" = viewable' || fail "the watchdog did not show the mascot"
sleep 0.5
want="$ZIBO_DEFAULT_X $ZIBO_DEFAULT_Y $ZIBO_SIZE $ZIBO_SIZE"
rect=$(window_rect "$zibo")
[[ $rect == "$want" ]] || fail "mascot at '$rect' (x y w h), expected '$want'"
(( $(log_count "$RZ_LOG" "$WATCHDOG_LINE") == 1 )) || fail "the watchdog line was logged more than once"
! grep -q -F '[ruvelozibo] fallback placement failed' "$RZ_LOG" || fail "$(grep -F 'fallback placement failed' "$RZ_LOG")"
kill -CONT "$web"
