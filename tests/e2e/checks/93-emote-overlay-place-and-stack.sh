#!/usr/bin/env bash
# requires: mascot-page badge-window emote-window
# timeout: 120
# The emote overlay's bottom edge lies on the mascot's and it reaches the monitor's top edge, over
# a top panel too, on every run: with a 26 px trayer at the top, at the bottom and with none. It
# stacks above other programs' windows and below the mascot and the timer badge, so both stand
# over the particles.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../tray_lib.sh"
need_tool xdotool xdotool

for edge in top bottom none; do
  trayer_pid=""
  [[ $edge != none ]] && { start_trayer "$edge"; trayer_pid=${_RZ_PIDS[-1]}; }
  write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000093\", \"label\": \"Stack e2e\", \"durationMs\": 600000,
     \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
  write_reminder -2 "Place e2e" 8000 >/dev/null || fail "could not write prefs.json"
  beneath_start 200 200 600 400 22aa44
  rz_start
  rz_wait_up
  wait_windows 15 viewable zibo badge emote >/dev/null || { fail_if_ended; fail "no overlay beside the mascot and the badge ($edge panel)"; }
  overlay=$(window_id emote) zibo=$(window_id zibo) badge=$(window_id badge)
  sleep 1
  for look in 1 2; do
    read -r ox oy ow oh <<<"$(window_rect "$overlay")"
    read -r zx zy zw zh <<<"$(window_rect "$zibo")"
    note "$edge panel, look $look: overlay $ox $oy ${ow}x$oh, mascot $zx $zy ${zw}x$zh"
    (( oy == 0 )) || fail "the overlay's top is at $oy, not at the monitor's top ($edge panel)"
    (( zy + zh == oy + oh )) ||
      fail "the overlay's bottom ($(( oy + oh ))) is not the mascot's ($(( zy + zh ))) ($edge panel)"
    xwin above "$zibo" "$overlay" || fail "the overlay stacks above the mascot ($edge panel, look $look)"
    xwin above "$badge" "$overlay" || fail "the overlay stacks above the badge ($edge panel, look $look)"
    xwin above "$overlay" "$(window_id beneath)" || fail "the overlay stacks below another program's window ($edge panel)"
    [[ $look == 1 ]] && { shot_rect "$ox" "$oy" "$ow" "$oh" "overlay-$edge"; sleep 1; }
  done
  fail_if_ended
  rz_stop
  beneath_stop
  [[ -n $trayer_pid ]] && { kill "$trayer_pid"; wait "$trayer_pid" 2>/dev/null; }
  wait_until 10 '! xdotool search --class trayer >/dev/null' || fail "trayer's panel stayed after it ended"
done
