#!/usr/bin/env bash
# Start-up time, memory and hot-key latency of the program against bare WebKitGTK views
# (rz_bench_bare_views: plain GTK and WebKitGTK, related views at the program's window sizes), in
# the private desktop of tests/e2e/session.sh.
#
#   [OTHER=PATH] tools/bench/startup_memory.sh PROGRAM [RUNS=5] [BARE]
#
# BARE is the rz_bench_bare_views binary; by default the one next to PROGRAM, built there first
# (cmake --build DIR --target rz_bench_bare_views) when missing. OTHER, another build of the
# program (an earlier one), adds a sixth side: that build with two windows, as "program" below.
#
# Each run measures five sides, in an order that rotates between runs so that the machine's other
# load falls on all sides alike, each launch with a fresh HOME:
#   program    exec until both declared windows (zibo, app) exist as X windows; exec until the
#              mascot window is viewable. The mascot counts as "ready" only when its page placed
#              it (place_zibo): one shown by the 5 s placement watchdog means the page never got
#              that far ("watchdog"). Then, once the page has saved the mascot's place (the hot-key
#              is registered by then) and 5 s after the mascot showed, the PSS
#              (/proc/PID/smaps_rollup) of the program and its WebKit processes: two windows at
#              idle. Then Alt+N, HOTKEY_PRESSES times (default 4): XTest presses the keys and
#              hotkey_frames.py polls the main window's map state and what the screen shows in its
#              client area (XGetImage of the root, so the pixels on screen) until the picture has
#              held still for 1 s; the time counts until the first frame from which the picture
#              stays the settled one (the first press: its own settled picture, which is the Timer
#              section; later presses: that same picture). A close request (wmctrl -c, the title
#              bar's close) hides the window between presses. The first press after start, which
#              lays the page out for the first time, is reported apart.
#   program, five windows   its store holds a running timer (the mascot page asks for the badge)
#              and a reminder due a minute ago (an emote plays); the status item's "Zibo in Menu
#              Bar" shows the strip and its "Settings" the main window; after each window appears
#              within its time limit plus 5 s to settle, the PSS as above.
#   bare, one view      exec until its mascot-sized window is viewable; it is shown only once its
#              page (the sprite at rest) has loaded, as the mascot is.
#   bare, two views     the mascot-sized one shown, the main-window-sized one hidden; PSS after 5 s.
#   bare, five views    all shown; PSS after 5 s.
# Figures are medians with ranges; the goal lines give the median of each run's ratio.
# Not a test: it prints figures, and fails only when the program cannot be measured at all.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

seed_store() { # a running one-hour timer and a reminder that fell due a minute ago
  local dir
  dir=$(rz_data_dir)
  mkdir -p "$dir"
  "$E2E_PY" - "$dir" <<'EOF'
import json, sys, time, uuid
d = sys.argv[1]
now = int(time.time() * 1000)
slot = time.localtime(time.time() - 120)
timer = {"id": str(uuid.uuid4()), "label": "bench", "durationMs": 3600000, "startedAt": now - 1000,
         "pausedAccumulatedMs": 0, "pausedAt": None, "firedAt": None}
water = {"id": "water", "categoryId": "water", "kind": "spread", "label": "Water", "perDay": 6,
         "from": "10:00", "to": "17:00", "emoji": "", "glyphImage": None, "glyphSize": None,
         "sound": None, "durationMs": 20000, "enabled": False, "lastFired": None, "builtIn": True}
due = {"id": str(uuid.uuid4()), "categoryId": "water", "kind": "fixed", "label": "bench",
       "time": "%d:%02d" % (slot.tm_hour, slot.tm_min), "days": [0, 1, 2, 3, 4, 5, 6],
       "emoji": "\U0001F389", "glyphImage": None, "glyphSize": None, "sound": None,
       "durationMs": 600000, "enabled": True, "lastFired": now - 3600000}
prefs = {"hotkeyTimer": "Alt+N", "ziboSize": 126, "ziboVisible": True, "ziboImage": None,
         "ziboColor": "yellow", "ziboX": None, "ziboY": None, "theme": "system",
         "soundEnabled": False, "reminderSoundEnabled": False,
         "categories": [{"id": "water", "name": "Water", "builtIn": True}],
         "reminders": [water, due]}
with open(d + "/timers.json", "w") as f:
    f.write(json.dumps({"timers": [timer]}, indent=2))
with open(d + "/prefs.json", "w") as f:
    f.write(json.dumps({"prefs": prefs}, indent=2, ensure_ascii=False))
EOF
}

HOTKEY_PRESSES=${HOTKEY_PRESSES:-4}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%s-%s", lo, hi; else printf "-" }'; }

