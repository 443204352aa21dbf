#!/usr/bin/env bash
# Helpers shared by the benchmarks (sourced after tests/e2e/lib.sh, inside the private desktop;
# bench_entry also before, outside it).

# Each bench runs itself again inside the private desktop with --inside. There, `bench_entry ARGS
# USAGE "$@"` runs the script's `inside` and exits; outside it checks that the first argument is a
# program and that ARGS arguments came at least, and sets `program` to the program's full path.
bench_entry() {
  local least=$1 usage=$2
  shift 2
  if [[ ${E2E_IN_SESSION:-} == 1 && ${1:-} == --inside ]]; then
    shift
    inside "$@"
    exit $?
  fi
  if (( $# < least )) || [[ ! -x $1 || -d $1 ]]; then
    echo "usage: $usage" >&2
    exit 2
  fi
  program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
}

fresh_home() { # DIR: HOME and the XDG folders of one run
  export HOME=$1 E2E_CHECK_DIR=$1
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
         XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# The private desktop's X server and window manager (session.sh), whose work for a window the
# benches count beside the program's own.
desktop_pids() { echo ${E2E_XVFB_PID:-} ${E2E_WM_PID:-}; }

# Samples the clock ticks of PID and its descendants, and of the desktop's processes, over SECONDS:
# sets TICKS_BEFORE, TICKS_AFTER ("pid comm ticks" lines) and TICKS_SECONDS (the wall time between
# them).
sample_ticks() {
  local pid=$1 seconds=$2 t0
  TICKS_BEFORE=$(proc_ticks "$pid" $(descendants "$pid") $(desktop_pids))
  t0=$EPOCHREALTIME
  sleep "$seconds"
  TICKS_AFTER=$(proc_ticks "$pid" $(descendants "$pid") $(desktop_pids))
  TICKS_SECONDS=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
}

# Prints "total_percent<TAB>per-process breakdown" for PID and its descendants over SECONDS.
measure() {
  sample_ticks "$1" "$2"
  awk -v hz="$(getconf CLK_TCK)" -v dt="$TICKS_SECONDS" -v desk=" $(desktop_pids) " '
    FNR == NR { start[$1] = $3; next }
    index(desk, " " $1 " ") { next }
    { d = $3 - ($1 in start ? start[$1] : 0); by[$2] += d; total += d }
    END {
      line = ""
      for (c in by) line = line sprintf("%s%s %.1f", (line == "" ? "" : ", "), c, 100 * by[c] / hz / dt)
      printf "%.1f\t%s\n", 100 * total / hz / dt, line
    }' <(printf '%s\n' "$TICKS_BEFORE") <(printf '%s\n' "$TICKS_AFTER")
}

# Prints "total ui web desktop" (percent of one core) over SECONDS: "total" is PID and its
# descendants, "ui" PID itself, "web" its WebKitWebProcess, "desktop" the X server and the window
# manager.
measure_split() {
  sample_ticks "$1" "$2"
  awk -v hz="$(getconf CLK_TCK)" -v root="$1" -v dt="$TICKS_SECONDS" -v desk=" $(desktop_pids) " '
    FNR == NR { start[$1] = $3; next }
    { d = $3 - ($1 in start ? start[$1] : 0)
      if (index(desk, " " $1 " ")) { desktop += d; next }
      total += d
      if ($1 == root) ui += d; else if ($2 ~ /^WebKitWebProc/) web += d }
    END { f = 100 / hz / dt; printf "%.1f %.1f %.1f %.1f\n", total * f, ui * f, web * f, desktop * f }' \
    <(printf '%s\n' "$TICKS_BEFORE") <(printf '%s\n' "$TICKS_AFTER")
}
