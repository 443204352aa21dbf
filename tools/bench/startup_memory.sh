#!/usr/bin/env bash
# Start-up time and memory of the program, in the private desktop of tests/e2e/session.sh.
#
#   tools/bench/startup_memory.sh PROGRAM [RUNS=5]
#
# Start-up, RUNS launches with a fresh HOME each, median and range of:
#   windows  seconds from exec until both declared windows (zibo, app) exist as X windows;
#   mascot   seconds from exec until the mascot window is shown. It counts as "ready" only when
#            the mascot page placed it (its place_zibo): a mascot shown by the 5 s placement
#            watchdog means the page never got that far, and the column says "watchdog".
# Memory: one more launch whose store files hold a running timer (so the mascot page asks for
# the badge) and a reminder due a minute ago (so an emote plays), and which switches the mascot
# to the menu bar through the status item's menu (the strip window). After every window that
# appears within its time limit plus 5 s to settle, the PSS (/proc/PID/smaps_rollup) of the
# program and of each of its WebKit processes. The table names the windows that had an X window.
# Not a test: it prints figures, and fails only when the program cannot be measured at all.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR) printf "%s-%s", lo, hi; else printf "-" }'; }

fresh_home() { # DIR: a new HOME with its XDG folders
  export HOME=$1 E2E_CHECK_DIR=$1
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
         XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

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

inside() {
  local program=$1 runs=$2 i t_win t_zibo by
  . "$E2E_DIR/lib.sh"
  E2E_PROGRAM=$program
  local wins=() zibos=() sources=()

  for (( i = 1; i <= runs; i++ )); do
    fresh_home "$E2E_TMP/start-$i"
    rz_start
    # Both waits run side by side, so a window that never comes costs its time limit once.
    xwin wait --timeout 15 --since "$RZ_START" --pid "$RZ_PID" zibo app >"$HOME/windows.out" 2>/dev/null &
    local w1=$!
    xwin wait --timeout 15 --since "$RZ_START" --pid "$RZ_PID" --state viewable zibo >"$HOME/zibo.out" 2>/dev/null &
    local w2=$!
    wait "$w1" "$w2"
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
      echo "bench: run $i: the program ended:" >&2
      tail -n 20 "$RZ_LOG" | sed 's/^/  | /' >&2
      return 1
    fi
    rz_stop
    [[ -n $t_win ]] && wins+=("$t_win")
    sources+=("$by")
    [[ $by == page ]] && zibos+=("$t_zibo")
  done

  # Memory with every window the program makes.
  fresh_home "$E2E_TMP/memory"
  seed_store
  rz_start
  rz_wait_up 30
  xwin wait --timeout 15 badge >/dev/null 2>&1
  xwin wait --timeout 10 emote >/dev/null 2>&1
  if dbusmenu click "$RZ_PID" "Zibo in Menu Bar" >/dev/null 2>&1; then
    xwin wait --timeout 10 roam >/dev/null 2>&1
  fi
  sleep 5
  local have=() missing=() role
  for role in zibo app badge emote roam; do
    if [[ -n $(window_id "$role") ]]; then have+=("$role"); else missing+=("$role"); fi
  done
  local rows total=0 p comm kb
  rows=$(for p in "$RZ_PID" $(descendants "$RZ_PID"); do
    [[ -r /proc/$p/comm ]] || continue
    comm=$(cat "/proc/$p/comm")
    kb=$(proc_pss_kb "$p")
    printf '%s %s %s\n' "$comm" "$p" "$kb"
  done)
  rz_alive || echo "bench: the program ended during the memory run" >&2
  rz_stop

  local unique_sources
  unique_sources=$(printf '%s\n' "${sources[@]}" | sort | uniq -c | awk '{ printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1 }')
  printf 'start-up, %d runs, seconds from exec (median, range)\n' "$runs"
  if (( ${#wins[@]} )); then
    printf '  %-34s %7s   %s  (%d of %d runs)\n' "both declared windows exist" \
      "$(printf '%s\n' "${wins[@]}" | median)" "$(printf '%s\n' "${wins[@]}" | range)" "${#wins[@]}" "$runs"
  else
    printf '  %-34s %7s   (never within 15 s: the hidden windows have no X window)\n' \
      "both declared windows exist" "-"
  fi
  if (( ${#zibos[@]} )); then
    printf '  %-34s %7s   %s  (shown by: %s)\n' "mascot placed by its page (ready)" \
      "$(printf '%s\n' "${zibos[@]}" | median)" "$(printf '%s\n' "${zibos[@]}" | range)" "$unique_sources"
  else
    printf '  %-34s %7s   (shown by: %s; not a ready point)\n' "mascot placed by its page (ready)" "-" \
      "$unique_sources"
  fi
  printf '\nmemory, PSS in MiB; X windows: %s' "${have[*]:-none}"
  (( ${#missing[@]} )) && printf '; no X window (not created, or hidden and never shown): %s' "${missing[*]}"
  printf '\n'
  while read -r comm p kb; do
    [[ -n ${comm:-} ]] || continue
    printf '  %-22s %8s %9.1f\n' "$comm" "$p" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
    total=$((total + kb))
  done <<<"$rows"
  printf '  %-22s %8s %9.1f\n' "total" "" "$(awk -v k="$total" 'BEGIN { print k / 1024 }')"
}

if [[ ${E2E_IN_SESSION:-} == 1 && ${1:-} == --inside ]]; then
  shift
  inside "$@"
  exit $?
fi

if (( $# < 1 )) || [[ ! -x $1 || -d $1 ]]; then
  echo "usage: tools/bench/startup_memory.sh PROGRAM [RUNS=5]" >&2
  exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
runs=${2:-5}
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( runs * 40 + 120 ))}
e2e_session bash "$HERE/startup_memory.sh" --inside "$program" "$runs"
