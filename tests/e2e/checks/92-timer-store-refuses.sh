#!/usr/bin/env bash
# requires: mascot-page badge-window
# timers.json cannot be written (a folder stands in its place) when a finished timer's 10 s run
# out: the mascot page reports the failed sweep once and tries again later and later, not sixty
# times a second; the badge keeps the timer. Once the file can be written again, the next try
# removes it and the badge goes.
. "$(dirname "$0")/../lib.sh"

start=$(now_ms)
write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000005\", \"label\": \"Refused\", \"durationMs\": 1000,
   \"startedAt\": $((start - 10000)), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": $((start - 4000))}]"
export RUVELOZIBO_PAGE_CONSOLE=1
rz_start
rz_wait_up
wait_windows 10 viewable zibo badge >/dev/null || { fail_if_ended; fail "the badge was not shown within 10 s of the mascot"; }
badge=$(window_id badge)

# The store writes a new file and renames it over the old one: a folder there refuses the rename.
rm -f "$(timers_file)"
mkdir "$(timers_file)"
failed='[timers] sweep failed'
wait_until 10 'grep -qF "$failed" "$RZ_LOG"' || { fail_if_ended; fail "no failed sweep was reported"; }
refused=$EPOCHREALTIME
sleep 8
fail_if_ended
count=$(grep -cF "$failed" "$RZ_LOG")
(( count == 1 )) || fail "the failed sweep was reported $count times in 8 s"
[[ $(window_state "$badge") == viewable ]] || fail "the badge went while its timer could not be removed"
# For a person: the mascot and its badge, still holding the finished timer.
read -r bx by bw bh <<<"$(window_rect "$badge")"
read -r zx zy zw zh <<<"$(window_rect "$(window_id zibo)")"
x=$(( bx < zx ? bx : zx )) y=$(( by < zy ? by : zy ))
shot_rect "$x" "$y" $(( (bx + bw > zx + zw ? bx + bw : zx + zw) - x )) $(( (by + bh > zy + zh ? by + bh : zy + zh) - y )) \
  refused || note "no picture of the badge"

rmdir "$(timers_file)"
# Tries come 1, 2, 4, 8 and 16 s apart: the one 15 s after the first failure finds the file free.
wait_until 15 'test "$(window_state "$badge")" != viewable' ||
  fail "the badge still shows $(since "$refused") s after the first failure, with the file free again"
grep -qF '"timers": []' "$(timers_file)" || fail "timers.json after the try: $(cat "$(timers_file)")"
fail_if_ended
