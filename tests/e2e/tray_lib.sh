#!/usr/bin/env bash
# Helpers for the checks that look at the status item in a real system tray (sourced after lib.sh).

xtray() { "$E2E_PY" "$E2E_DIR/xtray.py" "$@"; }

bus_owned() { xtray owner "$1"; } # NAME: someone owns NAME on the session bus

# The body colour of each status-item picture (src/tray/pictures).
declare -A TRAY_COLOUR=([yellow]=F9D64A [pink]=F94AA0 [mint]=4AF99E)
# A tray shows the 36 px picture at about 22 to 24 px: well over this many body pixels.
TRAY_MIN_PIXELS=60

save_colour() { # NAME: the mascot colour the next start reads (the page hands it to the core)
  mkdir -p "$(rz_data_dir)"
  printf '{"prefs":{"ziboColor":"%s"}}' "$1" > "$(prefs_file)"
}

shows_colour() { # "X Y W H" NAME FILE: the rectangle shows NAME's body colour and no other's
  local x y w h other n
  read -r x y w h <<<"$1"
  xwin shot "$x" "$y" "$w" "$h" "$3" || return 1
  n=$(xtray count "$3" "${TRAY_COLOUR[$2]}")
  (( n >= TRAY_MIN_PIXELS )) || return 1
  for other in "${!TRAY_COLOUR[@]}"; do
    [[ $other == "$2" ]] && continue
    (( $(xtray count "$3" "${TRAY_COLOUR[$other]}") <= 3 )) || return 1
  done
}

wait_shows_colour() { # "X Y W H" NAME FILE: waits up to 15 s, fails the check with the counts
  wait_until 15 shows_colour "$@" && return 0
  local c counts=""
  for c in "${!TRAY_COLOUR[@]}"; do counts+=" $c=$(xtray count "$3" "${TRAY_COLOUR[$c]}")"; done
  fail "the tray at '$1' does not show the $2 mascot (body pixels:$counts; shot $3)"
}
