#!/usr/bin/env bash
# requires: mascot-page badge-window emote-window
# timeout: 90
# With a compositor that draws shadows (picom with shadows on) running before the program starts,
# the transparent windows get no shadow: the corners of the mascot's, the badge's and the emote
# overlay's windows show what lies beneath (another program's window of one colour), and so does
# the screen just right of and below the mascot and the badge. (xcompmgr -c shadows every window
# but those of the desktop type, which read no hint, so it is not tried here.)
. "$(dirname "$0")/../lib.sh"
need_tool picom picom

DESK=22aa44
corners_show() { # X Y W H: the four corner pixels of that rectangle show the desktop
  local x=$1 y=$2 w=$3 h=$4
  pixels_show "$DESK" 12 "$x" "$y" 1 1 && pixels_show "$DESK" 12 $(( x + w - 1 )) "$y" 1 1 &&
    pixels_show "$DESK" 12 "$x" $(( y + h - 1 )) 1 1 && pixels_show "$DESK" 12 $(( x + w - 1 )) $(( y + h - 1 )) 1 1
}
for compositor in "picom --backend xrender --shadow --config /dev/null"; do
  name=${compositor%% *}
  $compositor >"$E2E_CHECK_DIR/$name.log" 2>&1 </dev/null &
  COMPOSITOR_PID=$!
  _RZ_PIDS+=("$COMPOSITOR_PID")
  wait_until 10 xwin composited || fail "$name did not take the screen"
  beneath_start 900 0 540 900 "$DESK"
  write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000088\", \"label\": \"Shadow e2e\", \"durationMs\": 600000,
     \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
  rz_start
  rz_wait_up
  wait_windows 15 viewable zibo badge >/dev/null || { fail_if_ended; fail "the mascot and the badge did not show"; }
  pointer_away
  sleep 2
  for role in zibo badge; do
    read -r x y w h <<<"$(window_rect "$(window_id "$role")")"
    shot_rect $(( x - 20 )) $(( y - 20 )) $(( w + 40 )) $(( h + 40 )) "shadow-$name-$role"
    corners_show "$x" "$y" "$w" "$h" || fail "the corners of the $role window do not show the desktop ($name, shot shadow-$name-$role)"
    # A shadow falls beside and below a window too.
    pixels_show "$DESK" 12 $(( x + w )) $(( y + h / 2 )) 6 2 || fail "a shadow lies right of the $role window ($name, shot shadow-$name-$role)"
    pixels_show "$DESK" 12 $(( x + w / 2 )) $(( y + h )) 2 6 || fail "a shadow lies below the $role window ($name, shot shadow-$name-$role)"
  done
  fail_if_ended
  rz_stop

  # The particles rise from the mascot's eyes: the overlay's bottom corners, beside the mascot's
  # feet, stay clear.
  write_timers "[]"
  write_reminder -2 "Shadow e2e" 20000 >/dev/null || fail "could not write prefs.json"
  rz_start
  rz_wait_up
  wait_windows 15 viewable emote >/dev/null || { fail_if_ended; fail "the overlay did not show"; }
  sleep 1
  read -r ox oy ow oh <<<"$(window_rect "$(window_id emote)")"
  shot_rect "$ox" "$oy" "$ow" "$oh" "shadow-$name-emote"
  pixels_show "$DESK" 12 "$ox" $(( oy + oh - 2 )) 2 2 && pixels_show "$DESK" 12 $(( ox + ow - 2 )) $(( oy + oh - 2 )) 2 2 ||
    fail "the bottom corners of the overlay do not show the desktop ($name, shot shadow-$name-emote)"
  pixels_show "$DESK" 12 $(( ox + ow )) $(( oy + oh / 2 )) 6 2 || fail "a shadow lies right of the overlay ($name, shot shadow-$name-emote)"
  fail_if_ended
  rz_stop
  beneath_stop
  compositor_stop
done
