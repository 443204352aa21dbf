#!/usr/bin/env bash
# requires: mascot-page main-window hotkey
# When another program holds Alt+N, the mascot page shows its warning dot (a small red circle near
# the top-right corner of the mascot) and the key does not open the main window; a click on the dot
# does. Without that other program the same corner shows no dot.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

# "count cx cy" of the dot's pixels (red, far more than green and blue: the theme's --danger,
# dimmed by its pulse) in the mascot's top-right corner, where the sprite has only its outline.
dot_pixels() { # ZIBO_ID FILE
  read -r x y w h <<<"$(window_rect "$1")"
  xwin shot "$x" "$y" "$w" "$h" "$2" || return 1
  "$E2E_PY" - "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
w, h = map(int, size.split())
n = sx = sy = 0
for y in range(0, h * 2 // 5):
    for x in range(w * 3 // 5, w):
        r, g, b = pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
        if r >= 60 and g * 100 < r * 35 and b * 100 < r * 35:
            n, sx, sy = n + 1, sx + x, sy + y
print(n, sx // n if n else -1, sy // n if n else -1)
PY
}

has_dot() { # ZIBO_ID FILE: a dot of roughly 10 % of the side, centred near the top-right corner
  local n
  read -r n cx cy <<<"$(dot_pixels "$1" "$2")"
  DOT="$n pixels around $cx,$cy"
  (( n >= ZIBO_SIZE * ZIBO_SIZE / 400 && n <= ZIBO_SIZE * ZIBO_SIZE / 60 &&
     cx >= ZIBO_SIZE * 80 / 100 && cy <= ZIBO_SIZE * 20 / 100 ))
}

pointer_away   # the hover scale and the tooltip would change the picture

# --- without the other program: no dot ---
rz_start
found=$(wait_windows 15 viewable zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$found"
wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the page did not save the default place within 20 s"
sleep 1
for i in 1 2 3; do
  found=$(dot_pixels "$zibo" "$E2E_CHECK_DIR/free-$i.ppm") || fail "could not read the screen"
  read -r n _ <<<"$found"
  (( n == 0 )) || fail "the mascot shows $n red pixels in its top-right corner while Alt+N is free"
  sleep 0.3
done
rz_stop

# --- another program holds Alt+N before the program starts ---
xwin grab-key alt+n > "$E2E_CHECK_DIR/grab.out" 2>&1 &
grabber=$!
trap 'kill "$grabber" 2>/dev/null; _rz_stop_all' EXIT
wait_until 5 grep -q -x -e grabbed -e 'xwin: .*' "$E2E_CHECK_DIR/grab.out" ||
  fail "the other program did not report its grab within 5 s"
grep -q -x grabbed "$E2E_CHECK_DIR/grab.out" ||
  fail "alt+n could not be taken in this desktop (the window manager holds it?): $(cat "$E2E_CHECK_DIR/grab.out")"

rz_start
found=$(wait_windows 15 viewable zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$found"
app=$(window_id app)
wait_until 10 has_dot "$zibo" "$E2E_CHECK_DIR/taken.ppm" ||
  fail "no warning dot on the mascot within 10 s while Alt+N is taken (found $DOT)"
note "warning dot: $DOT"

xdotool key alt+n
wait_until 5 grep -q -x press "$E2E_CHECK_DIR/grab.out" || fail "the other program did not receive alt+n"
sleep 1.5
fail_if_ended
[[ $(window_state "$app") == unmapped ]] || fail "alt+n opened the main window although another program holds it"

# The dot is a button of its own: one click opens the main window (at its settings).
read -r x y _ _ <<<"$(window_rect "$zibo")"
xdotool mousemove $(( x + cx )) $(( y + cy ))
sleep 0.3
xdotool click 1
wait_windows 10 viewable app >/dev/null || fail "a click on the warning dot did not open the main window"
pointer_away
