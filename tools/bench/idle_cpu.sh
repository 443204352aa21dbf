#!/usr/bin/env bash
# Idle CPU of the program, side by side with bare WebKitGTK views (bare_bob_view.py) doing the same
# work at the same size, in the private desktop of tests/e2e/session.sh.
#
#   tools/bench/idle_cpu.sh PROGRAM [SECONDS=20] [ROUNDS=3] [VARIANT...]
#
# Sides: the program with the mascot shown and nothing playing; the same with a timer running in
# the badge (its store seeded with a one-hour timer); the same with the mascot hidden (switched to
# the menu bar through the status item, so the strip window is shown; where that entry does not
# hide it, as on a desktop without a top panel, the window minimized through the window manager,
# which the page sees as hidden: a window unmapped from outside is not); a bare view running the
# bob with WebKit's defaults; a bare view running it rendered as the program renders (composited,
# the program's llvmpipe settings); a bare static view (the sprite at rest, WebKit's defaults).
# A VARIANT "LABEL:VAR=VALUE ..." adds a run of the program (mascot shown) with those environment
# settings, e.g. 'painted:WEBKIT_DISABLE_COMPOSITING_MODE=1'; a LABEL starting with "timer-" runs it
# with a timer in the badge instead, one starting with "hidden-" with the mascot hidden. The setting
# PROGRAM=PATH runs another build of the program instead (an earlier one, side by side).
#
# Each round measures every side in turn, in an order that rotates between rounds so that the
# machine's other load falls on all sides alike: launch with a fresh HOME, wait until its window
# is shown (the mascot: by its page or by the 5 s placement watchdog) and 3 s more, then sum
# utime + stime (/proc/PID/stat) of the process and every descendant over SECONDS. Figures are
# percent of one core, the median over the rounds with the range in brackets; "UI" is the process
# itself, "web" its WebKitWebProcess, "desktop" the X server and the window manager over the same
# time (their work for the windows: moves, shapes, pictures), "all" the total and the desktop. The
# goal lines give the medians of each round's ratio or difference, of "all" for goal 1. Not a test.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

# Runs one side of the program and prints "total ui web", or "- - -" with the reason on stderr.
run_program() { # KIND LABEL VAR=VALUE...  (KIND: shown, timer or hidden)
  local kind=$1 label=$2 pid line program=$E2E_PROGRAM settings=() setting
  shift 2
  for setting in "$@"; do
    if [[ $setting == PROGRAM=* ]]; then program=${setting#PROGRAM=}; else settings+=("$setting"); fi
  done
  fresh_home "$E2E_TMP/$label-$RANDOM"
  [[ $kind == timer ]] && seed_timer
  env "${settings[@]}" "$program" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if ! xwin wait --timeout 30 --state viewable --pid "$pid" zibo >/dev/null 2>&1; then
    echo "bench: $label: the mascot was not shown within 30 s" >&2
    tail -n 20 "$HOME/stderr" >&2
    rz_stop "$pid"
    echo "- - - -"
    return
  fi
  grep -q -F -e "$WATCHDOG_LINE" "$HOME/stderr" && echo "bench: $label: the mascot was shown by the watchdog" >&2
  pointer_away
  case $kind in
    timer)
      xwin wait --timeout 15 --state viewable --pid "$pid" badge >/dev/null 2>&1 ||
        echo "bench: $label: the badge was not shown" >&2 ;;
    hidden)
      local id
      id=$(window_id zibo)
      dbusmenu click "$pid" "Zibo in Menu Bar" >/dev/null 2>&1
      if ! wait_until 5 'test "$(window_state "$id")" != viewable'; then
        # Without a top panel the mascot stays on the desktop; minimized, its page is hidden.
        echo "bench: $label: 'Zibo in Menu Bar' did not hide the mascot; minimizing its window" >&2
        xdotool windowminimize "$id"
        wait_until 5 'test "$(window_state "$id")" != viewable' ||
          { echo "bench: $label: the mascot could not be hidden" >&2; rz_stop "$pid"; echo "- - - -"; return; }
      fi ;;
  esac
  sleep 3
  line=$(measure_split "$pid" "$SECONDS_EACH")
  rz_alive "$pid" || { echo "bench: $label: the program ended during the measurement" >&2; line="- - - -"; }
  rz_stop "$pid"
  echo "$line"
}

seed_timer() { # a running one-hour timer in the store of the next run
  local dir
  dir=$(rz_data_dir)
  mkdir -p "$dir"
  "$E2E_PY" - "$dir" <<'PY'
import json, sys, time, uuid
now = int(time.time() * 1000)
timer = {"id": str(uuid.uuid4()), "label": "bench", "durationMs": 3600000, "startedAt": now - 1000,
         "pausedAccumulatedMs": 0, "pausedAt": None, "firedAt": None}
with open(sys.argv[1] + "/timers.json", "w") as f:
    f.write(json.dumps({"timers": [timer]}, indent=2))
PY
}

run_bare() { # KIND: bob (WebKit's defaults), bob-program (rendered as the program), static
  local kind=$1 pid line args=()
  fresh_home "$E2E_TMP/bare-$RANDOM"
  case $kind in
    bob) args=(--policy default --webkit-defaults) ;;
    static) args=(--policy default --webkit-defaults --static) ;;
  esac
  "$E2E_PY" "$HERE/bare_bob_view.py" "${args[@]}" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if ! wait_until 30 grep -q '^ready' "$HOME/stdout"; then
    echo "bench: the bare view did not load:" >&2
    sed 's/^/  | /' "$HOME/stderr" >&2
    rz_stop "$pid"
    echo "- - - -"
    return
  fi
  xwin wait --timeout 10 --state viewable bare-bob >/dev/null 2>&1
  sleep 3
  line=$(measure_split "$pid" "$SECONDS_EACH")
  rz_stop "$pid"
  echo "$line"
}

