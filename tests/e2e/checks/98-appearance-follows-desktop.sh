#!/usr/bin/env bash
# requires: mascot-page main-window
# With the appearance left at "system", the main window follows the desktop's dark preference as
# WebKitGTK reads it: the GTK theme name from XSETTINGS (Net/ThemeName; a name ending in "-dark"
# means dark). The setting is changed while the program runs, as a settings daemon would, and the
# page turns dark and light again without a restart.
. "$(dirname "$0")/../lib.sh"
need_tool xsettingsd xsettingsd

conf=$E2E_CHECK_DIR/xsettingsd.conf
theme() { # NAME: the desktop's GTK theme from now on
  printf 'Net/ThemeName "%s"\n' "$1" > "$conf"
  [[ -n ${xsettings:-} ]] && kill -HUP "$xsettings"
  return 0
}
theme Adwaita
xsettingsd -c "$conf" > "$E2E_CHECK_DIR/xsettingsd.log" 2>&1 &
xsettings=$!
trap 'kill "$xsettings" 2>/dev/null; _rz_stop_all' EXIT
wait_until 5 grep -q "Took ownership" "$E2E_CHECK_DIR/xsettingsd.log" || fail "xsettingsd did not take the XSETTINGS selection"

rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
rz_launch_again
app=$(window_id app)
wait_windows 10 viewable app >/dev/null || fail "the second launch did not open the main window"
[[ -z $(prefs_get theme) || $(prefs_get theme) == '"system"' ]] || fail "the saved theme is not system: $(prefs_get theme)"

brightness() { # mean brightness (0-255) of the main window's content, right of the sidebar
  local x y w h
  read -r x y w h <<<"$(window_rect "$app")"
  xwin shot $((x + 220)) $((y + 10)) $((w - 240)) $((h - 20)) "$E2E_CHECK_DIR/app.ppm" || { echo -1; return; }
  "$E2E_PY" -c 'import sys; from PIL import Image, ImageStat; print(int(ImageStat.Stat(Image.open(sys.argv[1]).convert("L")).mean[0]))' \
    "$E2E_CHECK_DIR/app.ppm"
}
looks() { # light|dark
  local b; b=$(brightness)
  if [[ $1 == light ]]; then (( b >= 150 )); else (( b >= 0 && b <= 90 )); fi
}
wait_until 10 'looks light' || fail "with the theme Adwaita the main window is not light (brightness $(brightness))"
note "Adwaita: brightness $(brightness)"

theme Adwaita-dark
wait_until 10 'looks dark' || fail "with the theme Adwaita-dark the main window did not turn dark (brightness $(brightness))"
note "Adwaita-dark: brightness $(brightness)"

theme Adwaita
wait_until 10 'looks light' || fail "back on Adwaita the main window did not turn light (brightness $(brightness))"
fail_if_ended
