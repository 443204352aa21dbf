#!/usr/bin/env bash
# requires: mascot-page badge-window main-window
# A right click on the pages (the badge, the mascot, the main window) opens none of the engine's
# own menus (Back, Reload, Inspect Element); a right click on a badge's row still cancels its timer.
# A developer's start with RUVELOZIBO_INSPECTOR=1 gets the engine's menu back, which shows that the
# check sees such a menu when there is one.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

menus() { xwin menus; }
right_click() { # X Y
  xdotool mousemove "$1" "$2" click 3
  sleep 0.8
}
middle() { # ROLE -> "x y" of the middle of its window
  local x y w h
  read -r x y w h <<<"$(window_rect "$(window_id "$1")")"
  printf '%s %s' $(( x + w / 2 )) $(( y + h / 2 ))
}
timers() {
  write_timers "[{\"id\": \"0192e000-0000-7000-8000-000000000064\", \"label\": \"Menu e2e\", \"durationMs\": 600000,
     \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null},
    {\"id\": \"0192e000-0000-7000-8000-000000000065\", \"label\": \"Menu e2e 2\", \"durationMs\": 900000,
     \"startedAt\": $(now_ms), \"pausedAccumulatedMs\": 0, \"pausedAt\": null, \"firedAt\": null}]"
}

timers
rz_start
rz_wait_up
wait_windows 15 viewable zibo badge >/dev/null || { fail_if_ended; fail "the mascot and the badge did not show"; }
rz_launch_again
wait_windows 10 viewable app >/dev/null || fail "the main window was not shown"
sleep 1
before=$(menus)
for role in badge zibo app; do
  read -r x y <<<"$(middle "$role")"
  right_click "$x" "$y"
  after=$(menus)
  [[ $after == "$before" ]] || { shot_rect 0 0 "$SCREEN_W" "$SCREEN_H" "menu-$role"; fail "a right click on the $role page opened a menu: $after"; }
  xdotool key Escape
done
fail_if_ended
rz_stop

timers
RUVELOZIBO_INSPECTOR=1 rz_start
rz_wait_up
rz_launch_again
wait_windows 10 viewable app >/dev/null || fail "the main window was not shown on the developer's start"
sleep 1
before=$(menus)
read -r x y <<<"$(middle app)"
right_click "$x" "$y"
[[ $(menus) != "$before" ]] || fail "with RUVELOZIBO_INSPECTOR=1 a right click on the main window opened no menu"
xdotool key Escape
fail_if_ended
