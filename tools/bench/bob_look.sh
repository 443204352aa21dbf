#!/usr/bin/env bash
# What the bob looks like: frames of the mascot window and of the bare WebKitGTK view
# (bare_bob_view.py, the same bob rendered as the program renders), in the private desktop of
# tests/e2e/session.sh with a compositor (xcompmgr) and a checkerboard window under the mascot,
# so that transparent pixels show as such.
#
#   tools/bench/bob_look.sh PROGRAM OUTDIR [VARIANT...]
#
# A VARIANT "LABEL:VAR=VALUE ..." films the program once more with those environment settings,
# for example 'painted:WEBKIT_DISABLE_COMPOSITING_MODE=1'. Each side: 48 frames of its window
# about 60 ms apart (a bob lasts 2.4 s) into OUTDIR/LABEL-NN.png, then OUTDIR/sheet.png (one row
# per side) and, from bob_frames.py compare: how far each side's frames move (0 = the animation
# does not run) and how close each side comes to the program's frames (0 = the same pixels).
# Not a test: it prints figures and leaves the pictures to be looked at.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

fresh_home() {
  export HOME=$1 E2E_CHECK_DIR=$1
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
         XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
  rm -rf "$HOME"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

film() { # PID ROLE LABEL [FRAMES GAP [BEFORE...]]: frames of the shown window with that role; BEFORE
  # is a command run once the window is shown, right before the frames are taken
  local pid=$1 role=$2 label=$3 n=${4:-48} gap=${5:-0.05} id rect
  shift $(( $# < 5 ? $# : 5 ))
  if ! xwin wait --timeout 30 --state viewable ${pid:+--pid "$pid"} "$role" >/dev/null 2>&1; then
    echo "bob_look: $label: no window '$role' shown within 30 s" >&2
    return 1
  fi
  sleep 3
  id=$(xwin find "$role" | head -n 1)
  rect=$(window_rect "$id")
  (( $# )) && "$@"
  # shellcheck disable=SC2086 # x y w h
  "$E2E_PY" "$HERE/bob_frames.py" grab "$OUTDIR/$label" "$n" "$gap" $rect
}

seed_prefs() { # sweat | gif: a store for the next start
  local dir
  dir=$(rz_data_dir)
  mkdir -p "$dir"
  [[ $1 == gif ]] && "$E2E_PY" "$HERE/bob_frames.py" gif "$E2E_TMP/ball.gif"
  "$E2E_PY" - "$dir" "$1" "$E2E_TMP/ball.gif" <<'PY'
import base64, json, sys, time
d, kind, gif = sys.argv[1:4]
now = int(time.time() * 1000)
slot = time.localtime(time.time() - 60)
prefs = {"ziboSize": 126, "ziboVisible": True, "ziboColor": "yellow", "soundEnabled": False,
         "reminderSoundEnabled": False, "categories": [{"id": "water", "name": "Water", "builtIn": True}],
         "reminders": []}
if kind == "sweat":
    # Due a minute ago, neither emoji nor picture: it plays at start, for 10 minutes.
    prefs["reminders"] = [{"id": "sweat", "categoryId": "water", "kind": "fixed", "label": "bench",
                           "time": "%d:%02d" % (slot.tm_hour, slot.tm_min), "days": list(range(7)),
                           "emoji": "", "glyphImage": None, "glyphSize": None, "sound": None,
                           "durationMs": 600000, "enabled": True, "lastFired": now - 3600000}]
else:
    with open(gif, "rb") as f:
        prefs["ziboImage"] = "data:image/gif;base64," + base64.b64encode(f.read()).decode()
with open(d + "/prefs.json", "w") as f:
    json.dump({"prefs": prefs}, f)
PY
}

over_mascot() { xdotool mousemove $(( ZIBO_DEFAULT_X + ZIBO_SIZE / 2 )) $(( ZIBO_DEFAULT_Y + ZIBO_SIZE / 2 )); sleep 0.5; }
click_mascot() { over_mascot; xdotool click 1; }

scene() { # LABEL KIND FRAMES GAP [BEFORE...]: the program once more, started on that store (KIND: plain, sweat, gif)
  local label=$1 kind=$2 pid
  shift 2
  fresh_home "$E2E_TMP/$label"
  [[ $kind != plain ]] && seed_prefs "$kind"
  "$E2E_PROGRAM" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  film "$pid" zibo "$label" "$@" && sides+=("$OUTDIR/$label")
  pointer_away
  rz_stop "$pid"
}

inside() {
  local program=$1 variant label pid sides=() backdrop
  OUTDIR=$2
  shift 2
  . "$E2E_DIR/lib.sh"
  E2E_PROGRAM=$program

  xcompmgr >"$E2E_TMP/xcompmgr.log" 2>&1 </dev/null &
  _RZ_PIDS+=("$!")
  "$E2E_PY" "$HERE/bob_frames.py" backdrop $((ZIBO_DEFAULT_X - 40)) $((ZIBO_DEFAULT_Y - 40)) \
    $((ZIBO_SIZE + 80)) $((ZIBO_SIZE + 80)) >"$E2E_TMP/backdrop.out" 2>&1 </dev/null &
  backdrop=$!
  _RZ_PIDS+=("$backdrop")
  wait_until 10 grep -q '^ready' "$E2E_TMP/backdrop.out" || { cat "$E2E_TMP/backdrop.out" >&2; return 1; }
  sleep 1

  for variant in "$(basename "$program"):" "$@"; do
    label=${variant%%:*}
    fresh_home "$E2E_TMP/$label"
    # shellcheck disable=SC2086 # the settings are words
    env ${variant#*:} "$program" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
    pid=$!
    _RZ_PIDS+=("$pid")
    film "$pid" zibo "$label" && sides+=("$OUTDIR/$label")
    rz_stop "$pid"
  done

  pointer_away
  scene hover plain 24 0.05 over_mascot
  scene squash plain 16 0.03 click_mascot
  scene sweat sweat 24 0.04
  scene gif gif 24 0.05

  fresh_home "$E2E_TMP/bare"
  "$E2E_PY" "$HERE/bare_bob_view.py" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if wait_until 30 grep -q '^ready' "$HOME/stdout"; then
    film "" bare-bob bare && sides+=("$OUTDIR/bare")
  else
    echo "bob_look: the bare view did not load:" >&2
    sed 's/^/  | /' "$HOME/stderr" >&2
  fi
  rz_stop "$pid"

  (( ${#sides[@]} )) || return 1
  "$E2E_PY" "$HERE/bob_frames.py" sheet "$OUTDIR/sheet.png" "${sides[@]}"
  "$E2E_PY" "$HERE/bob_frames.py" compare "${sides[@]}"
  echo "frames and sheet.png in $OUTDIR"
}

. "$HERE/bench_lib.sh"
bench_entry 2 "tools/bench/bob_look.sh PROGRAM OUTDIR [LABEL:VAR=VALUE...]" "$@"
mkdir -p "$2" || exit 2
outdir=$(cd "$2" && pwd)
shift 2
for variant in "$@"; do
  [[ $variant == *:* && ${variant%%:*} =~ ^[A-Za-z0-9._-]+$ && ${variant%%:*} != bare ]] ||
    { echo "bob_look.sh: a variant is LABEL:VAR=VALUE... (LABEL not 'bare'), not '$variant'" >&2; exit 2; }
done
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( 40 * ($# + 6) + 60 ))}
e2e_session bash "$HERE/bob_look.sh" --inside "$program" "$outdir" "$@"
