#!/usr/bin/env bash
# requires: tray mascot-page tray-actions main-window
# In an XEmbed system tray (trayer, no status-item host on the bus) the status item shows the
# mascot in the saved colour, follows a colour change, and a click on it opens the menu: eight
# rows in order, "Zibo on Desktop" marked and "Zibo in Menu Bar" not, each row doing its own
# action when chosen by keyboard.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"

need_tool trayer trayer
need_tool xdotool xdotool
"$E2E_PY" -c 'import pyatspi' 2>/dev/null || fail "missing Python module pyatspi (package: python3-pyatspi)"
trayer --edge top --SetPartialStrut true >"$E2E_CHECK_DIR/trayer.log" 2>&1 &
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null && xdotool search --class trayer >/dev/null' ||
  fail "trayer did not start"
! bus_owned org.kde.StatusNotifierWatcher || fail "a status-item host is on the bus; this check is about the XEmbed fallback"

# The icon, once it is mapped: "x y w h".
icon_rect() {
  xtray icon "$RZ_PID" 20 || { fail_if_ended; fail "no XEmbed tray icon of the program within 20 s"; }
}

open_menu() { # clicks the icon and waits for the menu; sets MENU_RECT
  local x y w h
  read -r x y w h <<<"$ICON"
  pointer_away
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  MENU_RECT=$(xtray popup 5) || fail "a click on the tray icon opened no menu"
}

choose_row() { # DOWNS ID: opens the menu, goes down DOWNS rows and chooses that row
  open_menu
  local keys=() i
  for (( i = 0; i < $1; i++ )); do keys+=(Down); done
  xdotool key --delay 50 "${keys[@]}" Return
}

# The main window's section heading (over AT-SPI); its picture may come first.
heading() {
  atspi text --pid "$RZ_PID" --label app --role heading --index 0 --timeout 2 2>/dev/null |
    sed 's/^\xEF\xBF\xBC//; s/^[[:space:]]*//'
}

shows_section() { # DOWNS ID HEADING: the row opened the main window at that section
  wait_windows 10 viewable app >/dev/null || fail "row $1 ($2) did not show the main window"
  wait_until 15 'test "$(heading)" = "$3"' || fail "row $1 ($2) opened the main window at '$(heading)', not '$3'"
}

update_answered() {
  grep -q -F "[ruvelozibo] update check failed: " "$RZ_LOG" ||
    xdotool search --name "^(You.re up to date|Could not check for updates|Updating Ruvelo Zibo)\$" >/dev/null
}

save_colour pink
atspi_on
rz_start
rz_wait_up
ICON=$(icon_rect)
note "icon at $ICON"
wait_shows_colour "$ICON" pink "$E2E_CHECK_DIR/icon-pink.ppm"

open_menu
note "menu at $MENU_RECT"
read -r mx my mw mh <<<"$MENU_RECT"
xwin shot "$mx" "$my" "$mw" "$mh" "$E2E_CHECK_DIR/menu.ppm"
# The left margin holds only the two check boxes; the marked one also holds its tick.
xwin shot "$mx" "$my" 26 "$mh" "$E2E_CHECK_DIR/menu-marks.ppm"
read -r -a marks <<<"$(xtray bands "$E2E_CHECK_DIR/menu-marks.ppm")"
(( ${#marks[@]} == 2 )) || fail "the menu's margin shows ${#marks[@]} check boxes (${marks[*]}), expected 2"
(( marks[0] * 2 > marks[1] * 3 )) ||
  fail "'Zibo on Desktop' does not look marked next to 'Zibo in Menu Bar' (dark pixels ${marks[*]})"
xdotool key Escape
menu_closed() { ! xtray popup 0 >/dev/null; }
wait_until 5 menu_closed || fail "Escape left the menu open"

# Rows by keyboard from the top (the separator is skipped), each told by what it does.
choose_row 2 timer
shows_section 2 timer Timer
choose_row 1 reminders
shows_section 1 reminders Reminders
choose_row 5 settings
shows_section 5 settings "Ruvelo Zibo Settings"
wait_until 10 'test "$(tray_marks)" = "1 0"' || fail "check marks $(tray_marks) with the mascot on the desktop"
choose_row 3 zibo_desktop
sleep 0.5
wait_until 5 'test "$(tray_marks)" = "1 0"' || fail "row 3 (zibo_desktop) left the marks at $(tray_marks)"
viewable zibo || fail "row 3 (zibo_desktop) hid the mascot"
choose_row 4 zibo_menubar
wait_until 5 '! viewable zibo' || fail "row 4 (zibo_menubar) left the mascot on the desktop"
wait_until 10 'test "$(tray_marks)" = "0 1"' || fail "row 4 (zibo_menubar) left the marks at $(tray_marks)"
choose_row 6 updates
wait_until 30 update_answered || fail "row 6 (updates) started no update check"
rz_stop

# A colour saved by the next run reaches the icon too.
save_colour mint
rz_start
rz_wait_up
ICON=$(icon_rect)
wait_shows_colour "$ICON" mint "$E2E_CHECK_DIR/icon-mint.ppm"

open_menu
xdotool key --delay 50 Down Down Down Down Down Down Down Return
wait_until 10 rz_gone "$RZ_PID" || fail "the menu's last row did not quit the program"
wait "$RZ_PID"; rc=$?
(( rc == 0 )) || fail "the program exited with status $rc after Quit"
