#!/usr/bin/env bash
# Runs a program on a private X display (Xvfb 1440x900x24, or RZ_XVFB_SCREEN) with openbox as
# window manager and its own session bus; everything started here is ended on the way out,
# whatever the program did.
#   tests/gtk/run-under-xvfb.sh PROGRAM [ARGS...]
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGS...]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/rz-xvfb.XXXXXX")
xvfb_pid=""
wm_pid=""
run_pid=""

cleanup() {
  local pid
  for pid in $run_pid $wm_pid $xvfb_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number to the descriptor we give it.
Xvfb -displayfd 3 -screen 0 "${RZ_XVFB_SCREEN:-1440x900x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager is up once it announces itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.1
done

# Keep the tests away from the user's own data, configuration and caches.
export HOME="$work/home"
export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# DISPLAY is set before the bus starts, so services it activates (notifications) find the display.
# Run in the background and wait: a signal to this script then ends the run at once (bash would
# otherwise hold its traps until a foreground command returned).
dbus-run-session -- "$@" &
run_pid=$!
wait "$run_pid"
status=$?
run_pid=""
exit $status
