#!/usr/bin/env bash
# requires: mascot-page main-window emote-window
# A reminder made in the main window: a second launch opens it at Reminders; "Add" in a category
# makes a "New reminder" whose name field has the focus; the name typed there is in prefs.json
# within a second; the card's "Show me" plays the reminder as an emote around the mascot, which
# stands over its particles.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

pointer_away
atspi_on
rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
rz_launch_again
(( RZ2_RC == 0 )) || fail "the second launch ended with status $RZ2_RC"
wait_windows 10 viewable app >/dev/null || fail "the second launch did not open the main window"
in_app=(--pid "$RZ_PID" --label app --showing)
atspi find "${in_app[@]}" --role heading --name Reminders --timeout 15 >/dev/null ||
  fail "the main window does not show the Reminders section"

names() { atspi count "${in_app[@]}" --role entry --name "Reminder name"; }
before=$(names)
atspi_click "${in_app[@]}" --role "push button" --name Add || fail "no Add button in a category"
wait_until 5 '(( $(names) == before + 1 ))' || fail "Add made no new card ($before cards before, $(names) now)"

# The new card's name field: the one holding "New reminder" and the focus.
focused_name() {
  local i
  for (( i = 0; i < $(names); i++ )); do
    atspi states "${in_app[@]}" --role entry --name "Reminder name" --index "$i" | grep -qw focused &&
      { atspi text "${in_app[@]}" --role entry --name "Reminder name" --index "$i"; return 0; }
  done
  return 1
}
wait_until 3 'test "$(focused_name)" = "New reminder"' ||
  fail "no focused name field holding 'New reminder' (focused one: '$(focused_name)')"

xdotool key ctrl+a
xdotool type --delay 30 "Stretch e2e"
typed=$EPOCHREALTIME
saved() { prefs_get reminders | grep -q '"label":"Stretch e2e"'; }
wait_until 1 saved || fail "the typed name is not in prefs.json a second after the typing: $(prefs_get reminders)"
note "saved $(since "$typed") s after the last key"

zibo=$(window_id zibo)
wheel_until_inside "$(window_id app)" --pid "$RZ_PID" --label app --role "push button" --name "Show me" ||
  fail "the new card shows no Show me button, not even scrolled down"
atspi_click "${in_app[@]}" --role "push button" --name "Show me" || fail "the new card has no Show me button"
wait_windows 10 viewable emote >/dev/null || { fail_if_ended; fail "Show me played no emote within 10 s"; }
emote=$(window_id emote)
read -r zx zy zw zh <<<"$(window_rect "$zibo")"
read -r ex ey ew eh <<<"$(window_rect "$emote")"
note "mascot $zx $zy ${zw}x$zh, emote $ex $ey ${ew}x$eh"
(( ex <= zx && ex + ew >= zx + zw && ey < zy && ey + eh >= zy + zh - 2 )) ||
  fail "the emote ($ex $ey ${ew}x$eh) does not stand over the mascot ($zx $zy ${zw}x$zh)"
xwin above "$zibo" "$emote" || fail "the emote is stacked above the mascot, which stands over the particles"
fail_if_ended