# Private memory (USS: Private_Clean + Private_Dirty) in kB of PID and every descendant.
total_uss_kb() {
  local p sum=0
  for p in "$1" $(descendants "$1"); do
    sum=$((sum + $(awk '/^Private_(Clean|Dirty):/ { kb += $2 } END { print kb + 0 }' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)))
  done
  echo "$sum"
}

total_pss_kb() { # PID -> kB of PID and every descendant
  local p sum=0
  for p in "$1" $(descendants "$1"); do sum=$((sum + $(proc_pss_kb "$p"))); done
  echo "$sum"
}

pss_rows() { # PID -> "comm pid kB" of PID and every descendant
  local p
  for p in "$1" $(descendants "$1"); do
    [[ -r /proc/$p/comm ]] && printf '%s %s %s\n' "$(cat "/proc/$p/comm")" "$p" "$(proc_pss_kb "$p")"
  done
}

record() { printf '%s %s%s %s\n' "$1" "${KEY_PREFIX:-}" "$2" "$3" >>"$RESULTS"; } # RUN KEY VALUE

# The program with two windows: start-up, memory at idle, then Alt+N.
side_program() {
  local run=$1 t_win t_zibo by shown_at app out line n viewable shown like
  fresh_home "$E2E_TMP/program-$run"
  rz_start
  # Both waits run side by side, so a window that never comes costs its time limit once.
  xwin wait --timeout 15 --since "$RZ_START" --pid "$RZ_PID" zibo app >"$HOME/windows.out" 2>/dev/null &
  local w1=$!
  xwin wait --timeout 15 --since "$RZ_START" --pid "$RZ_PID" --state viewable zibo >"$HOME/zibo.out" 2>/dev/null &
  local w2=$!
  wait "$w1" "$w2"
  shown_at=$EPOCHREALTIME
  t_win=$(awk '{ print $1 }' "$HOME/windows.out")
  t_zibo=$(awk '{ print $1 }' "$HOME/zibo.out")
  if [[ -z $t_zibo ]]; then
    by=never
  elif grep -q -F -e "$WATCHDOG_LINE" "$RZ_LOG"; then
    by=watchdog
  else
    by=page
  fi
  if ! rz_alive; then
    echo "bench: run $run: the program ended:" >&2
    tail -n 20 "$RZ_LOG" | sed 's/^/  | /' >&2
    return 1
  fi
  [[ -n $t_win ]] && record "$run" windows "$t_win"
  record "$run" source "$by"
  [[ $by == page ]] && record "$run" mascot "$t_zibo"
  [[ -n $t_zibo ]] || { rz_stop; return 0; }

  pointer_away
  wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || echo "bench: run $run: the mascot's place was not saved within 20 s" >&2
  sleep_until "$shown_at" 5
  record "$run" pss2 "$(total_pss_kb "$RZ_PID")"
  record "$run" uss2 "$(total_uss_kb "$RZ_PID")"

  app=$(window_id app)
  if [[ -z $app || $(window_state "$app") != unmapped ]]; then
    echo "bench: run $run: no hidden main window to open with Alt+N" >&2
    rz_stop
    return 0
  fi
  out=$HOME/alt-n
  for (( n = 1; n <= HOTKEY_PRESSES; n++ )); do
    if (( n == 1 )); then
      line=$("$E2E_PY" "$HERE/hotkey_frames.py" --timeout 20 "$app" alt+n "$out-1")
    else
      line=$("$E2E_PY" "$HERE/hotkey_frames.py" --reference "$out-1.sig" "$app" alt+n "$out-$n")
    fi
    read -r viewable shown like <<<"$line"
    if [[ ${shown:--} == - || ${like:--} == no ]]; then
      echo "bench: run $run, press $n: the Timer section was not seen (viewable $viewable ms, settled like the first: $like; see $out-$n.ppm)" >&2
    else
      record "$run" "$( (( n == 1 )) && echo first || echo press)" "$shown"
      record "$run" "$( (( n == 1 )) && echo first_viewable || echo press_viewable)" "$viewable"
    fi
    [[ ${viewable:--} == - ]] && break
    wmctrl -i -c "$app"
    # shellcheck disable=SC2016 # read anew at every poll
    wait_until 5 'test "$(window_state "$app")" = unmapped' || { echo "bench: run $run: the main window stayed shown after its close" >&2; break; }
    sleep 1
  done
  [[ $run == 1 && -f $out-1.ppm ]] && cp "$out-1.ppm" "$E2E_TMP/timer-section.ppm"
  rz_alive || echo "bench: run $run: the program ended during the hot-key presses" >&2
  rz_stop
}

# The other build with two windows; its figures go under keys starting with "other_".
side_other() {
  local program=$E2E_PROGRAM status
  E2E_PROGRAM=$OTHER KEY_PREFIX=other_
  side_program "$@"
  status=$?
  E2E_PROGRAM=$program KEY_PREFIX=
  return $status
}

