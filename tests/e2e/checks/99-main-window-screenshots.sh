#!/usr/bin/env bash
# requires: mascot-page main-window
# timeout: 120
# Pictures of the main window for a person to look at: every section, in the light and in the dark
# appearance, chosen in Settings, with a running timer and an expanded reminder card on show. The
# pictures are PNGs under shots/ in the check's folder (E2E_KEEP=1 keeps it); the check itself
# holds the window to its size and every picture to the chosen appearance, with legible text.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

pointer_away
atspi_on
rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
rz_launch_again
app=$(window_id app)
wait_windows 10 viewable app >/dev/null || fail "the second launch did not open the main window"
in_app=(--pid "$RZ_PID" --label app --showing)
shots=$E2E_CHECK_DIR/shots
mkdir -p "$shots"

section() { # NAME HEADING: opens a section from the sidebar
  atspi_click "${in_app[@]}" --role "push button" --name "$1" || fail "no $1 entry in the sidebar"
  atspi find "${in_app[@]}" --role heading --name "$2" --timeout 10 >/dev/null || fail "the $1 section did not open"
  pointer_away
  sleep 0.6  # the cards' entrance and hover transitions settle
}

looks() { # FILE MODE -> exit 0 when the content pane shows MODE with legible text on it
  "$E2E_PY" - "$@" <<'PY'
import sys
from PIL import Image
pane = Image.open(sys.argv[1]).convert("L")
pane = sorted(pane.crop((220, 0, pane.width, pane.height)).getdata())
background = pane[len(pane) // 2]
# The text is the far end from the background: its darkest (light mode) or lightest (dark mode) bits.
text = pane[len(pane) // 1000] if sys.argv[2] == "light" else pane[-len(pane) // 1000]
print(f"background {background}, text {text}", file=sys.stderr)
ok = background >= 200 and text <= 110 if sys.argv[2] == "light" else background <= 50 and text >= 160
sys.exit(0 if ok else 1)
PY
}

shoot() { # NAME MODE: the main window's client area as shots/NAME.png, once it has settled in MODE
  local x y w h i
  read -r x y w h <<<"$(window_rect "$app")"
  (( w == 880 && h == 640 )) || fail "the main window is ${w}x$h, not 880x640"
  # A page repaints a moment after a change; two equal pictures in a row have settled (the
  # running timer changes the Timer section every second, so a picture that differs may do).
  for (( i = 0; i < 20; i++ )); do
    xwin shot "$x" "$y" "$w" "$h" "$shots/$1.ppm" || fail "no screen shot of the main window"
    cmp -s "$shots/$1.ppm" "$shots/last.ppm" && looks "$shots/$1.ppm" "$2" 2>/dev/null && break
    cp "$shots/$1.ppm" "$shots/last.ppm"
    sleep 0.3
  done
  looks "$shots/$1.ppm" "$2" 2>"$shots/$1.txt" || fail "the picture $1 does not look $2 and legible: $(cat "$shots/$1.txt")"
  "$E2E_PY" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' "$shots/$1.ppm" "$shots/$1.png"
  note "$1: $(cat "$shots/$1.txt")"
  rm -f "$shots/$1.ppm" "$shots/last.ppm" "$shots/$1.txt"
}

scroll_down() { # a few notches of the wheel over the content pane
  local x y w h
  read -r x y w h <<<"$(window_rect "$app")"
  xdotool mousemove $((x + w / 2 + 100)) $((y + h / 2)) click --repeat 10 --delay 30 5
  pointer_away
  sleep 0.5
}

# Something to look at: a running timer and an expanded reminder card.
section Timer Timer
atspi_click "${in_app[@]}" --role "push button" --name "10m" || fail "no 10m preset"
atspi find "${in_app[@]}" --role "push button" --name "Cancel Untitled" --timeout 5 >/dev/null || fail "the 10m timer is not listed"

for mode in Light Dark; do
  section Settings "Ruvelo Zibo Settings"
  atspi_click "${in_app[@]}" --role "radio button" --name "$mode" || fail "no $mode appearance"
  wait_until 5 "prefs_is theme '\"${mode,,}\"'" || fail "$mode was not saved as the theme"
  sleep 0.5
  shoot "${mode,,}-settings" "${mode,,}"
  scroll_down
  shoot "${mode,,}-settings-lower" "${mode,,}"
  section Timer Timer
  shoot "${mode,,}-timer" "${mode,,}"
  section Reminders Reminders
  atspi find "${in_app[@]}" --role "push button" --name "Show less" --timeout 1 >/dev/null 2>&1 ||
    { atspi_click "${in_app[@]}" --role "push button" --name "Show more" || fail "no reminder card to expand"; }
  sleep 0.5
  shoot "${mode,,}-reminders" "${mode,,}"
  scroll_down
  shoot "${mode,,}-reminders-lower" "${mode,,}"
done
note "pictures: $(ls "$shots" | tr '\n' ' ')"
fail_if_ended
