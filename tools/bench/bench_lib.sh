#!/usr/bin/env bash
# Helpers shared by the benchmarks (sourced after tests/e2e/lib.sh, inside the private desktop).

fresh_home() { # DIR: HOME and the XDG folders of one run
  export HOME=$1 E2E_CHECK_DIR=$1
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
         XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Prints "total_percent<TAB>per-process breakdown" for PID and its descendants over SECONDS.
measure() {
  local pid=$1 seconds=$2 hz t0 t1 before after
  hz=$(getconf CLK_TCK)
  before=$(proc_ticks "$pid" $(descendants "$pid"))
  t0=$EPOCHREALTIME
  sleep "$seconds"
  after=$(proc_ticks "$pid" $(descendants "$pid"))
  t1=$EPOCHREALTIME
  awk -v hz="$hz" -v dt="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
    FNR == NR { start[$1] = $3; next }
    { d = $3 - ($1 in start ? start[$1] : 0); by[$2] += d; total += d }
    END {
      line = ""
      for (c in by) line = line sprintf("%s%s %.1f", (line == "" ? "" : ", "), c, 100 * by[c] / hz / dt)
      printf "%.1f\t%s\n", 100 * total / hz / dt, line
    }' <(printf '%s\n' "$before") <(printf '%s\n' "$after")
}
