#!/usr/bin/env bash
# requires: tray tray-actions main-window
# "Timer", "Settings" and "Reminders" in the status item's menu open the main window at that
# section (its heading read over AT-SPI), from a hidden window as well as over another section.
. "$(dirname "$0")/../lib.sh"
"$E2E_PY" -c 'import pyatspi' 2>/dev/null || fail "missing Python module pyatspi (package: python3-pyatspi)"
need_tool wmctrl wmctrl

# The section's heading; its picture may come first as an embedded-object character.
heading() {
  atspi text --pid "$RZ_PID" --label app --role heading --index 0 --timeout 2 2>/dev/null |
    sed 's/^\xEF\xBF\xBC//; s/^[[:space:]]*//'
}

atspi_on
rz_start
rz_wait_up
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown"; }
# The window opens on "Reminders" by itself, so that row comes last, after another section.
for row in "Timer|Timer" "Settings|Ruvelo Zibo Settings" "Reminders|Reminders"; do
  label=${row%%|*} want=${row#*|}
  dbusmenu click "$RZ_PID" "$label" || fail "could not click '$label'"
  found=$(wait_windows 10 viewable app) || { fail_if_ended; fail "'$label' did not show the main window"; }
  wait_until 15 'test "$(heading)" = "$want"' ||
    fail "'$label' opened the main window at '$(heading)', not '$want'"
  read -r _ app <<<"$found"
  wait_until 5 'test "$(active_window)" = "$app"' || fail "'$label' left the main window without focus"
  if [[ $label == Settings ]]; then
    # Closed again: the next row must bring it back.
    wmctrl -i -c "$app" || fail "wmctrl could not send the close request"
    wait_windows 5 unmapped app >/dev/null || fail "the main window is still shown after the close request"
  fi
done
! grep -q -F "tray action failed" "$RZ_LOG" || fail "a row failed: $(grep -F 'tray action failed' "$RZ_LOG")"
fail_if_ended
