#!/usr/bin/env bash
# requires: mascot-page badge-window
# While the mascot is dragged slowly (openbox reports the move only when it ends), a running
# timer's badge keeps its place beside the mascot: sampled every 50 ms during the drag, the
# badge's offset from the mascot stays what it was before the drag, give or take a step (and the
# mascot's bob).
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000082\", \"label\": \"Drag e2e\", \"durationMs\": 600000,
   \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
rz_start
rz_wait_up
wait_windows 15 viewable zibo badge >/dev/null || { fail_if_ended; fail "the mascot and the badge did not show"; }
zibo=$(window_id zibo) badge=$(window_id badge)
sleep 1
read -r zx zy _ _ <<<"$(window_rect "$zibo")"
read -r bx by _ _ <<<"$(window_rect "$badge")"
dx=$(( bx - zx )) dy=$(( by - zy ))

sampler() {
  local i
  for (( i = 0; i < 60; i++ )); do
    printf '%s|%s\n' "$(window_rect "$zibo")" "$(window_rect "$badge")"
    sleep 0.05
  done
}
sampler >"$E2E_CHECK_DIR/samples.txt" &
sampler_pid=$!
drag_mascot_from "$zx" "$zy" 20
wait "$sampler_pid"
pointer_away

moved=0 worst=0
while IFS='|' read -r z b; do
  read -r x1 y1 _ _ <<<"$z"
  read -r x2 y2 _ _ <<<"$b"
  [[ -n $x1 && -n $x2 ]] || continue
  (( x1 != zx )) && moved=$(( moved + 1 ))
  off=$(( x2 - x1 - dx )); (( off < 0 )) && off=$(( -off ))
  offy=$(( y2 - y1 - dy )); (( offy < 0 )) && offy=$(( -offy ))
  (( offy > off )) && off=$offy
  (( off > worst )) && worst=$off
done <"$E2E_CHECK_DIR/samples.txt"
note "mascot seen away from its start in $moved samples; the badge's offset differed by at most $worst px"
(( moved >= 5 )) || fail "the mascot moved in only $moved samples of the drag"
# One drag step is 30 x 20 px; a badge left behind is off by hundreds.
(( worst <= 60 )) || fail "the badge was up to $worst px away from its place beside the mascot during the drag"
read -r x1 y1 _ _ <<<"$(window_rect "$zibo")"
read -r x2 y2 _ _ <<<"$(window_rect "$badge")"
dyn=$(( y2 - y1 - dy )); (( dyn < 0 )) && dyn=$(( -dyn ))
(( x2 - x1 == dx && dyn <= $(bob_px "$ZIBO_SIZE") )) || fail "after the drag the badge is at $x2 $y2 beside the mascot at $x1 $y1"
fail_if_ended
