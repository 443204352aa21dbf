#!/usr/bin/env bash
# requires: mascot-page main-window hotkey badge-window
# The whole road of one timer as a person takes it: Alt+N opens the main window at its Timer
# section; a label and "2s" typed into the fields and Enter start the timer, which is listed in
# the section and shown on the badge above the mascot, and it ends with its "Timer finished"
# notification on the session bus.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool
need_tool dbus-monitor dbus-bin

pointer_away
notify_watch
atspi_on
rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
app=$(window_id app)
# The page registers the hot-key right after placing the mascot; its place is saved later still.
wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the page did not save the default place within 20 s"
sleep 0.5

xdotool key alt+n
wait_windows 10 viewable app >/dev/null || fail "alt+n did not open the main window"
wait_until 5 'test "$(active_window)" = "$app"' || fail "the main window did not get the focus"
in_app=(--pid "$RZ_PID" --label app --showing)
atspi find "${in_app[@]}" --role heading --name Timer --timeout 15 >/dev/null ||
  fail "the main window does not show the Timer section; headings: $(atspi tree --pid "$RZ_PID" | grep -F "heading '" | head)"

atspi_click_field "${in_app[@]}" --role entry --name "What this timer is for" || fail "a click did not focus the label field"
xdotool type --delay 30 "Road e2e"
atspi_click_field "${in_app[@]}" --role entry --name "Custom duration" || fail "a click did not focus the Custom duration field"
xdotool type --delay 30 "2s"
xdotool key Return
started=$EPOCHREALTIME

# Listed while it runs (a pause and a cancel button) or, should the machine be slow, once done.
atspi find "${in_app[@]}" --role "push button" --name-re '(Pause|Cancel|Dismiss) Road e2e' --timeout 5 >/dev/null ||
  fail "the timer is not listed in the section; text: $(atspi tree --pid "$RZ_PID" | grep -i -e road -e timer | head)"
[[ $(atspi text "${in_app[@]}" --role entry --name "Custom duration") == "" ]] ||
  fail "the duration field was not cleared after the start"

wait_windows 5 viewable badge >/dev/null || fail "the badge was not shown within 5 s of the start"
read -r zx zy zw zh <<<"$(window_rect "$(window_id zibo)")"
read -r bx by bw bh <<<"$(window_rect "$(window_id badge)")"
note "mascot $zx $zy ${zw}x$zh, badge $bx $by ${bw}x$bh"
(( by + bh <= zy )) || fail "the badge ($bx $by ${bw}x$bh) is not above the mascot ($zx $zy ${zw}x$zh)"
(( bx < zx + zw && bx + bw > zx )) || fail "the badge ($bx ${bw}) is not over the mascot ($zx ${zw})"
(( zy - (by + bh) <= 20 )) || fail "the badge lies $((zy - by - bh)) px above the mascot"

wait_until 10 'test -n "$(notifications_seen)"' || { fail_if_ended; fail "no notification within 10 s of the start"; }
note "notified $(since "$started") s after Enter"
[[ $(notifications_seen) == 'Ruvelo Zibo|Timer finished|Road e2e|'* ]] || fail "notification: $(notifications_seen)"
atspi find "${in_app[@]}" --role "push button" --name "Dismiss Road e2e" --timeout 5 >/dev/null ||
  fail "the finished timer is not shown as done with its Dismiss button"
fail_if_ended
