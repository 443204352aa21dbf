#!/usr/bin/env bash
# The menu-bar walker's CPU, side by side with bare WebKitGTK views (bare_walker_view.py) in the
# private desktop of tests/e2e/session.sh with a 26 px panel along the top edge (tests/e2e/dock.py).
#
#   tools/bench/walker_cpu.sh PROGRAM [SECONDS=20] [ROUNDS=3]
#   BEFORE=OTHER_PROGRAM tools/bench/walker_cpu.sh PROGRAM ...   adds an earlier build as a side
#
# Program side: a fresh HOME, the mascot shown, "Zibo in Menu Bar" through the status item, the
# strip shown and 3 s more, then utime + stime over SECONDS of the process and its descendants and
# of the desktop's X server and window manager (the walker hops and idles as it likes; the figure
# is its average). It also keeps frame captures of the strip (walker-N.png, every 0.25 s for 3 s,
# in the folder it prints). Bare sides, in the same window size and place beside a second related
# view: "box", an 18 px box walking all the time in plain CSS; "walker", the strip page's own
# drawing (the sprite moved by its transform on every animation frame, the waddle and the bob,
# hopping and idling as the program's walker does) without the program. The sides take turns in
# a new order each round. Figures are percent of one core for the whole desktop (the processes +
# the X server + the window manager), medians with the range, then the medians of the parts: the
# program's own process (ui), its web process (web), X server + window manager (desktop). The
# ratios are the medians of each round's ratio. Not a test. The machine's other load moves these
# figures: read them with the ranges.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

run_program() { # ROUND PROGRAM SHOTS(0|1)
  local pid line id i
  fresh_home "$E2E_TMP/program-$1-$RANDOM"
  "$2" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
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
  if (( $3 == 1 )); then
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

run_bare() { # PAGE
  local pid line
  fresh_home "$E2E_TMP/bare-$RANDOM"
  "$E2E_PY" "$HERE/bare_walker_view.py" --page "$1" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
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

run_side() { # ROUND SIDE
  case $2 in
    program) run_program "$1" "$E2E_PROGRAM" $(( $1 == 0 )) ;;
    before) run_program "$1" "$BEFORE" 0 ;;
    box | walker) run_bare "$2" ;;
  esac
}

inside() {
  local program=$1 rounds=$3 results=$E2E_TMP/results r i n
  SECONDS_EACH=$2
  . "$E2E_DIR/lib.sh"
  . "$E2E_DIR/heads_lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program E2E_CHECK_DIR=$E2E_TMP
  SHOTS=${WALKER_SHOTS:-$E2E_TMP/shots}
  mkdir -p "$SHOTS"
  dock_start top 0 "$SCREEN_W" 26
  local sides=(program box walker)
  [[ -n ${BEFORE:-} ]] && sides=(program before box walker)
  n=${#sides[@]}
  : >"$results"
  for (( r = 0; r < rounds; r++ )); do
    for (( i = 0; i < n; i++ )); do
      local side=${sides[(i + r) % n]}
      printf '%s\t%s\t%s\n' "$r" "$side" "$(run_side "$r" "$side")" >>"$results"
    done
  done
  printf 'walker CPU, %s s x %s rounds, %% of one core for the whole desktop (processes + X server + window manager)\n' \
    "$SECONDS_EACH" "$rounds"
  awk -F'\t' -v order="${sides[*]}" '
    { split($3, f, " "); if (f[1] == "-") next
      whole = f[1] + f[4]; v[$1, $2] = whole; list[$2] = list[$2] " " whole; rounds[$1] = 1
      ui[$2] = ui[$2] " " f[2]; web[$2] = web[$2] " " f[3]; desk[$2] = desk[$2] " " f[4] }
    function sorted(s, a,   m, i, j, t) {
      m = split(s, a, " ")
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
      return m
    }
    function middle(s,   m, a) { m = sorted(s, a); return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
    function spread(s,   m, a) { m = sorted(s, a); return sprintf("%.1f-%.1f", a[1], a[m]) }
    function ratio(p, q,   k, r) {
      r = ""
      for (k in rounds) if (((k, p) in v) && ((k, q) in v) && v[k, q] > 0) r = r " " sprintf("%.2f", v[k, p] / v[k, q])
      return r == "" ? "-" : sprintf("%.2f x (rounds:%s)", middle(r), r)
    }
    END {
      split("program:the program, walker on the strip|before:the earlier build, the same|box:bare view, a box in plain CSS|walker:bare view, the strip page'"'"'s drawing", names, "|")
      for (i in names) { split(names[i], kv, ":"); label[kv[1]] = kv[2] }
      m = split(order, sides, " ")
      for (i = 1; i <= m; i++) {
        s = sides[i]
        if (!(s in list)) continue
        printf "  %-40s %5.1f (%s)  ui %.1f, web %.1f, desktop %.1f\n", label[s] ":", middle(list[s]), spread(list[s]), middle(ui[s]), middle(web[s]), middle(desk[s])
      }
      printf "goal, program / box: %s, target <= 0.25\n", ratio("program", "box")
      if ("before" in list) printf "  before / box: %s\n  program / before: %s\n", ratio("before", "box"), ratio("program", "before")
      printf "  program / the page'"'"'s drawing alone: %s\n", ratio("program", "walker")
      printf "  the page'"'"'s drawing alone / box: %s\n", ratio("walker", "box")
    }' "$results"
  echo "frame captures: $SHOTS"
}

. "$HERE/bench_lib.sh"
bench_entry 1 "tools/bench/walker_cpu.sh PROGRAM [SECONDS=20] [ROUNDS=3]" "$@"
seconds=${2:-20}
rounds=${3:-3}
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( (seconds + 30) * rounds * 4 + 120 ))}
[[ -n ${BEFORE:-} ]] && BEFORE=$(cd "$(dirname "$BEFORE")" && pwd)/$(basename "$BEFORE") && export BEFORE
e2e_session bash "$HERE/walker_cpu.sh" --inside "$program" "$seconds" "$rounds"