inside() {
  local program=$1 rounds=$3 results=$E2E_TMP/results sides=() n r k i variant kind label
  SECONDS_EACH=$2
  shift 3
  . "$E2E_DIR/lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program
  # KIND|LABEL|settings
  sides=("shown|mascot shown, idle|" "timer|timer running in the badge|" "hidden|mascot hidden (menu bar)|")
  for variant in "$@"; do
    kind=shown
    [[ $variant == timer-* ]] && kind=timer
    [[ $variant == hidden-* ]] && kind=hidden
    sides+=("$kind|${variant%%:*} (${variant#*:})|${variant#*:}")
  done
  sides+=("bare:bob|bare view, bob, WebKit defaults|" "bare:bob-program|bare view, bob, as the program renders|"
          "bare:static|bare static view, WebKit defaults|")
  n=${#sides[@]}
  : >"$results"
  for (( r = 0; r < rounds; r++ )); do
    for (( k = 0; k < n; k++ )); do
      i=$(( (k + r) % n ))
      IFS='|' read -r kind label variant <<<"${sides[i]}"
      if [[ $kind == bare:* ]]; then
        printf '%s\t%s\t%s\n' "$r" "$i" "$(run_bare "${kind#bare:}")" >>"$results"
      else
        # shellcheck disable=SC2086 # the settings are words
        printf '%s\t%s\t%s\n' "$r" "$i" "$(run_program "$kind" "side$i" $variant)" >>"$results"
      fi
    done
  done

  printf 'idle CPU, %s s x %s rounds, %% of one core (process + its web processes): median [range]\n' \
    "$SECONDS_EACH" "$rounds"
  local names=""
  for (( i = 0; i < n; i++ )); do IFS='|' read -r kind label variant <<<"${sides[i]}"; names+="$label"$'\n'; done
  NAMES=$names awk -F'\t' -v n="$n" '
    function middle(list,   m, a, i, j, t) {
      m = split(list, a, " ")
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    function median(list) { return list == "" ? "-" : sprintf("%.1f", middle(list)) }
    function range(list,   m, a, i, lo, hi) {
      m = split(list, a, " ")
      if (m == 0) return ""
      lo = hi = a[1]
      for (i = 2; i <= m; i++) { if (a[i] + 0 < lo + 0) lo = a[i]; if (a[i] + 0 > hi + 0) hi = a[i] }
      return sprintf("[%.1f-%.1f]", lo, hi)
    }
    # per round: side a over side b ("ratio") or a minus b ("diff"); the median over the rounds
    function per_round(a, b, how,   r, list) {
      list = ""
      for (r = 0; r < rounds; r++)
        if (((r, a) in value) && ((r, b) in value) && (how == "diff" || value[r, b] > 0))
          list = list " " (how == "diff" ? value[r, a] - value[r, b] : value[r, a] / value[r, b])
      return list == "" ? "-" : sprintf(how == "diff" ? "%+.2f" : "%.2f", middle(list))
    }
    {
      split($3, f, " ")
      if ($1 + 1 > rounds) rounds = $1 + 1
      if (f[1] == "-") next
      total[$2] = total[$2] " " f[1]; ui[$2] = ui[$2] " " f[2]; web[$2] = web[$2] " " f[3]
      desk[$2] = desk[$2] " " f[4]; all[$2] = all[$2] " " (f[1] + f[4])
      value[$1, $2] = f[1]; whole[$1, $2] = f[1] + f[4]
    }
    END {
      split(ENVIRON["NAMES"], label, "\n")
      printf "  %-44s %-18s %-18s %-18s %-18s %s\n", "", "total", "UI", "web", "desktop", "all"
      for (i = 0; i < n; i++)
        printf "  %-44s %5s %-12s %5s %-12s %5s %-12s %5s %-12s %5s %s\n", label[i + 1],
          median(total[i]), range(total[i]), median(ui[i]), range(ui[i]), median(web[i]), range(web[i]),
          median(desk[i]), range(desk[i]), median(all[i]), range(all[i])
      for (k in whole) value2[k] = value[k]
      for (k in whole) value[k] = whole[k]
      printf "goal 1, mascot shown / bare bob (WebKit defaults), with the desktop: %s x (target <= 0.10)\n", per_round(0, n - 3, "ratio")
      printf "        the same, as the program renders: %s x\n", per_round(0, n - 2, "ratio")
      for (k in value2) value[k] = value2[k]
      printf "        without the desktop: %s x and %s x\n", per_round(0, n - 3, "ratio"), per_round(0, n - 2, "ratio")
      printf "goal 2, timer running - mascot shown: %s %% of one core (target <= 1)\n", per_round(1, 0, "diff")
      printf "goal 3, mascot hidden / bare static view: %s x (target <= 2)\n", per_round(2, n - 1, "ratio")
    }' "$results"
}

. "$HERE/bench_lib.sh"
bench_entry 1 "tools/bench/idle_cpu.sh PROGRAM [SECONDS=20] [ROUNDS=3] [LABEL:VAR=VALUE...]" "$@"
seconds=${2:-20}
rounds=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
for variant in "$@"; do
  [[ $variant == *:* && ${variant%%:*} =~ ^[A-Za-z0-9._-]+$ ]] ||
    { echo "idle_cpu.sh: a variant is LABEL:VAR=VALUE..., not '$variant'" >&2; exit 2; }
done
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( (seconds + 20) * rounds * ($# + 6) + 120 ))}
e2e_session bash "$HERE/idle_cpu.sh" --inside "$program" "$seconds" "$rounds" "$@"
