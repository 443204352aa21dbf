#!/usr/bin/env bash
# requires: mascot-page main-window tray
# The Settings section as a person uses it: Pink recolours the mascot on the screen and the status
# item's picture and is saved as ziboColor; 10× makes the mascot 180 x 180, still inside the
# work area; launch at login writes the autostart entry and removes it again.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
need_tool xdotool xdotool
need_tool convert imagemagick

pointer_away
atspi_on
rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
zibo=$(window_id zibo)
wait_until 5 'test "$(window_rect "$zibo")" = "$ZIBO_DEFAULT_X $ZIBO_DEFAULT_Y $ZIBO_SIZE $ZIBO_SIZE"' ||
  fail "the mascot is not at its default place: $(window_rect "$zibo")"
rz_launch_again
wait_windows 10 viewable app >/dev/null || fail "the second launch did not open the main window"
in_app=(--pid "$RZ_PID" --label app --showing)
atspi_click "${in_app[@]}" --role "push button" --name Settings || fail "no Settings entry in the sidebar"
atspi find "${in_app[@]}" --role heading --name "Ruvelo Zibo Settings" --timeout 10 >/dev/null ||
  fail "the Settings section did not open"

# --- colour -------------------------------------------------------------------------------------
mascot_pink() { # the mascot on the screen shows the pink body and no yellow one
  xwin shot $(window_rect "$zibo") "$E2E_CHECK_DIR/mascot.ppm" || return 1
  (( $(xtray count "$E2E_CHECK_DIR/mascot.ppm" F94AA0 12) > 1000 &&
     $(xtray count "$E2E_CHECK_DIR/mascot.ppm" F9D64A 12) < 20 ))
}
tray_pink() { # the status item's picture, as its host would load it, is pink
  local icon
  icon=$(dbusmenu icon "$RZ_PID") && [[ -f $icon ]] || return 1
  convert "$icon" "$E2E_CHECK_DIR/tray.ppm" 2>/dev/null || return 1
  (( $(xtray count "$E2E_CHECK_DIR/tray.ppm" F94AA0 12) > 200 &&
     $(xtray count "$E2E_CHECK_DIR/tray.ppm" F9D64A 12) < 5 ))
}
mascot_pink && fail "the mascot was pink before the choice"
first_icon=$(dbusmenu icon "$RZ_PID") || fail "no status item on the bus"
atspi_click "${in_app[@]}" --role "radio button" --name Pink || fail "no Pink swatch"
wait_until 5 prefs_is ziboColor '"pink"' || fail "Pink was not saved as ziboColor: $(prefs_get ziboColor)"
wait_until 5 mascot_pink || fail "the mascot is not pink on the screen (pink $(xtray count "$E2E_CHECK_DIR/mascot.ppm" F94AA0 12), yellow $(xtray count "$E2E_CHECK_DIR/mascot.ppm" F9D64A 12))"
wait_until 5 tray_pink || fail "the status item's picture is not pink: $(dbusmenu icon "$RZ_PID") (was $first_icon)"
atspi states "${in_app[@]}" --role "radio button" --name Pink | grep -qw checked || fail "the Pink swatch is not shown as chosen"
note "status item picture: $(dbusmenu icon "$RZ_PID") (was $first_icon)"

# --- size ---------------------------------------------------------------------------------------
size10=(--pid "$RZ_PID" --label app --role "toggle button" --name "10×")
wheel_until_inside "$(window_id app)" "${size10[@]}" || fail "no 10× size button inside the window"
atspi_click "${size10[@]}" || fail "no 10× size button"
wait_until 5 prefs_is ziboSize 180 || fail "10× was not saved as ziboSize: $(prefs_get ziboSize)"
wait_until 5 'read -r x y w h <<<"$(window_rect "$zibo")"; (( w == 180 && h == 180 ))' ||
  fail "the mascot is not 180 x 180 after 10×: $(window_rect "$zibo")"
read -r x y w h <<<"$(window_rect "$zibo")"
note "the 10× mascot: $x $y ${w}x$h"
(( x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H )) ||
  fail "the 10× mascot ($x $y ${w}x$h) reaches out of the work area (${SCREEN_W}x$SCREEN_H)"

# --- launch at login ----------------------------------------------------------------------------
entry=$XDG_CONFIG_HOME/autostart/com.tarnwick.ruvelozibo.desktop
launch=(--pid "$RZ_PID" --label app --role "toggle button" --name "Launch at login")
wheel_until_inside "$(window_id app)" "${launch[@]}" || fail "no Launch at login switch inside the window"
[[ ! -e $entry ]] || fail "an autostart entry exists before the switch"
wait_until 5 'atspi states "${launch[@]}" | grep -qw enabled' || fail "the launch at login switch stays disabled"
atspi_click "${launch[@]}" || fail "no Launch at login switch"
wait_until 5 test -f "$entry" || fail "switching launch at login on wrote no $entry"
grep -q '^Exec=' "$entry" || fail "the autostart entry has no Exec line: $(cat "$entry")"
note "autostart: $(grep '^Exec=' "$entry")"
wait_until 5 'atspi states "${launch[@]}" | grep -qw checked' || fail "the switch is not shown on: $(atspi states "${launch[@]}")"
atspi_click "${launch[@]}"
wait_until 5 '! test -e "$entry"' || fail "switching launch at login off left $entry"
fail_if_ended
