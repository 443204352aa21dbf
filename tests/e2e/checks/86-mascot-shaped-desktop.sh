#!/usr/bin/env bash
# requires: mascot-page
# The mascot shows no box on a desktop without a compositing manager: the pixels around its
# sprite show what lies beneath, and a click there reaches the window beneath. When a compositor
# starts while the program runs, the window turns truly transparent (no black pixels) and clear
# pixels still pass clicks on.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool
need_tool xsetroot x11-xserver-utils
need_tool xcompmgr xcompmgr

DESK=3366aa BENEATH=22aa44
xsetroot -solid "#$DESK"
xwin composited && fail "a compositing manager already runs on this desktop"
rz_start
shown=$(xwin wait --timeout 15 --state viewable --pid "$RZ_PID" zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$shown"
wait_until 20 prefs_is ziboX "$ZIBO_DEFAULT_X" || fail "the default place was not saved within 20 s"
pointer_away
sleep 1
read -r x0 y0 w h <<<"$(window_rect "$zibo")"
area=$(( w * h ))

shot() { # NAME -> the mascot's rectangle as NAME.ppm
  shot_rect "$x0" "$y0" "$w" "$h" "$1" || fail "could not take the screen shot $1"
}
corner_shows() { # COLOUR: a 4 x 4 patch in each corner of the mascot's window shows COLOUR
  local cx cy
  for cx in 1 $(( w - 5 )); do
    for cy in 1 $(( h - 5 )); do
      pixels_show "$1" 12 $(( x0 + cx )) $(( y0 + cy )) 4 4 || return 1
    done
  done
}
counts() { # FILE -> "desk beneath black"
  printf '%s %s %s' "$(colour_count "$1" "$DESK" 12)" "$(colour_count "$1" "$BENEATH" 12)" "$(colour_count "$1" 000000 24)"
}

# Without a compositor: the desktop around the sprite, no black square.
wait_until 5 corner_shows "$DESK" || { shot plain; fail "the corners of the mascot's window do not show the desktop ($(counts "$E2E_CHECK_DIR/plain.ppm") desk/beneath/black of $area)"; }
shot plain
read -r desk _ black <<<"$(counts "$E2E_CHECK_DIR/plain.ppm")"
note "without a compositor: $desk of $area pixels show the desktop, $black are black"
(( desk * 6 >= area )) || fail "only $desk of $area pixels around the sprite show the desktop"
(( black * 100 <= area )) || fail "$black of $area pixels of the mascot's window are black"

# A window beneath the mascot gets the clicks on its clear pixels, not on the sprite.
beneath_start $(( x0 - 30 )) $(( y0 - 30 )) $(( w + 60 )) $(( h + 60 )) "$BENEATH"
[[ $(window_rect "$zibo") == "$x0 $y0 $w $h" ]] || fail "the mascot moved to $(window_rect "$zibo")"
passes_clear_pixel_only() { # CLEAR_X CLEAR_Y: a click there reaches the window beneath, one on the sprite does not
  click_at "$1" "$2"
  wait_until 3 beneath_got "$1" "$2" || return 1
  click_at $(( x0 + w / 2 )) $(( y0 + h * 3 / 5 ))
  sleep 0.5
  ! beneath_got $(( x0 + w / 2 )) $(( y0 + h * 3 / 5 )) || return 2
}
passes_clear_pixel_only $(( x0 + 3 )) $(( y0 + 3 ))
case $? in
  1) fail "a click on a clear pixel of the mascot's window did not reach the window beneath" ;;
  2) fail "a click on the sprite went to the window beneath" ;;
esac
wait_until 5 corner_shows "$BENEATH" || { shot beneath; fail "the corners of the mascot's window do not show the window beneath"; }

# A compositor starts: true transparency, nothing black, clear pixels still pass clicks on.
compositor_start
wait_until 5 corner_shows "$BENEATH" || { shot composited; fail "with a compositor the corners do not show the window beneath"; }
shot composited
read -r _ beneath black <<<"$(counts "$E2E_CHECK_DIR/composited.ppm")"
note "with xcompmgr: $beneath of $area pixels show the window beneath, $black are black"
(( beneath * 6 >= area )) || fail "with a compositor only $beneath of $area pixels show the window beneath"
(( black == 0 )) || fail "with a compositor $black pixels of the mascot's window are black"
passes_clear_pixel_only $(( x0 + w - 4 )) $(( y0 + 3 ))
case $? in
  1) fail "with a compositor a click on a clear pixel did not reach the window beneath" ;;
  2) fail "with a compositor a click on the sprite went to the window beneath" ;;
esac
rz_alive || fail "the program ended"
