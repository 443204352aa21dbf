#!/usr/bin/env bash
# requires: tray mascot-page
# In an XEmbed system tray (trayer, no status-item host on the bus) the status item shows the
# mascot in the saved colour, follows a colour change, and a click on it opens the menu: eight
# rows in order, "Zibo on Desktop" marked and "Zibo in Menu Bar" not.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"

need_tool trayer trayer
need_tool xdotool xdotool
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

choose_row() { # DOWNS ID: opens the menu, goes down DOWNS rows, chooses it, waits for the log
  open_menu
  local keys=() i
  for (( i = 0; i < $1; i++ )); do keys+=(Down); done
  xdotool key --delay 50 "${keys[@]}" Return
  local id=$2
  wait_until 5 'test "$(log_count "$RZ_LOG" "[ruvelozibo] tray menu: $id")" -ge 1' ||
    fail "row $1 of the tray icon's menu is not '$2' (log: $(grep 'tray menu' "$RZ_LOG" | tail -n 1))"
}

save_colour pink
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

# Rows by keyboard from the top (the separator is skipped).
downs=1
for id in reminders timer zibo_desktop zibo_menubar settings updates; do
  choose_row "$downs" "$id"
  downs=$((downs + 1))
done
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
