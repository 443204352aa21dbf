#!/usr/bin/env bash
# A private desktop for the end-to-end checks and the benchmarks.
#
# Sourced, it defines `e2e_session COMMAND [ARGS...]`, which runs COMMAND inside:
#   Xvfb on a free display (1440x900x24), a session bus of its own (dbus-run-session, started
#   after DISPLAY is set so that D-Bus activated services reach the display), openbox, dunst
#   as the notification daemon, the accessibility bus (at-spi-bus-launcher), and a temporary
#   HOME with XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR under it.
# Everything lives in one new session (setsid) that is ended as a group afterwards, also when
# COMMAND fails, hangs past E2E_SESSION_LIMIT seconds (default 900) or the caller is interrupted.
# COMMAND sees E2E_TMP (scratch folder), E2E_SID (the session id) and E2E_IN_SESSION=1.
#
# Executed with E2E_STAGE=display or E2E_STAGE=bus it is one of the two inner stages.

E2E_DIR=${E2E_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)}
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-900}

_e2e_wait_for() { # TIMEOUT_S COMMAND... : polls every 50 ms
  local deadline=$(( $(date +%s%N) + ${1%.*} * 1000000000 ))
  shift
  until "$@" >/dev/null 2>&1; do
    (( $(date +%s%N) > deadline )) && return 1
    sleep 0.05
  done
}