# The program with every window it makes.
side_program_five() {
  local run=$1 have=() missing=() role
  fresh_home "$E2E_TMP/five-$run"
  seed_store
  rz_start
  rz_wait_up 30
  xwin wait --timeout 15 badge >/dev/null 2>&1
  xwin wait --timeout 10 emote >/dev/null 2>&1
  if dbusmenu click "$RZ_PID" "Zibo in Menu Bar" >/dev/null 2>&1; then
    xwin wait --timeout 10 roam >/dev/null 2>&1
  fi
  if ! { dbusmenu click "$RZ_PID" "Settings" >/dev/null 2>&1 && wait_windows 10 viewable app >/dev/null 2>&1; }; then
    xdotool key alt+n
    wait_windows 10 viewable app >/dev/null 2>&1 || echo "bench: run $run: the main window did not open" >&2
  fi
  sleep 5
  for role in zibo app badge emote roam; do
    if [[ -n $(window_id "$role") ]]; then have+=("$role"); else missing+=("$role"); fi
  done
  pss_rows "$RZ_PID" >"$E2E_TMP/five-rows"
  printf '%s\n' "${have[*]:-none}" >"$E2E_TMP/five-have"
  printf '%s\n' "${missing[*]:-}" >"$E2E_TMP/five-missing"
  if rz_alive; then
    record "$run" pss5 "$(awk '{ s += $3 } END { print s + 0 }' "$E2E_TMP/five-rows")"
  else
    echo "bench: run $run: the program ended during the memory run" >&2
  fi
  rz_stop
}

side_bare() { # RUN VIEWS: one view: time to its window; more: PSS after 5 s
  local run=$1 views=$2 pid t0 t args=(--views "$2")
  (( views == 5 )) && args+=(--show all)
  fresh_home "$E2E_TMP/bare$views-$run"
  t0=$EPOCHREALTIME
  "$BARE" "${args[@]}" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  t=$(xwin wait --timeout 30 --since "$t0" --pid "$pid" --state viewable bare-zibo 2>/dev/null | awk '{ print $1 }')
  if [[ -z $t ]] || ! wait_until 5 grep -q '^ready' "$HOME/stdout"; then
    echo "bench: run $run: the bare program ($views views) did not show its page:" >&2
    sed 's/^/  | /' "$HOME/stderr" >&2
    rz_stop "$pid"
    return 0
  fi
  if (( views == 1 )); then
    record "$run" bare1 "$t"
    record "$run" bare1_self "$(awk '/^ready/ { print $2 }' "$HOME/stdout")"
  else
    sleep 5
    record "$run" "bare$views" "$(total_pss_kb "$pid")"
    record "$run" "bare${views}_uss" "$(total_uss_kb "$pid")"
  fi
  rz_stop "$pid"
}

values() { awk -v k="$1" '$2 == k { print $3 }' "$RESULTS"; } # KEY -> its values, one a line

stat_row() { # LABEL KEY [SCALE]: median and range of KEY's values (divided by SCALE)
  local list
  list=$(values "$2" | awk -v s="${3:-1}" '{ printf "%.3f\n", $1 / s }')
  if [[ -z $list ]]; then
    printf '  %-40s %8s\n' "$1" "-"
  else
    printf '  %-40s %8s   %s  (%d values)\n' "$1" "$(median <<<"$list")" "$(range <<<"$list")" "$(grep -c . <<<"$list")"
  fi
}

per_run_ratio() { # KEY_A KEY_B -> median over the runs of A / B (the first value of each in the run)
  awk -v a="$1" -v b="$2" '
    $2 == a && !(($1, a) in v) { v[$1, a] = $3; runs[$1] = 1 }
    $2 == b && !(($1, b) in v) { v[$1, b] = $3 }
    END { for (r in runs) if (((r, b) in v) && v[r, b] > 0) printf "%.3f\n", v[r, a] / v[r, b] }' "$RESULTS" | median
}

