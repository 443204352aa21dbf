#!/usr/bin/env bash
# requires: watchdog
# With no saved place the mascot shows at the default place, 100 points in from the bottom-right
# corner of the work area. Without the mascot page's own place_zibo the watchdog does it about
# 5 s after start and says so in the log; with it (feature mascot-page) the watchdog stays silent.
. "$(dirname "$0")/../lib.sh"

rz_start
if ! has_feature mascot-page; then
  sleep_until "$RZ_START" 4.5
  [[ $(xwin find zibo | while read -r w; do window_state "$w"; done | grep -c viewable) == 0 ]] ||
    fail "the mascot showed before the watchdog's 5 s"
fi
shown=$(xwin wait --timeout 12 --state viewable --since "$RZ_START" --pid "$RZ_PID" zibo) ||
  fail "the mascot was not shown within 12 s of start"
read -r shown_at zibo <<<"$shown"
sleep 0.5
want="$ZIBO_DEFAULT_X $ZIBO_DEFAULT_Y $ZIBO_SIZE $ZIBO_SIZE"
rect=$(window_rect "$zibo")
[[ $rect == "$want" ]] || fail "mascot at '$rect' (x y w h), expected '$want'"
frame=$(window_frame "$zibo")
[[ $frame == "$want" ]] || fail "mascot frame at '$frame' (x y w h), expected '$want' (no decorations)"

n=$(log_count "$RZ_LOG" "$WATCHDOG_LINE")
if has_feature mascot-page; then
  # The watchdog wakes 5 s after the setup hook, so later than 5 s after exec: a mascot shown
  # before that was placed by its page, and the watchdog must stay silent. A page slower than
  # that (a loaded machine) may legitimately lose the race.
  if awk -v t="$shown_at" 'BEGIN { exit !(t < 5.0) }'; then
    (( n == 0 )) || fail "the watchdog logged its line although the page placed the mascot at ${shown_at}s"
  fi
else
  (( n == 1 )) || fail "the watchdog line was logged $n times, expected once:
  $WATCHDOG_LINE"
fi
! grep -q -F '[ruvelozibo] fallback placement failed' "$RZ_LOG" || fail "$(grep -F 'fallback placement failed' "$RZ_LOG")"
