#!/usr/bin/env bash
# Helpers for the checks that look at the status item in a real system tray (sourced after lib.sh).

xtray() { "$E2E_PY" "$E2E_DIR/xtray.py" "$@"; }

bus_owned() { xtray owner "$1"; } # NAME: someone owns NAME on the session bus

# The body colour of each status-item picture (src/tray/pictures).
declare -A TRAY_COLOUR=([yellow]=F9D64A [pink]=F94AA0 [mint]=4AF99E)
# A tray shows the 36 px picture at about 22 to 24 px: well over this many body pixels.
TRAY_MIN_PIXELS=60

save_colour() { # NAME: the mascot colour the next start reads (the page hands it to the core)
  mkdir -p "$(rz_data_dir)"
  printf '{"prefs":{"ziboColor":"%s"}}' "$1" > "$(prefs_file)"
}

shows_colour() { # "X Y W H" NAME FILE: the rectangle shows NAME's body colour and no other's
  local x y w h other n
  read -r x y w h <<<"$1"
  xwin shot "$x" "$y" "$w" "$h" "$3" || return 1
  n=$(xtray count "$3" "${TRAY_COLOUR[$2]}")
  (( n >= TRAY_MIN_PIXELS )) || return 1
  for other in "${!TRAY_COLOUR[@]}"; do
    [[ $other == "$2" ]] && continue
    (( $(xtray count "$3" "${TRAY_COLOUR[$other]}") <= 3 )) || return 1
  done
}

wait_shows_colour() { # "X Y W H" NAME FILE: waits up to 15 s, fails the check with the counts
  wait_until 15 shows_colour "$@" && return 0
  local c counts=""
  for c in "${!TRAY_COLOUR[@]}"; do counts+=" $c=$(xtray count "$3" "${TRAY_COLOUR[$c]}")"; done
  fail "the tray at '$1' does not show the $2 mascot (body pixels:$counts; shot $3)"
}

# --- menu-bar mode -------------------------------------------------------------------------------

tray_marks() { # -> "D M": the toggle states of "Zibo on Desktop" and "Zibo in Menu Bar" (dbusmenu)
  dbusmenu rows "$RZ_PID" 2>/dev/null |
    awk -F'\t' '$1 == "Zibo on Desktop" { d = $4 } $1 == "Zibo in Menu Bar" { m = $4 } END { print d, m }'
}

wait_marks() { # "D M" WHEN: waits up to 10 s for the two check marks, fails the check otherwise
  WANT_MARKS=$1
  wait_until 10 'test "$(tray_marks)" = "$WANT_MARKS"' || fail "check marks $(tray_marks) $2, expected $1"
}

viewable() { # ROLE: a window with that role is mapped and viewable
  local id
  id=$(window_id "$1")
  [[ -n $id && $(window_state "$id") == viewable ]]
}

start_trayer() { # EDGE: a trayer panel along the top or bottom edge that reserves its band
  need_tool trayer trayer
  trayer --edge "$1" --SetPartialStrut true --height 26 >"$E2E_CHECK_DIR/trayer.log" 2>&1 &
  _RZ_PIDS+=("$!")
  wait_until 10 'xdotool search --class trayer >/dev/null' || fail "trayer did not start"
  # The window manager takes the band out of the work area.
  wait_until 10 'test "$(xprop -root _NET_WORKAREA | sed "s/.*= //")" != "0, 0, $SCREEN_W, $SCREEN_H"' ||
    fail "trayer's band did not leave the work area: $(xprop -root _NET_WORKAREA)"
}

panel_rect() { # -> "x y w h" of the trayer panel
  local id
  id=$(xdotool search --class trayer | head -n 1)
  xdotool getwindowgeometry --shell "$id" | awk -F= '
    $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 }
    END { print x, y, w, h }'
}

menu_bar_round_trip() { # EDGE: "Zibo in Menu Bar" and back with a panel at EDGE
  need_tool xdotool xdotool
  start_trayer "$1"
  rz_start
  rz_wait_up
  wait_until 15 viewable zibo || { fail_if_ended; fail "the mascot was not shown"; }
  wait_marks "1 0" "with the mascot on the desktop"

  dbusmenu click "$RZ_PID" "Zibo in Menu Bar" || fail "could not click 'Zibo in Menu Bar'"
  wait_until 5 '! viewable zibo' || fail "'Zibo in Menu Bar' left the mascot on the desktop"
  wait_until 15 viewable roam || { fail_if_ended; fail "the strip did not show; log: $(tail -n 5 "$RZ_LOG")"; }
  wait_marks "0 1" "in menu-bar mode"
  local px py pw ph sx sy sw sh
  read -r px py pw ph <<<"$(panel_rect)"
  read -r sx sy sw sh <<<"$(window_rect "$(window_id roam)")"
  note "panel at $px $py ${pw}x$ph, strip at $sx $sy ${sw}x$sh"
  (( sw > 0 && sh > 0 && sx >= px && sx + sw <= px + pw && sy >= py && sy + sh <= py + ph )) ||
    fail "the strip ($sx $sy ${sw}x$sh) is not inside the panel's band ($px $py ${pw}x$ph)"

  dbusmenu click "$RZ_PID" "Zibo on Desktop" || fail "could not click 'Zibo on Desktop'"
  # The mascot comes back only once the walker has left and the strip is hidden.
  local t0=$EPOCHREALTIME
  while ! viewable zibo; do
    awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b - a > 10) }' && fail "the mascot did not come back within 10 s"
    sleep 0.05
  done
  ! viewable roam || fail "the mascot came back while the strip still showed"
  wait_marks "1 0" "after 'Zibo on Desktop'"
  ! grep -q -F "tray action failed" "$RZ_LOG" || fail "a row failed: $(grep -F 'tray action failed' "$RZ_LOG")"
  fail_if_ended
}
