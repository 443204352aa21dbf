#!/usr/bin/env bash
# requires: mascot-page badge-window emote-window
# timeout: 120
# The badge and the emote overlay show no box on a desktop without a compositing manager. The
# badge: the pixels around its rounded pill show what lies beneath while its timer runs, a click
# there reaches the window beneath and a click on the pill pauses the timer. The overlay during a
# reminder: the screen above the mascot shows the desktop, not a black area, and every click on
# it reaches the window beneath. Once a compositor starts while the program runs, both windows
# turn truly transparent (no black pixels) and their clear pixels still pass clicks on.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool
need_tool xsetroot x11-xserver-utils
need_tool xcompmgr xcompmgr

DESK=3366aa BENEATH=22aa44
xsetroot -solid "#$DESK"
xwin composited && fail "a compositing manager already runs on this desktop"

counts() { # FILE -> "desk beneath black": black within 6, the badge's dark pill is a little lighter
  printf '%s %s %s' "$(colour_count "$1" "$DESK" 12)" "$(colour_count "$1" "$BENEATH" 12)" "$(colour_count "$1" 000000 6)"
}
timer_paused() { # yes | no
  "$E2E_PY" - "$(timers_file)" <<'PY'
import json, sys
print("no" if json.load(open(sys.argv[1]))["timers"][0]["pausedAt"] is None else "yes")
PY
}

# --- the badge ---------------------------------------------------------------------------------
write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000087\", \"label\": \"Shape e2e\", \"durationMs\": 600000,
   \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
rz_start
rz_wait_up
wait_windows 15 viewable zibo badge >/dev/null || { fail_if_ended; fail "the badge was not shown within 15 s"; }
badge=$(window_id badge)
pointer_away
sleep 2  # the timer ticks on: each new picture keeps its shape
read -r bx by bw bh <<<"$(window_rect "$badge")"
barea=$(( bw * bh ))
corners_show() { # COLOUR: the corner pixels of the badge's window, outside the rounded pill
  pixels_show "$1" 12 "$bx" "$by" 1 1 && pixels_show "$1" 12 $(( bx + bw - 1 )) "$by" 1 1 &&
    pixels_show "$1" 12 "$bx" $(( by + bh - 1 )) 1 1 && pixels_show "$1" 12 $(( bx + bw - 1 )) $(( by + bh - 1 )) 1 1
}
wait_until 5 corners_show "$DESK" || { shot_rect "$bx" "$by" "$bw" "$bh" badge-plain; fail "the corners of the badge's window do not show the desktop ($(counts "$E2E_CHECK_DIR/badge-plain.ppm") desk/beneath/black of $barea)"; }
[[ $(timer_paused) == no ]] || fail "the timer does not run"
shot_rect "$bx" "$by" "$bw" "$bh" badge-plain || fail "no screen shot of the badge"
read -r desk _ black <<<"$(counts "$E2E_CHECK_DIR/badge-plain.ppm")"
note "badge ${bw}x${bh} without a compositor: $desk of $barea pixels show the desktop, $black are black"
(( black * 100 <= barea )) || fail "$black of $barea pixels of the badge's window are black"

beneath_start $(( bx - 20 )) $(( by - 20 )) $(( bw + 40 )) $(( bh + 40 )) "$BENEATH"
[[ $(window_rect "$badge") == "$bx $by $bw $bh" ]] || fail "the badge moved to $(window_rect "$badge")"
click_at "$bx" "$by"
wait_until 3 beneath_got "$bx" "$by" || fail "a click on a clear corner pixel of the badge did not reach the window beneath"
wait_until 5 corners_show "$BENEATH" || fail "the corners of the badge's window do not show the window beneath"
click_at $(( bx + bw / 2 )) $(( by + bh / 2 ))
wait_until 3 'test "$(timer_paused)" = yes' || fail "a click on the pill did not pause the timer"
! beneath_got $(( bx + bw / 2 )) $(( by + bh / 2 )) || fail "a click on the pill went to the window beneath"

