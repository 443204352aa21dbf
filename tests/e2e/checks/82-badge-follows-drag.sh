#!/usr/bin/env bash
# requires: mascot-page badge-window emote-window
# While the mascot is dragged slowly (openbox reports the move only when it ends), a running
# timer's badge and a playing emote overlay keep their places around the mascot: sampled every
# 50 ms during the drag, their offsets from the mascot stay what they were before the drag, give
# or take a step, and exactly that once it ends.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000082\", \"label\": \"Drag e2e\", \"durationMs\": 600000,
   \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
write_reminder -2 "Drag e2e" 30000 >/dev/null || fail "could not write prefs.json"
rz_start
rz_wait_up
wait_windows 15 viewable zibo badge emote >/dev/null || { fail_if_ended; fail "the mascot, the badge and the overlay did not show"; }
zibo=$(window_id zibo) badge=$(window_id badge) overlay=$(window_id emote)
sleep 1
read -r zx zy _ _ <<<"$(window_rect "$zibo")"
read -r bx by _ _ <<<"$(window_rect "$badge")"
read -r ox _ _ _ <<<"$(window_rect "$overlay")"
dx=$(( bx - zx )) dy=$(( by - zy )) odx=$(( ox - zx ))

sampler() {
  local i
  for (( i = 0; i < 60; i++ )); do
    printf '%s|%s|%s\n' "$(window_rect "$zibo")" "$(window_rect "$badge")" "$(window_rect "$overlay")"
    sleep 0.05
  done
}
sampler >"$E2E_CHECK_DIR/samples.txt" &
sampler_pid=$!
drag_mascot_from "$zx" "$zy" 20
wait "$sampler_pid"
pointer_away

moved=0 worst=0 oworst=0
while IFS='|' read -r z b o; do
  read -r x1 y1 _ zh <<<"$z"
  read -r x2 y2 _ _ <<<"$b"
  read -r x3 y3 _ h3 <<<"$o"
  [[ -n $x1 && -n $x2 && -n $x3 ]] || continue
  # The overlay: beside the mascot by the same amount, its bottom on the mascot's.
  ooff=$(( x3 - x1 - odx )); (( ooff < 0 )) && ooff=$(( -ooff ))
  ooffy=$(( y3 + h3 - y1 - zh )); (( ooffy < 0 )) && ooffy=$(( -ooffy ))
  (( ooffy > ooff )) && ooff=$ooffy
  (( ooff > oworst )) && oworst=$ooff
  (( x1 != zx )) && moved=$(( moved + 1 ))
  off=$(( x2 - x1 - dx )); (( off < 0 )) && off=$(( -off ))
  offy=$(( y2 - y1 - dy )); (( offy < 0 )) && offy=$(( -offy ))
  (( offy > off )) && off=$offy
  (( off > worst )) && worst=$off
done <"$E2E_CHECK_DIR/samples.txt"
note "mascot seen away from its start in $moved samples; the badge's offset differed by at most $worst px, the overlay's by $oworst px"
(( moved >= 5 )) || fail "the mascot moved in only $moved samples of the drag"
# One drag step is 30 x 20 px and a busy machine lags a few steps behind; a badge left behind is
# off by hundreds.
(( worst <= 120 )) || fail "the badge was up to $worst px away from its place beside the mascot during the drag"
(( oworst <= 120 )) || fail "the overlay was up to $oworst px away from its place around the mascot during the drag"
read -r x1 y1 _ _ <<<"$(window_rect "$zibo")"
read -r x2 y2 _ _ <<<"$(window_rect "$badge")"
(( x2 - x1 == dx && y2 - y1 == dy )) || fail "after the drag the badge is at $x2 $y2 beside the mascot at $x1 $y1"
fail_if_ended
