#!/usr/bin/env bash
# A desktop with two monitors for the checks that need them (sourced after lib.sh): Xorg with the
# dummy video driver (package xserver-xorg-video-dummy) on a display of its own, two 1440x900
# heads side by side (xrandr), openbox; and panels made with dock.py. Xvfb has a single output,
# and GTK ignores RandR monitors without one, so `xrandr --setmonitor` there gives GTK one monitor.

HEAD_W=1440 HEAD_H=900
_HEADS_PIDS=()

_heads_stop() {
  local p
  for (( p = ${#_HEADS_PIDS[@]} - 1; p >= 0; p-- )); do rz_stop "${_HEADS_PIDS[p]}"; done
}
trap '_rz_stop_all; _heads_stop' EXIT

heads_start() { # two heads and openbox on a new display; exports DISPLAY
  need_tool Xorg xserver-xorg-core
  need_tool xrandr x11-xserver-utils
  [[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]] || fail "missing Xorg's dummy driver (package: xserver-xorg-video-dummy)"
  local conf=$E2E_CHECK_DIR/xorg-dummy.conf display=""
  cat > "$conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual $((2 * HEAD_W)) $HEAD_H
  EndSubSection
EndSection
CONF
  Xorg -displayfd 3 -config "$conf" -noreset -nolisten tcp -novtswitch -sharevts \
    -logfile "$E2E_CHECK_DIR/xorg.log" 3>"$E2E_CHECK_DIR/xorg-display" >"$E2E_CHECK_DIR/xorg.out" 2>&1 </dev/null &
  _HEADS_PIDS+=("$!")
  wait_until 15 'grep -q "[0-9]" "$E2E_CHECK_DIR/xorg-display"' ||
    fail "Xorg did not start: $(tail -n 5 "$E2E_CHECK_DIR/xorg.out")"
  display=:$(tr -dc '0-9' < "$E2E_CHECK_DIR/xorg-display")
  export DISPLAY=$display
  # The dummy outputs know no 1440x900 mode: add one to both and turn both on.
  xrandr --newmode e2e-head 106.50 $HEAD_W 1528 1672 1904 $HEAD_H 903 909 934 -hsync +vsync &&
    xrandr --addmode DUMMY0 e2e-head && xrandr --addmode DUMMY1 e2e-head &&
    xrandr --output DUMMY0 --mode e2e-head --pos 0x0 --primary --output DUMMY1 --mode e2e-head --pos "${HEAD_W}x0" ||
    fail "could not turn on two heads: $(xrandr 2>&1 | head -n 3)"
  [[ $(xrandr --listmonitors | head -n 1) == "Monitors: 2" ]] || fail "not two monitors: $(xrandr --listmonitors)"
  local rc=()
  [[ -f ${E2E_TMP:-}/openbox-rc.xml ]] && rc=(--config-file "$E2E_TMP/openbox-rc.xml")
  openbox --sm-disable "${rc[@]}" >"$E2E_CHECK_DIR/openbox.log" 2>&1 </dev/null &
  _HEADS_PIDS+=("$!")
  wait_until 10 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}

dock_start() { # EDGE X WIDTH HEIGHT: a panel, shown once this returns; sets DOCK_PID
  DOCK_OUT=$E2E_CHECK_DIR/dock-$RANDOM.out
  "$E2E_PY" "$E2E_DIR/dock.py" --edge "$1" --x "$2" --width "$3" --height "$4" >"$DOCK_OUT" 2>&1 &
  DOCK_PID=$!
  _HEADS_PIDS+=("$DOCK_PID")
  wait_until 10 'grep -q ready "$DOCK_OUT"' || fail "the panel was not shown: $(cat "$DOCK_OUT")"
}

dock_stop() { rz_stop "$1"; } # PID

seed_place() { # X Y: the mascot's saved place, in points
  mkdir -p "$(rz_data_dir)"
  printf '{"prefs":{"ziboX":%s,"ziboY":%s}}' "$1" "$2" > "$(prefs_file)"
}

strip_rect() { window_rect "$(window_id roam)"; } # -> "x y w h" of the strip on screen