compositor_start
read -r bx by bw bh <<<"$(window_rect "$badge")"  # paused, the pill may have another size
wait_until 5 corners_show "$BENEATH" || { shot_rect "$bx" "$by" "$bw" "$bh" badge-composited; fail "with a compositor the corners of the badge do not show the window beneath"; }
shot_rect "$bx" "$by" "$bw" "$bh" badge-composited || fail "no screen shot of the badge"
read -r _ beneath black <<<"$(counts "$E2E_CHECK_DIR/badge-composited.ppm")"
note "badge with xcompmgr: $beneath of $(( bw * bh )) pixels show the window beneath, $black are black"
(( black == 0 )) || fail "with a compositor $black pixels of the badge's window are black"
click_at $(( bx + bw - 1 )) "$by"
wait_until 3 beneath_got $(( bx + bw - 1 )) "$by" || fail "with a compositor a click on a clear corner pixel of the badge did not reach the window beneath"
click_at $(( bx + bw / 2 )) $(( by + bh / 2 ))
wait_until 3 'test "$(timer_paused)" = no' || fail "with a compositor a click on the pill did not resume the timer"
rz_alive || fail "the program ended"
rz_stop
beneath_stop
compositor_stop

# --- the emote overlay -------------------------------------------------------------------------
write_timers "[]"
write_reminder -2 "Shape e2e" 60000 >/dev/null || fail "could not write prefs.json"
rz_start
rz_wait_up
wait_windows 15 viewable emote >/dev/null || { fail_if_ended; fail "no emote overlay within 15 s of the start"; }
overlay=$(window_id emote) zibo=$(window_id zibo)
pointer_away
sleep 2  # particles fly
read -r ox oy ow oh <<<"$(window_rect "$overlay")"
read -r zx zy _ _ <<<"$(window_rect "$zibo")"
oarea=$(( ow * oh ))
# Several shots while the particles move: where the window's shape grew ahead of the window
# manager's frame, the new pixels would show black in each of them.
for shot in 1 2 3 4 5 6; do
  shot_rect "$ox" "$oy" "$ow" "$oh" "emote-plain-$shot" || fail "no screen shot of the overlay"
  read -r desk _ black <<<"$(counts "$E2E_CHECK_DIR/emote-plain-$shot.ppm")"
  note "overlay ${ow}x${oh} without a compositor, shot $shot: $desk of $oarea pixels show the desktop, $black are black"
  (( desk * 10 >= oarea * 7 )) || fail "only $desk of $oarea pixels of the overlay's window show the desktop (shot $shot)"
  (( black * 1000 <= oarea )) || fail "$black of $oarea pixels of the overlay's window are black (shot $shot)"
  sleep 0.2
done

# Clicks above the mascot, where the particles fly, and beside it: all reach the window beneath.
beneath_start $(( ox - 20 )) "$oy" $(( ow + 40 )) $(( zy - oy ))  "$BENEATH"
points=("$(( ox + 2 )) $(( oy + 2 ))" "$(( ox + ow - 3 )) $(( zy - 5 ))")
for y in $(( zy - 40 )) $(( zy - 120 )) $(( zy - 240 )) $(( zy - 400 )); do
  (( y > oy )) && points+=("$(( zx + 63 )) $y" "$(( zx + 20 )) $y")
done
for p in "${points[@]}"; do
  read -r px py <<<"$p"
  click_at "$px" "$py"
  wait_until 3 beneath_got "$px" "$py" || fail "a click on the overlay at $px,$py did not reach the window beneath"
done
[[ $(window_state "$overlay") == viewable ]] || fail "the overlay went before the clicks were done"

compositor_start
shot_rect "$ox" "$oy" "$ow" $(( zy - oy )) emote-composited || fail "no screen shot of the overlay"
read -r _ beneath black <<<"$(counts "$E2E_CHECK_DIR/emote-composited.ppm")"
note "overlay above the mascot with xcompmgr: $beneath of $(( ow * (zy - oy) )) pixels show the window beneath, $black are black"
(( beneath * 10 >= ow * (zy - oy) * 7 )) || fail "with a compositor only $beneath pixels above the mascot show the window beneath"
(( black == 0 )) || fail "with a compositor $black pixels of the overlay's window are black"
click_at $(( ox + ow - 3 )) $(( oy + 2 ))
wait_until 3 beneath_got $(( ox + ow - 3 )) $(( oy + 2 )) || fail "with a compositor a click on the overlay did not reach the window beneath"
click_at $(( zx + 63 )) $(( zy - 60 ))
wait_until 3 beneath_got $(( zx + 63 )) $(( zy - 60 )) || fail "with a compositor a click on the overlay above the mascot did not reach the window beneath"
[[ $(window_state "$overlay") == viewable ]] || fail "the overlay went before the compositor's clicks were done"
rz_alive || fail "the program ended"
