#!/usr/bin/env bash
# Helpers for the end-to-end checks (sourced by each file in checks/ and by the benchmarks).
# Expects the private desktop of session.sh; the runner sets E2E_PROGRAM and E2E_CHECK_DIR.
set -u

E2E_DIR=${E2E_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
E2E_PY=${E2E_PY:-/usr/bin/python3}
E2E_CHECK_DIR=${E2E_CHECK_DIR:-${E2E_TMP:-/tmp}}

# Screen and mascot figures of the private desktop (no panel: the work area is the screen).
SCREEN_W=1440 SCREEN_H=900
ZIBO_DEFAULT_X=1214 ZIBO_DEFAULT_Y=674 ZIBO_SIZE=126
WATCHDOG_LINE="[ruvelozibo] zibo frontend never called place_zibo; showing it at the default position. Check the zibo window's devtools."

# Lines that count as errors in a log, and the known noise that does not (tests/e2e/benign-log.txt).
ERROR_PATTERN='error|failed|could not|panicked|CRITICAL \*\*'
BENIGN_FILE=$E2E_DIR/benign-log.txt

fail() { # MESSAGE...: the check fails; the EXIT trap stops what it started
  printf '%s\n' "$*" >&2
  exit 1
}

note() { printf '  %s\n' "$*" >&2; }

now() { printf '%s' "$EPOCHREALTIME"; }

since() { # START -> seconds since START, 3 decimals
  awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}

sleep_until() { # START SECONDS: sleeps until SECONDS after START
  local left
  left=$(awk -v a="$1" -v s="$2" -v b="$EPOCHREALTIME" 'BEGIN { d = a + s - b; printf "%.3f", (d > 0 ? d : 0) }')
  sleep "$left"
}

has_feature() { # NAME: enabled through E2E_FEATURES or tests/e2e/features
  local f
  for f in $(e2e_features); do
    [[ $f == all || $f == "$1" ]] && return 0
  done
  return 1
}

e2e_features() {
  { printf '%s\n' "${E2E_FEATURES:-}" | tr ', ' '\n\n'
    [[ -f $E2E_DIR/features ]] && sed 's/#.*//' "$E2E_DIR/features"
  } | awk 'NF { print $1 }'
}

# --- windows ------------------------------------------------------------------------------------

xwin() { "$E2E_PY" "$E2E_DIR/xwin.py" "$@"; }

window_id() { # ROLE -> first window id with that WM_WINDOW_ROLE
  xwin find "$1" | head -n 1
}

window_count() { # ROLE -> number of windows with that role
  xwin find "$1" | grep -c . || true
}

window_state() { # ID -> unmapped | unviewable | viewable
  xwin info "$1" | awk '{ print $1 }'
}

window_rect() { # ID -> "x y w h" of the client area in root coordinates
  xwin info "$1" | awk '{ print $2, $3, $4, $5 }'
}

window_frame() { # ID -> "x y w h" of the window manager's frame
  xwin info "$1" | awk '{ print $6, $7, $8, $9 }'
}

wait_windows() { # TIMEOUT STATE ROLE... -> "elapsed id..." once every role is in STATE
  # Gives up at once when the program (RZ_PID) has ended.
  local timeout=$1 state=$2
  shift 2
  xwin wait --timeout "$timeout" --state "$state" ${RZ_PID:+--pid "$RZ_PID"} "$@"
}

active_window() { xwin active; }

# --- the program --------------------------------------------------------------------------------

RZ_PID="" RZ_LOG="" RZ_OUT="" RZ_START="" RZ_RUNS=0
_RZ_PIDS=()

rz_name() { local n; n=$(basename "$E2E_PROGRAM"); printf '%s' "${n:0:15}"; }

rz_start() { # [ARGS...]: starts the program in the background; sets RZ_PID, RZ_LOG, RZ_START
  [[ -x $E2E_PROGRAM ]] || fail "program not executable: $E2E_PROGRAM"
  RZ_RUNS=$((RZ_RUNS + 1))
  RZ_LOG=$E2E_CHECK_DIR/run-$RZ_RUNS.stderr
  RZ_OUT=$E2E_CHECK_DIR/run-$RZ_RUNS.stdout
  RZ_START=$EPOCHREALTIME
  "$E2E_PROGRAM" "$@" >"$RZ_OUT" 2>"$RZ_LOG" </dev/null &
  RZ_PID=$!
  _RZ_PIDS+=("$RZ_PID")
}

rz_wait_up() { # [TIMEOUT]: the program is up once its mascot window exists (shown or not)
  wait_windows "${1:-30}" exists zibo >/dev/null ||
    { fail_if_ended; fail "the window zibo did not appear within ${1:-30} s"; }
}

rz_alive() { # [PID]: running (an exited child that was not yet reaped counts as ended)
  local pid=${1:-$RZ_PID} stat
  kill -0 "$pid" 2>/dev/null || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

rz_gone() { ! rz_alive "$@"; }

fail_if_ended() { # the check fails when the program is no longer running
  rz_alive && return 0
  wait "$RZ_PID" 2>/dev/null
  fail "the program ended early (status $?)"
}

rz_launch_again() { # [ARGS...]: a further launch in the foreground, 15 s at most
  # Sets RZ2_RC, RZ2_LOG, RZ2_SECONDS.
  RZ_RUNS=$((RZ_RUNS + 1))
  RZ2_LOG=$E2E_CHECK_DIR/run-$RZ_RUNS.stderr
  local t0=$EPOCHREALTIME
  timeout -k 2 15 "$E2E_PROGRAM" "$@" >"$E2E_CHECK_DIR/run-$RZ_RUNS.stdout" 2>"$RZ2_LOG" </dev/null
  RZ2_RC=$?
  RZ2_SECONDS=$(since "$t0")
}

descendants() { # PID -> every descendant pid, deepest first
  ps -eo pid=,ppid= | awk -v root="$1" '
    { kids[$2] = kids[$2] " " $1 }
    function walk(p,   n, i, a) { n = split(kids[p], a, " "); for (i = 1; i <= n; i++) { walk(a[i]); print a[i] } }
    END { walk(root) }'
}

rz_stop() { # [PID]: TERM the program, KILL it and its helpers (web processes) if they linger
  local pid=${1:-$RZ_PID} kids i
  [[ -n $pid ]] || return 0
  kids=$(descendants "$pid")
  if rz_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null
    for (( i = 0; i < 100; i++ )); do
      rz_alive "$pid" || break
      sleep 0.05
    done
  fi
  kids="$kids $(descendants "$pid")"
  kill -KILL "$pid" $kids 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

_rz_stop_all() {
  local p
  for p in "${_RZ_PIDS[@]}"; do rz_stop "$p"; done
}
trap _rz_stop_all EXIT

rz_instances() { # pids of the program running in this desktop
  pgrep -s "${E2E_SID:-0}" -x "$(rz_name)" || true
}

rz_web_processes() { # [PID] -> "pid comm" of the WebKit helpers under the program
  local p
  for p in $(descendants "${1:-$RZ_PID}"); do
    [[ -r /proc/$p/comm ]] && printf '%s %s\n' "$p" "$(cat "/proc/$p/comm")"
  done | grep -E 'WebKit' || true
}

rz_data_dir() { printf '%s' "$XDG_DATA_HOME/com.tarnwick.ruvelozibo"; }

# --- the store files ----------------------------------------------------------------------------

prefs_file() { printf '%s/prefs.json' "$(rz_data_dir)"; }

prefs_get() { # KEY [FILE] -> the saved preference as compact JSON (nothing while the file lacks it)
  "$E2E_PY" - "${2:-$(prefs_file)}" "$1" 2>/dev/null <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        prefs = json.load(f)["prefs"]
    print(json.dumps(prefs[sys.argv[2]], separators=(",", ":"), sort_keys=True))
except (OSError, ValueError, KeyError, TypeError):
    pass
PY
}

prefs_is() { # KEY JSON: the saved preference equals JSON (compact, as prefs_get prints it)
  [[ $(prefs_get "$1") == "$2" ]]
}

# --- input --------------------------------------------------------------------------------------

need_tool() { # NAME PACKAGE: the check fails when a tool it drives is missing
  command -v "$1" >/dev/null || fail "missing tool $1 (package: $2)"
}

pointer_away() { # moves the pointer to a corner where no window of the program is
  xdotool mousemove 5 5
}

# Drags the mascot from the middle of its window at X Y (its top-left): past the 4 px threshold,
# a pause for the window manager to take the drag over, then STEPS moves of 30 px left and 20 px
# up, and the release.
drag_mascot_from() { # X Y STEPS
  xdotool mousemove $(( $1 + ZIBO_SIZE / 2 )) $(( $2 + ZIBO_SIZE / 2 ))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mousemove_relative -- -10 -8
  sleep 0.1
  xdotool mousemove_relative -- -10 -7
  sleep 0.8
  local i
  for (( i = 0; i < $3; i++ )); do
    xdotool mousemove_relative -- -30 -20
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
}

# Starts the program, waits for its mascot at the saved default place and drags it 8 steps away
# (260 px left, 175 px up); sets ZIBO (its window) and X0 Y0 (where it stood before).
start_and_drag_mascot() {
  rz_start
  local shown
  shown=$(xwin wait --timeout 15 --state viewable --pid "$RZ_PID" zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
  read -r _ ZIBO <<<"$shown"
  # The page is running once it has saved the default place.
  wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the default place was not saved within 20 s"
  read -r X0 Y0 _ _ <<<"$(window_rect "$ZIBO")"
  # Past the threshold first; the window manager takes over the drag once the page asked for it.
  drag_mascot_from "$X0" "$Y0" 8
  pointer_away
  # The window follows the part after the drag began (at least the last 240 x 160 px unless the
  # machine is slow to start the drag).
  wait_until 3 'test "$(window_rect "$ZIBO" | cut -d" " -f1)" -le $(( X0 - 120 ))' ||
    fail "the mascot did not follow the drag: at '$(window_rect "$ZIBO")', started at $X0 $Y0"
}

# --- processes ----------------------------------------------------------------------------------

proc_ticks() { # PID... -> "pid comm ticks" (utime + stime, in clock ticks) for each live one
  local p stat rest
  for p in "$@"; do
    stat=$(cat "/proc/$p/stat" 2>/dev/null) || continue
    rest=${stat##*) }
    # after the comm field: state(1) ppid ... utime is field 14, stime 15 of the whole line
    awk -v pid="$p" -v comm="$(cat "/proc/$p/comm" 2>/dev/null)" \
      '{ print pid, comm, $12 + $13 }' <<<"$rest"
  done
}

proc_pss_kb() { # PID -> proportional set size in kB (0 when unreadable)
  awk '/^Pss:/ { print $2; found = 1 } END { if (!found) print 0 }' "/proc/$1/smaps_rollup" 2>/dev/null ||
    echo 0
}

# --- logs ---------------------------------------------------------------------------------------

log_errors() { # FILE -> its error lines that are not known noise
  local benign=()
  [[ -f $BENIGN_FILE ]] && mapfile -t benign < <(grep -v -e '^#' -e '^[[:space:]]*$' "$BENIGN_FILE")
  grep -i -E -e "$ERROR_PATTERN" "$1" 2>/dev/null | {
    if (( ${#benign[@]} )); then
      local args=() b
      for b in "${benign[@]}"; do args+=(-e "$b"); done
      grep -v -E "${args[@]}"
    else
      cat
    fi
  } || true
}

log_count() { # FILE TEXT -> number of lines equal to TEXT
  grep -c -x -F -e "$2" "$1" 2>/dev/null || true
}

wait_log() { # TIMEOUT FILE TEXT: waits for a line containing TEXT
  local deadline
  deadline=$(awk -v t="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b + t }')
  until grep -q -F -e "$3" "$2" 2>/dev/null; do
    awk -v d="$deadline" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b > d) }' && return 1
    sleep 0.1
  done
}

# A single COMMAND argument is a line of shell, evaluated anew at every poll, so that
#   wait_until 5 'test "$(active_window)" = "$app"'
# reads the window each time (unquoted, the $(...) would be read once, before the first poll).
wait_until() { # TIMEOUT COMMAND...: polls every 100 ms
  local deadline
  deadline=$(awk -v t="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b + t }')
  shift
  if (($# == 1)); then set -- eval "$1"; fi
  until "$@"; do
    awk -v d="$deadline" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b > d) }' && return 1
    sleep 0.1
  done
}

# --- the status item's menu over D-Bus ----------------------------------------------------------

dbusmenu() { "$E2E_PY" "$E2E_DIR/dbusmenu.py" "$@"; }

# --- the accessibility tree (AT-SPI) -------------------------------------------------------------

atspi_on() { # the next rz_start exposes the program's windows and pages over AT-SPI
  unset NO_AT_BRIDGE
}

atspi() { "$E2E_PY" "$E2E_DIR/atspi.py" "$@"; }

atspi_click() { # SELECT...: a left click in the middle of the node, with the real pointer
  local box x y w h
  box=$(atspi extents "$@") || return 1
  read -r x y w h <<<"$box"
  xdotool mousemove "$((x + w / 2))" "$((y + h / 2))" click 1
}

wheel_until_inside() { # WINDOW_ID SELECT...: wheel notches down over the window's middle (20 at
  # most) until the node lies wholly inside the window; "showing" alone holds for a node cut by its edge
  local win=$1 i wx wy ww wh nx ny nw nh
  shift
  read -r wx wy ww wh <<<"$(window_rect "$win")"
  for (( i = 0; i <= 20; i++ )); do
    if read -r nx ny nw nh < <(atspi extents "$@" --timeout 1 2>/dev/null) &&
       (( nw > 0 && nh > 0 && nx >= wx && ny >= wy && nx + nw <= wx + ww && ny + nh <= wy + wh )); then
      return 0
    fi
    (( i < 20 )) || break
    xdotool mousemove "$((wx + ww * 2 / 3))" "$((wy + wh / 2))" click 5
    sleep 0.3  # the page scrolls smoothly
  done
  return 1
}

atspi_click_field() { # SELECT...: clicks a text field and waits (3 s) until it has the focus
  # Keys typed before the page has moved its focus would go nowhere.
  local i
  atspi_click "$@" || return 1
  for (( i = 0; i < 30; i++ )); do
    atspi states "$@" | grep -qw focused && return 0
    sleep 0.1
  done
  return 1
}

# --- notifications and the timer store -------------------------------------------------------------

timers_file() { printf '%s/timers.json' "$(rz_data_dir)"; }

write_timers() { # JSON_LIST: puts timers.json in place as the pages write it
  mkdir -p "$(rz_data_dir)"
  "$E2E_PY" - "$(timers_file)" "$1" <<'PY'
import json, sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write(json.dumps({"timers": json.loads(sys.argv[2])}, indent=2, ensure_ascii=False))
PY
}

now_ms() { printf '%s' "$(( ${EPOCHREALTIME/./} / 1000 ))"; }

NOTIFY_LOG=""
NOTIFY_PID=""

notify_watch() { # [dbus-monitor ADDRESS OPTION]: records every Notify call on the bus from now on
  NOTIFY_LOG=$E2E_CHECK_DIR/notify-$RZ_RUNS.monitor
  dbus-monitor "${@:---session}" "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$NOTIFY_LOG" 2>&1 </dev/null &
  NOTIFY_PID=$!
  _RZ_PIDS+=("$NOTIFY_PID")
  # The monitor is listening once it has printed the bus's greeting.
  wait_until 5 grep -q 'member=NameAcquired\|NameLost\|signal' "$NOTIFY_LOG" || sleep 0.5
}

notifications_seen() { # -> one line per Notify call: "APP|SUMMARY|BODY|image" (image: the icon's pixels came along)
  "$E2E_PY" - "$NOTIFY_LOG" <<'PY'
import re, sys
calls, current = [], None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if "member=Notify" in line and line.startswith("method call"):
        current = {"strings": [], "image": False}
        calls.append(current)
        continue
    if current is None:
        continue
    if re.match(r"^(method|signal|method return|error) ", line):
        current = None
        continue
    m = re.match(r'^\s+string "(.*)"$', line)
    if m and len(current["strings"]) < 4:
        current["strings"].append(m.group(1))
    # libnotify names the hint after the notification service's protocol version, which it learns on the way.
    if re.search(r'string "(image-data|image_data|icon_data)"', line):
        current["image"] = True
for c in calls:
    s = c["strings"] + [""] * (4 - len(c["strings"]))
    print("%s|%s|%s|%s" % (s[0], s[2], s[3], "image" if c["image"] else "no image"))
PY
}

write_reminder() { # MINUTES_FROM_NOW LABEL [EMOTE_MS=5000]: prefs.json with one daily fixed reminder at that minute
  # Its last slot handled is two days back, so a slot up to 30 minutes ago fires at the start.
  mkdir -p "$(rz_data_dir)"
  "$E2E_PY" - "$(prefs_file)" "$1" "$2" "$(now_ms)" "${3:-5000}" <<'PY'
import json, sys, time
path, minutes, label, now, emote_ms = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
at = time.localtime(now / 1000 + minutes * 60)
slot = int(time.mktime((at.tm_year, at.tm_mon, at.tm_mday, at.tm_hour, at.tm_min, 0, 0, 0, -1)) * 1000)
reminder = {"id": "e2e-reminder", "categoryId": "e2e", "kind": "fixed", "label": label, "emoji": "🏃",
            "glyphImage": None, "glyphSize": None, "sound": None, "durationMs": emote_ms, "enabled": True,
            "lastFired": now - 2 * 86_400_000, "time": "%02d:%02d" % (at.tm_hour, at.tm_min),
            "days": [0, 1, 2, 3, 4, 5, 6]}
with open(path, "w", encoding="utf-8") as f:
    f.write(json.dumps({"prefs": {"reminders": [reminder]}}, indent=2, ensure_ascii=False))
print(slot)
PY
}

# --- shaped windows: screen colours, the window beneath, a compositor ------------------------------
# For checks of transparent windows on a desktop without a compositing manager (packages xdotool,
# x11-xserver-utils for xsetroot, xcompmgr). Each screen shot NAME goes to NAME.ppm (NAME.png too
# when ImageMagick is there, for people).

BENEATH_PID="" COMPOSITOR_PID=""

shot_rect() { # X Y W H NAME
  xwin shot "$1" "$2" "$3" "$4" "$E2E_CHECK_DIR/$5.ppm" || return 1
  command -v convert >/dev/null && convert "$E2E_CHECK_DIR/$5.ppm" "$E2E_CHECK_DIR/$5.png" 2>/dev/null
  return 0
}

colour_count() { # FILE RRGGBB TOL -> pixels of the shot within TOL of the colour
  "$E2E_PY" "$E2E_DIR/xtray.py" count "$@"
}

pixels_show() { # COLOUR TOL X Y W H: every pixel of that rectangle of the screen shows COLOUR
  xwin shot "$3" "$4" "$5" "$6" "$E2E_CHECK_DIR/patch.ppm" || return 1
  (( $(colour_count "$E2E_CHECK_DIR/patch.ppm" "$1" "$2") == $5 * $6 ))
}

beneath_start() { # X Y W H COLOUR: a window that logs its clicks, beneath the program's windows
  "$E2E_PY" "$E2E_DIR/click_log.py" "$1" "$2" "$3" "$4" "#$5" \
    >"$E2E_CHECK_DIR/beneath.log" 2>"$E2E_CHECK_DIR/beneath.stderr" </dev/null &
  BENEATH_PID=$!
  _RZ_PIDS+=("$BENEATH_PID")
  wait_log 10 "$E2E_CHECK_DIR/beneath.log" ready || fail "the window beneath did not show: $(cat "$E2E_CHECK_DIR/beneath.stderr")"
  sleep 0.5
}

beneath_stop() {
  [[ -n $BENEATH_PID ]] && kill "$BENEATH_PID" 2>/dev/null && wait "$BENEATH_PID" 2>/dev/null
  BENEATH_PID=""
}

beneath_got() { # X Y: the window beneath got a click there
  grep -q -x -F "click $1 $2" "$E2E_CHECK_DIR/beneath.log"
}

click_at() { # X Y: a click of the first button, then the pointer goes out of the way
  xdotool mousemove "$1" "$2" click 1
  sleep 0.4
  pointer_away
}

compositor_start() { # xcompmgr takes the screen
  xcompmgr >"$E2E_CHECK_DIR/xcompmgr.log" 2>&1 </dev/null &
  COMPOSITOR_PID=$!
  _RZ_PIDS+=("$COMPOSITOR_PID")
  wait_until 10 xwin composited || fail "xcompmgr did not take the screen"
  sleep 1
}

compositor_stop() {
  [[ -n $COMPOSITOR_PID ]] && kill "$COMPOSITOR_PID" 2>/dev/null && wait "$COMPOSITOR_PID" 2>/dev/null
  COMPOSITOR_PID=""
  wait_until 5 '! xwin composited' || fail "the screen is still composited after xcompmgr ended"
}
