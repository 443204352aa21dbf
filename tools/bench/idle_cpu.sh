#!/usr/bin/env bash
# Idle CPU of the program with the mascot shown, beside a bare WebKitGTK view running the same
# bob animation at the same size, in the private desktop of tests/e2e/session.sh.
#
#   tools/bench/idle_cpu.sh PROGRAM [SECONDS=60]
#
# Each side: launch with a fresh HOME, wait until its window is shown (the mascot: by its page
# or by the 5 s placement watchdog) and 3 s more, then sum utime + stime (/proc/PID/stat) of the
# process and every descendant (WebKitWebProcess, WebKitNetworkProcess, ...) over SECONDS.
# Figures are percent of one core. BARE_POLICY=never|always|on-demand sets the bare view's
# hardware-acceleration policy (default: WebKit's default). Not a test.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

inside() {
  local program=$1 seconds=$2 shown prog_line bare_line bare_pid policy=${BARE_POLICY:-default}
  . "$E2E_DIR/lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program

  fresh_home "$E2E_TMP/program"
  rz_start
  if xwin wait --timeout 30 --state viewable --pid "$RZ_PID" zibo >/dev/null 2>&1; then
    shown="mascot shown"
    grep -q -F -e "$WATCHDOG_LINE" "$RZ_LOG" && shown="mascot shown by the watchdog"
  else
    shown="mascot NOT shown within 30 s"
  fi
  sleep 3
  rz_alive || { echo "bench: the program ended before the measurement" >&2; tail -n 20 "$RZ_LOG" >&2; return 1; }
  prog_line=$(measure "$RZ_PID" "$seconds")
  rz_alive || shown="$shown; the program ENDED during the measurement"
  rz_stop

  fresh_home "$E2E_TMP/bare"
  local args=()
  [[ $policy != default ]] && args=(--policy "$policy")
  "$E2E_PY" "$HERE/bare_bob_view.py" "${args[@]}" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  bare_pid=$!
  _RZ_PIDS+=("$bare_pid")
  if ! wait_until 30 grep -q '^ready' "$HOME/stdout"; then
    echo "bench: the bare view did not load:" >&2
    sed 's/^/  | /' "$HOME/stderr" >&2
    rz_stop "$bare_pid"
    return 1
  fi
  xwin wait --timeout 10 --state viewable bare-bob >/dev/null 2>&1
  sleep 3
  bare_line=$(measure "$bare_pid" "$seconds")
  rz_stop "$bare_pid"

  printf 'idle CPU over %s s, %% of one core (process + its web processes)\n' "$seconds"
  printf '  %-36s %6s %%   %s\n' "$(basename "$program") ($shown)" "${prog_line%%$'\t'*}" "[${prog_line#*$'\t'}]"
  printf '  %-36s %6s %%   %s\n' "bare WebKit view, same bob ($policy)" "${bare_line%%$'\t'*}" "[${bare_line#*$'\t'}]"
}

if [[ ${E2E_IN_SESSION:-} == 1 && ${1:-} == --inside ]]; then
  shift
  inside "$@"
  exit $?
fi

if (( $# < 1 )) || [[ ! -x $1 || -d $1 ]]; then
  echo "usage: tools/bench/idle_cpu.sh PROGRAM [SECONDS=60]" >&2
  exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${2:-60}
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( seconds * 2 + 150 ))}
e2e_session bash "$HERE/idle_cpu.sh" --inside "$program" "$seconds"