inside() {
  local program=$1 runs=$2 i k sides
  BARE=$3
  . "$E2E_DIR/lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program
  RESULTS=$E2E_TMP/results
  : >"$RESULTS"
  sides=("side_program" "side_bare 1" "side_program_five" "side_bare 2" "side_bare 5")
  [[ -n ${OTHER:-} ]] && sides+=("side_other")
  for (( i = 1; i <= runs; i++ )); do
    for (( k = 0; k < ${#sides[@]}; k++ )); do
      # shellcheck disable=SC2086 # a side is a function and its arguments
      set -- ${sides[(k + i - 1) % ${#sides[@]}]}
      "$1" "$i" "${@:2}" || return 1
    done
  done

  local unique_sources
  unique_sources=$(values source | sort | uniq -c | awk '{ printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1 }')
  printf 'start-up, %d runs, seconds from exec (median, range)\n' "$runs"
  if [[ -n $(values windows) ]]; then
    stat_row "both declared windows exist" windows
  else
    printf '  %-40s %8s   (never within 15 s: the hidden windows have no X window)\n' "both declared windows exist" "-"
  fi
  stat_row "mascot placed by its page (ready)" mascot
  printf '  %-40s (shown by: %s)\n' "" "$unique_sources"
  stat_row "bare view: window shown after its load" bare1
  stat_row "  the same, by its own clock" bare1_self
  printf 'goal 4, launch to mascot / bare page load: %s x (target <= 1.1)\n' "$(per_run_ratio mascot bare1)"
  if [[ -n ${OTHER:-} ]]; then
    stat_row "other build: mascot placed by its page" other_mascot
    printf '        other build, launch to mascot / bare page load: %s x\n' "$(per_run_ratio other_mascot bare1)"
  fi

  printf '\nmemory, PSS in MiB (process + its WebKit processes; median, range)\n'
  stat_row "program, two windows at idle" pss2 1024
  stat_row "bare, two related views" bare2 1024
  stat_row "program, five windows" pss5 1024
  stat_row "bare, five related views shown" bare5 1024
  printf 'goal 5, two windows: %s x (target <= 1.05)\n' "$(per_run_ratio pss2 bare2)"
  stat_row "program, two windows, private (USS)" uss2 1024
  stat_row "bare, two related views, private (USS)" bare2_uss 1024
  printf 'goal 5, two windows, USS: %s x (target <= 1.05)\n' "$(per_run_ratio uss2 bare2_uss)"
  if [[ -n ${OTHER:-} ]]; then
    stat_row "other build, two windows, private (USS)" other_uss2 1024
    printf '        other build, two windows, USS: %s x\n' "$(per_run_ratio other_uss2 bare2_uss)"
    stat_row "other build, two windows at idle" other_pss2 1024
    printf '        other build, two windows: %s x\n' "$(per_run_ratio other_pss2 bare2)"
  fi
  printf 'goal 5, five windows: %s x (target <= 1.05)\n' "$(per_run_ratio pss5 bare5)"

  printf '\nthe last five-window run, PSS in MiB; X windows: %s' "$(cat "$E2E_TMP/five-have" 2>/dev/null || echo none)"
  [[ -s $E2E_TMP/five-missing && -n $(tr -d ' \n' <"$E2E_TMP/five-missing") ]] &&
    printf '; no X window (not created, or hidden and never shown): %s' "$(cat "$E2E_TMP/five-missing")"
  printf '\n'
  local total=0 comm p kb
  while read -r comm p kb; do
    [[ -n ${comm:-} ]] || continue
    printf '  %-22s %8s %9.1f\n' "$comm" "$p" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
    total=$((total + kb))
  done <"$E2E_TMP/five-rows"
  printf '  %-22s %8s %9.1f\n' "total" "" "$(awk -v k="$total" 'BEGIN { print k / 1024 }')"

  printf '\nAlt+N to the Timer section on screen, ms from the key press (median, range)\n'
  stat_row "first press after start" first
  stat_row "  its window viewable" first_viewable
  stat_row "later presses" press
  stat_row "  their window viewable" press_viewable
  printf 'goal 6, Alt+N to Timer section: %s ms (target < 200)\n' "$(values press | median)"
  printf '        first press after start (its first layout): %s ms\n' "$(values first | median)"
  [[ -f $E2E_TMP/timer-section.ppm && -n ${E2E_KEEP_SHOT:-} ]] && cp "$E2E_TMP/timer-section.ppm" "$E2E_KEEP_SHOT"
  return 0
}

. "$HERE/bench_lib.sh"
bench_entry 1 "tools/bench/startup_memory.sh PROGRAM [RUNS=5] [BARE]" "$@"
runs=${2:-5}
bare=${3:-$(dirname "$program")/rz_bench_bare_views}
if [[ -z ${3:-} && ! -x $bare ]]; then
  cmake --build "$(dirname "$program")" --target rz_bench_bare_views >&2 ||
    { echo "startup_memory.sh: could not build rz_bench_bare_views" >&2; exit 1; }
fi
[[ -x $bare ]] || { echo "startup_memory.sh: no bare program at $bare" >&2; exit 2; }
bare=$(cd "$(dirname "$bare")" && pwd)/$(basename "$bare")
command -v wmctrl >/dev/null || { echo "startup_memory.sh: needs wmctrl" >&2; exit 2; }
. "$E2E_DIR/session.sh"
[[ -n ${OTHER:-} ]] && OTHER=$(cd "$(dirname "$OTHER")" && pwd)/$(basename "$OTHER") && export OTHER
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( runs * 180 + 120 ))}
e2e_session bash "$HERE/startup_memory.sh" --inside "$program" "$runs" "$bare"
