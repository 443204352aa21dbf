#!/usr/bin/env bash
# Extra CPU of shaping the mascot's window while it bobs, on the desktop of tests/e2e/session.sh
# (no compositing manager, so the window's bounding shape follows every change of its picture).
#
#   tools/bench/shape_cpu.sh PROGRAM [SECONDS=30] [ROUNDS=2]
#
# Runs the program ROUNDS times with shaping on and ROUNDS times with it off (environment switch
# RUVELOZIBO_SHAPE=off), alternating, each with a fresh HOME: wait until the mascot is shown and
# 3 s more, then sum utime + stime of the process and its web processes over SECONDS. Prints the
# figures of each run and the means, in percent of one core, and with shaping on the time the
# mascot window's draw handler took (RUVELOZIBO_SHAPE=stats): an upper bound of what shaping adds,
# since that handler also paints the page, which happens without shaping too, and of it the time
# spent reading the painted pixels and building masks. Not a test.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

one_run() { # MODE SECONDS -> "total<TAB>breakdown"
  local mode=$1 seconds=$2 line
  fresh_home "$E2E_TMP/$mode-$RANDOM"
  if [[ $mode == off ]]; then export RUVELOZIBO_SHAPE=off; else export RUVELOZIBO_SHAPE=stats; fi
  rz_start
  unset RUVELOZIBO_SHAPE
  xwin wait --timeout 30 --state viewable --pid "$RZ_PID" zibo >/dev/null 2>&1 ||
    { echo "bench: the mascot was not shown" >&2; rz_stop; return 1; }
  pointer_away
  sleep 3
  line=$(measure "$RZ_PID" "$seconds")
  rz_alive || { echo "bench: the program ended during the measurement" >&2; return 1; }
  rz_stop
  printf '%s\n' "$line"
  [[ $mode == on ]] && grep -F '[ruvelozibo] shape stats zibo:' "$RZ_LOG" | tail -n 1 >>"$E2E_TMP/stats"
  return 0
}

inside() {
  local program=$1 seconds=$2 rounds=$3 mode line i
  . "$E2E_DIR/lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program
  xwin composited && echo "bench: note: a compositing manager runs; the bounding shape is not in use" >&2
  declare -A sum=([on]=0 [off]=0) ui=([on]=0 [off]=0)
  printf 'mascot bobbing, no compositor, %s s per run, %% of one core (process + its web processes)\n' "$seconds"
  for (( i = 1; i <= rounds; i++ )); do
    for mode in off on; do
      line=$(one_run "$mode" "$seconds") || return 1
      printf '  shaping %-3s run %d: %6s %%   [%s]\n' "$mode" "$i" "${line%%$'\t'*}" "${line#*$'\t'}"
      sum[$mode]=$(awk -v a="${sum[$mode]}" -v b="${line%%$'\t'*}" 'BEGIN { print a + b }')
      ui[$mode]=$(awk -v a="${ui[$mode]}" -v l="${line#*$'\t'}" -v n="$(rz_name)" 'BEGIN {
        k = split(l, parts, ", "); for (j = 1; j <= k; j++) { split(parts[j], f, " "); if (f[1] == n) a += f[2] }
        print a }')
    done
  done
  awk -v on="${sum[on]}" -v off="${sum[off]}" -v uon="${ui[on]}" -v uoff="${ui[off]}" -v n="$rounds" 'BEGIN {
    printf "  mean: shaping off %.2f %%, on %.2f %%, extra %.2f %% (program process alone: %.2f -> %.2f, extra %.2f %%)\n",
      off / n, on / n, (on - off) / n, uoff / n, uon / n, (uon - uoff) / n }'
  [[ -s $E2E_TMP/stats ]] && awk '
    { for (i = 1; i <= NF; i++) {
        if ($i == "draws,") d += $(i - 1)
        if ($i == "ms" && $(i + 1) == "in") ms += $(i - 1)
        if ($i == "ms" && $(i + 1) == "on") mask += substr($(i - 1), 2)
        if ($i == "s" && $(i - 2) == "over") t += $(i - 1) } }
    END { if (t > 0) printf "  mascot draw handler (shaping on): %.0f draws/s, %.3f ms each, %.2f %% of one core; of it the mask: %.3f ms each, %.2f %%\n",
            d / t, ms / (d ? d : 1), 100 * ms / 1000 / t, mask / (d ? d : 1), 100 * mask / 1000 / t }' "$E2E_TMP/stats"
  return 0
}

. "$HERE/bench_lib.sh"
bench_entry 1 "tools/bench/shape_cpu.sh PROGRAM [SECONDS=30] [ROUNDS=2]" "$@"
seconds=${2:-30}
rounds=${3:-2}
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( (seconds + 20) * rounds * 2 + 120 ))}
e2e_session bash "$HERE/shape_cpu.sh" --inside "$program" "$seconds" "$rounds"
