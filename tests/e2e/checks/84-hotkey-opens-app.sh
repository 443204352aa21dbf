#!/usr/bin/env bash
# requires: mascot-page main-window hotkey
# The quick-timer hot-key Alt+N, registered by the mascot page at its start, opens the main window
# from anywhere, and gives it the focus.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

pointer_away
rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
app=$(window_id app)
[[ -n $app ]] || fail "the window app does not exist"
# The page registers the hot-key right after placing the mascot; its place is saved later still.
wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the page did not save the default place within 20 s"
sleep 0.5
[[ $(window_state "$app") == unmapped ]] || fail "the main window showed before the hot-key"

xdotool key alt+n
wait_windows 10 viewable app >/dev/null || fail "alt+n did not open the main window"
wait_until 5 'test "$(active_window)" = "$app"' || fail "the main window ($app) did not get the focus (active: $(active_window))"
! grep -q -F 'fired but failed' "$RZ_LOG" || fail "$(grep -F 'fired but failed' "$RZ_LOG")"
