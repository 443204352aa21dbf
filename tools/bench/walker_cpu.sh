#!/usr/bin/env bash
# The menu-bar walker's CPU, side by side with a bare WebKitGTK view walking a box in plain CSS
# beside a second related view (bare_walker_view.py), in the private desktop of
# tests/e2e/session.sh with a 26 px panel along the top edge (tests/e2e/dock.py).
#
#   tools/bench/walker_cpu.sh PROGRAM [SECONDS=20] [ROUNDS=3]
#
# Program side: a fresh HOME, the mascot shown, "Zibo in Menu Bar" through the status item, the
# strip shown and 3 s more, then utime + stime of the process and its descendants over SECONDS
# (the walker hops and idles as it likes; the figure is its average). It also keeps frame captures
# of the strip (walker-N.png, every 0.25 s for 3 s, in the folder it prints). Bare side: the same
# window size and place, the box walking all the time. The sides alternate by round. Figures are
# percent of one core, medians with the range; the goal line is the median of each round's ratio.
# Not a test. The machine's other load moves these figures: read them with the ranges.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

run_program() { # ROUND
  local pid line id i
  fresh_home "$E2E_TMP/program-$1"
  "$E2E_PROGRAM" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if ! xwin wait --timeout 30 --state viewable --pid "$pid" zibo >/dev/null 2>&1; then
    echo "bench: the mascot was not shown" >&2; rz_stop "$pid"; echo "- - -"; return
  fi
  pointer_away
  dbusmenu click "$pid" "Zibo in Menu Bar" >/dev/null 2>&1
  if ! xwin wait --timeout 20 --state viewable --pid "$pid" roam >/dev/null 2>&1; then
    echo "bench: the strip was not shown" >&2; tail -n 5 "$HOME/stderr" >&2; rz_stop "$pid"; echo "- - -"; return
  fi
  sleep 3
  line=$(measure_split "$pid" "$SECONDS_EACH")
  if (( $1 == 0 )); then
    read -r sx sy sw sh <<<"$(window_rect "$(window_id roam)")"
    for (( i = 0; i < 12; i++ )); do
      xwin shot "$sx" "$sy" "$sw" "$sh" "$SHOTS/walker-$i.ppm" && convert "$SHOTS/walker-$i.ppm" "$SHOTS/walker-$i.png"
      rm -f "$SHOTS/walker-$i.ppm"
      sleep 0.25
    done
  fi
  rz_alive "$pid" || { echo "bench: the program ended during the measurement" >&2; line="- - -"; }
  rz_stop "$pid"
  echo "$line"
}

run_bare() {
  local pid line
  fresh_home "$E2E_TMP/bare-$RANDOM"
  "$E2E_PY" "$HERE/bare_walker_view.py" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if ! wait_until 30 grep -q '^ready' "$HOME/stdout"; then
    echo "bench: the bare view did not load:" >&2; sed 's/^/  | /' "$HOME/stderr" >&2; rz_stop "$pid"; echo "- - -"; return
  fi
  sleep 3
  line=$(measure_split "$pid" "$SECONDS_EACH")
  rz_stop "$pid"
  echo "$line"
}

inside() {
  local program=$1 rounds=$3 results=$E2E_TMP/results r
  SECONDS_EACH=$2
  . "$E2E_DIR/lib.sh"
  . "$E2E_DIR/heads_lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program E2E_CHECK_DIR=$E2E_TMP
  SHOTS=${WALKER_SHOTS:-$E2E_TMP/shots}
  mkdir -p "$SHOTS"
  dock_start top 0 "$SCREEN_W" 26
  : >"$results"
  for (( r = 0; r < rounds; r++ )); do
    if (( r % 2 )); then
      printf '%s\tbare\t%s\n' "$r" "$(run_bare)" >>"$results"
      printf '%s\tprogram\t%s\n' "$r" "$(run_program "$r")" >>"$results"
    else
      printf '%s\tprogram\t%s\n' "$r" "$(run_program "$r")" >>"$results"
      printf '%s\tbare\t%s\n' "$r" "$(run_bare)" >>"$results"
    fi
  done
  printf 'walker CPU, %s s x %s rounds, %% of one core (process + its web processes)\n' "$SECONDS_EACH" "$rounds"
  awk -F'\t' '
    { split($3, f, " "); if (f[1] == "-") next; v[$1, $2] = f[1]; list[$2] = list[$2] " " f[1]; rounds[$1] = 1 }
    function middle(s,   m, a, i, j, t) {
      m = split(s, a, " ")
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    END {
      printf "  program, walker on the strip: %.1f (rounds:%s)\n", middle(list["program"]), list["program"]
      printf "  bare view walking a box:      %.1f (rounds:%s)\n", middle(list["bare"]), list["bare"]
      r = ""
      for (k in rounds) if (((k, "program") in v) && ((k, "bare") in v) && v[k, "bare"] > 0) r = r " " v[k, "program"] / v[k, "bare"]
      printf "goal, walker / bare: %.2f x (target <= 0.25; rounds:%s)\n", middle(r), r
    }' "$results"
  echo "frame captures: $SHOTS"
}

. "$HERE/bench_lib.sh"
bench_entry 1 "tools/bench/walker_cpu.sh PROGRAM [SECONDS=20] [ROUNDS=3]" "$@"
seconds=${2:-20}
rounds=${3:-3}
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( (seconds + 30) * rounds * 2 + 120 ))}
e2e_session bash "$HERE/walker_cpu.sh" --inside "$program" "$seconds" "$rounds"
