#!/usr/bin/env bash
# The delay from `atMs` to the arrival of "wake:timers" in the mascot page, over WAKES wake-ups
# (20 by default), then the threads while the page arms BURST wake-ups at once (10,000 by
# default), in the private desktop of tests/e2e/session.sh. Not a test.
#
#   tools/bench/wake_delay.sh [BUILD_DIR=build] [WAKES=20] [BURST=10000]
#
# Builds build/rz_bench_wake_delay when needed (it is not part of the default build).
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-$ROOT/build}
WAKES=${2:-20}
BURST=${3:-10000}
E2E_DIR=$ROOT/tests/e2e
export E2E_DIR

cmake --build "$BUILD" --target rz_bench_wake_delay -j4 >/dev/null || { echo "build failed" >&2; exit 1; }

bench() {
  export HOME=$E2E_TMP/bench-home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
         XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  "$BUILD/rz_bench_wake_delay" "$WAKES" "$BURST" 2>"$E2E_TMP/bench.stderr"
  local rc=$?
  (( rc == 0 )) || grep -v -E 'libEGL|MESA|glx|dri' "$E2E_TMP/bench.stderr" >&2
  return $rc
}

. "$E2E_DIR/session.sh"
export -f bench
export BUILD WAKES BURST
e2e_session bash -c bench