_e2e_stop_pid() { # PID [GRACE_S]: TERM, then KILL after the grace period
  local pid=$1 grace=${2:-3} i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for (( i = 0; i < grace * 20; i++ )); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

_e2e_stage_display() {
  local sid=$$ rc xvfb_pid display=""
  echo "$sid" > "$E2E_TMP/sid"
  # Last line of defence if the caller was killed outright: end this whole session later.
  ( sleep $(( E2E_SESSION_LIMIT + 15 )); kill -KILL -- "-$sid" ) >/dev/null 2>&1 &

  unset WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS SESSION_MANAGER \
        XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID
  export XDG_SESSION_TYPE=x11 GDK_BACKEND=x11 NO_AT_BRIDGE=1

  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset \
    3>"$E2E_TMP/display" >"$E2E_TMP/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  if _e2e_wait_for 15 grep -q '[0-9]' "$E2E_TMP/display"; then
    display=:$(tr -dc '0-9' < "$E2E_TMP/display")
  fi
  if [[ -z $display ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "e2e: Xvfb did not start:" >&2
    sed 's/^/  /' "$E2E_TMP/xvfb.log" >&2
    _e2e_stop_pid "$xvfb_pid"
    return 70
  fi
  # E2E_XVFB_PID: the benches count the X server's CPU with the program's.
  export DISPLAY=$display E2E_SID=$sid E2E_XVFB_PID=$xvfb_pid

  # The bus daemon and the services it activates write to a log; the command keeps this
  # stdout and stderr (passed down as fds 5 and 4).
  E2E_STAGE=bus dbus-run-session -- bash "$E2E_DIR/session.sh" "$@" \
    4>&2 5>&1 >"$E2E_TMP/dbus.log" 2>&1
  rc=$?
  _e2e_stop_pid "$xvfb_pid"
  # Whatever is left of the session (orphans of the bus, of a check) ends with it.
  trap '' TERM
  kill -TERM -- "-$sid" 2>/dev/null
  return "$rc"
}

_e2e_stage_bus() {
  local rc wm_pid dunst_pid
  if { true >&4 && true >&5; } 2>/dev/null; then
    exec 1>&5 2>&4 4>&- 5>&-
  fi
  export HOME=$E2E_TMP/home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
         XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"

  # Undecorated windows get no border, so their frame is their content.
  local rc_xml=$E2E_TMP/openbox-rc.xml
  if [[ -f /etc/xdg/openbox/rc.xml ]]; then
    sed 's|<keepBorder>yes</keepBorder>|<keepBorder>no</keepBorder>|' /etc/xdg/openbox/rc.xml > "$rc_xml"
  fi
  openbox --sm-disable ${rc_xml:+--config-file "$rc_xml"} >"$E2E_TMP/openbox.log" 2>&1 </dev/null &
  wm_pid=$!
  export E2E_WM_PID=$wm_pid
  if ! _e2e_wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    echo "e2e: openbox did not start:" >&2
    sed 's/^/  /' "$E2E_TMP/openbox.log" >&2
    _e2e_stop_pid "$wm_pid"
    return 70
  fi

  dunst >"$E2E_TMP/dunst.log" 2>&1 </dev/null &
  dunst_pid=$!
  if ! _e2e_wait_for 10 sh -c 'gdbus call --session --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
        org.freedesktop.Notifications | grep -q true'; then
    echo "e2e: dunst did not take org.freedesktop.Notifications:" >&2
    sed 's/^/  /' "$E2E_TMP/dunst.log" >&2
    _e2e_stop_pid "$dunst_pid"
    _e2e_stop_pid "$wm_pid"
    return 70
  fi

  # The accessibility bus, for checks that read the pages' trees (atspi.py); the registry
  # daemon is started on it by the launcher. Programs use it only with the bridge on (NO_AT_BRIDGE
  # stays set for everything else, so the benchmarks measure what they did before).
  local a11y_pid=""
  if [[ -x /usr/libexec/at-spi-bus-launcher ]]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 </dev/null &
    a11y_pid=$!
    _e2e_wait_for 10 sh -c 'gdbus call --session --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
        org.a11y.Bus | grep -q true' ||
      echo "e2e: the accessibility bus did not start (see at-spi.log)" >&2
  fi

  export E2E_IN_SESSION=1
  "$@" </dev/null
  rc=$?
  [[ -n $a11y_pid ]] && _e2e_stop_pid "$a11y_pid"
  _e2e_stop_pid "$dunst_pid"
  _e2e_stop_pid "$wm_pid"
  return "$rc"
}

# Runs COMMAND in the private desktop; returns its exit status (124 when the limit was hit).
e2e_session() {
  local own_tmp=0 rc
  if [[ -z ${E2E_TMP:-} ]]; then
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/rz-e2e.XXXXXX") || return 70
    own_tmp=1
  fi
  export E2E_TMP E2E_DIR E2E_SESSION_LIMIT
  _E2E_OWN_TMP=$own_tmp
  _E2E_SESSION_PID=""
  _E2E_GUARD_PID=""
  trap 'echo "e2e: interrupted" >&2; _e2e_session_end interrupted; exit 130' INT
  trap 'echo "e2e: interrupted" >&2; _e2e_session_end interrupted; exit 143' TERM HUP
  trap '_e2e_session_end' EXIT

  E2E_STAGE=display setsid -w bash "$E2E_DIR/session.sh" "$@" &
  _E2E_SESSION_PID=$!
  ( sleep "$E2E_SESSION_LIMIT"; touch "$E2E_TMP/timed-out"
    [[ -s $E2E_TMP/sid ]] && kill -TERM -- "-$(cat "$E2E_TMP/sid")" ) >/dev/null 2>&1 &
  _E2E_GUARD_PID=$!
  wait "$_E2E_SESSION_PID"
  rc=$?
  _E2E_SESSION_PID=""
  if [[ -e $E2E_TMP/timed-out ]]; then
    echo "e2e: the session ran longer than ${E2E_SESSION_LIMIT}s and was ended" >&2
    rc=124
  fi
  _e2e_session_end
  trap - INT TERM HUP EXIT
  return "$rc"
}

_e2e_session_end() {
  local sid i
  if [[ -n ${_E2E_GUARD_PID:-} ]]; then
    kill "$_E2E_GUARD_PID" 2>/dev/null
    wait "$_E2E_GUARD_PID" 2>/dev/null
    _E2E_GUARD_PID=""
  fi
  if [[ -n ${E2E_TMP:-} && -s $E2E_TMP/sid ]]; then
    sid=$(cat "$E2E_TMP/sid")
    if kill -0 -- "-$sid" 2>/dev/null; then
      kill -TERM -- "-$sid" 2>/dev/null
      for (( i = 0; i < 60; i++ )); do
        kill -0 -- "-$sid" 2>/dev/null || break
        sleep 0.05
      done
      kill -KILL -- "-$sid" 2>/dev/null
    fi
  fi
  if [[ -n ${_E2E_SESSION_PID:-} ]]; then
    wait "$_E2E_SESSION_PID" 2>/dev/null
    _E2E_SESSION_PID=""
  fi
  # The scratch folder goes when it is ours, and on an interruption also when it is the caller's.
  if [[ ( ${_E2E_OWN_TMP:-0} == 1 || ${1:-} == interrupted ) && -n ${E2E_TMP:-} && -d $E2E_TMP ]]; then
    if [[ ${E2E_KEEP:-0} == 1 ]]; then
      echo "e2e: kept $E2E_TMP" >&2
    else
      rm -rf "$E2E_TMP"
    fi
    _E2E_OWN_TMP=0
  fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -u
  case ${E2E_STAGE:-} in
    display) unset E2E_STAGE; _e2e_stage_display "$@"; exit $? ;;
    bus) unset E2E_STAGE; _e2e_stage_bus "$@"; exit $? ;;
    *) e2e_session "$@"; exit $? ;;
  esac
fi
