#!/usr/bin/env bash
# Idle CPU of the program with the mascot shown, side by side with a bare WebKitGTK view running
# the same bob at the same size, in the private desktop of tests/e2e/session.sh.
#
#   tools/bench/idle_cpu.sh PROGRAM [SECONDS=30] [ROUNDS=3] [VARIANT...]
#
# A VARIANT "LABEL:VAR=VALUE ..." runs the program once more per round with those environment
# settings, for example 'painted:WEBKIT_DISABLE_COMPOSITING_MODE=1' (software painting instead of
# compositing) or 'lp-threads:LP_NUM_THREADS=8' (llvmpipe with a thread per core).
#
# Each round measures every side in turn, in an order that rotates between rounds so that the
# machine's other load falls on all sides alike: launch with a fresh HOME, wait until its window
# is shown (the mascot: by its page or by the 5 s placement watchdog) and 3 s more, then sum
# utime + stime (/proc/PID/stat) of the process and every descendant over SECONDS. Figures are
# percent of one core, the median over the rounds with the range in brackets; "UI" is the process
# itself, "web" its WebKitWebProcess, "x bare" the median of each round's ratio to the bare view.
# The bare view renders as the program does (composited, with the program's llvmpipe settings);
# BARE_POLICY=never|always|on-demand|default sets its hardware-acceleration policy instead
# (default: WebKit's own, with none of the program's settings). Not a test.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

# Runs one side and prints "total ui web", or "- - -" with the reason on stderr.
run_program() { # LABEL VAR=VALUE...
  local label=$1 pid line
  shift
  fresh_home "$E2E_TMP/$label-$RANDOM"
  env "$@" "$E2E_PROGRAM" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if ! xwin wait --timeout 30 --state viewable --pid "$pid" zibo >/dev/null 2>&1; then
    echo "bench: $label: the mascot was not shown within 30 s" >&2
    tail -n 20 "$HOME/stderr" >&2
    rz_stop "$pid"
    echo "- - -"
    return
  fi
  grep -q -F -e "$WATCHDOG_LINE" "$HOME/stderr" && echo "bench: $label: the mascot was shown by the watchdog" >&2
  sleep 3
  line=$(measure_split "$pid" "$SECONDS_EACH")
  rz_alive "$pid" || { echo "bench: $label: the program ended during the measurement" >&2; line="- - -"; }
  rz_stop "$pid"
  echo "$line"
}

run_bare() {
  local pid line args=()
  fresh_home "$E2E_TMP/bare-$RANDOM"
  [[ -n ${BARE_POLICY:-} ]] && args=(--policy "$BARE_POLICY" --webkit-defaults)
  "$E2E_PY" "$HERE/bare_bob_view.py" "${args[@]}" >"$HOME/stdout" 2>"$HOME/stderr" </dev/null &
  pid=$!
  _RZ_PIDS+=("$pid")
  if ! wait_until 30 grep -q '^ready' "$HOME/stdout"; then
    echo "bench: the bare view did not load:" >&2
    sed 's/^/  | /' "$HOME/stderr" >&2
    rz_stop "$pid"
    echo "- - -"
    return
  fi
  xwin wait --timeout 10 --state viewable bare-bob >/dev/null 2>&1
  sleep 3
  line=$(measure_split "$pid" "$SECONDS_EACH")
  rz_stop "$pid"
  echo "$line"
}

inside() {
  local program=$1 rounds=$3 results=$E2E_TMP/results sides=() n r k i label spec
  SECONDS_EACH=$2
  shift 3
  . "$E2E_DIR/lib.sh"
  . "$HERE/bench_lib.sh"
  E2E_PROGRAM=$program
  sides=("$(basename "$program"):" "$@" "bare WebKit view")
  n=${#sides[@]}
  : >"$results"
  for (( r = 0; r < rounds; r++ )); do
    for (( k = 0; k < n; k++ )); do
      i=$(( (k + r) % n ))
      spec=${sides[i]}
      if (( i == n - 1 )); then
        printf '%s\t%s\t%s\n' "$r" "$i" "$(run_bare)" >>"$results"
      else
        label=${spec%%:*}
        # shellcheck disable=SC2086 # the settings are words
        printf '%s\t%s\t%s\n' "$r" "$i" "$(run_program "$label" ${spec#*:})" >>"$results"
      fi
    done
  done

  printf 'idle CPU, %s s x %s rounds, %% of one core (process + its web processes): median [range]\n' \
    "$SECONDS_EACH" "$rounds"
  local names=""
  for (( i = 0; i < n; i++ )); do
    spec=${sides[i]}
    if (( i == n - 1 )); then label="$spec (${BARE_POLICY:-as the program})"
    elif (( i == 0 )); then label=${spec%%:*}
    else label="${spec%%:*} (${spec#*:})"; fi
    names+="$label"$'\n'
  done
  NAMES=$names awk -F'\t' -v n="$n" '
    function middle(list,   m, a, i, j, t) {
      m = split(list, a, " ")
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    function median(list) { return list == "" ? "-" : sprintf("%.1f", middle(list)) }
    function range(list,   m, a, i, lo, hi) {
      m = split(list, a, " ")
      if (m == 0) return ""
      lo = hi = a[1]
      for (i = 2; i <= m; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
      return sprintf("[%.1f-%.1f]", lo, hi)
    }
    {
      split($3, f, " ")
      if (f[1] == "-") next
      total[$2] = total[$2] " " f[1]; ui[$2] = ui[$2] " " f[2]; web[$2] = web[$2] " " f[3]
      value[$1, $2] = f[1]
    }
    END {
      split(ENVIRON["NAMES"], label, "\n")
      printf "  %-44s %-18s %-18s %-18s %s\n", "", "total", "UI", "web", "x bare"
      for (i = 0; i < n; i++) {
        ratios = ""
        for (key in value) {
          split(key, rk, SUBSEP)
          if (rk[2] == i && ((rk[1], n - 1) in value) && value[rk[1], n - 1] > 0)
            ratios = ratios " " value[key] / value[rk[1], n - 1]
        }
        printf "  %-44s %5s %-12s %5s %-12s %5s %-12s %s\n", label[i + 1],
          median(total[i]), range(total[i]), median(ui[i]), range(ui[i]), median(web[i]), range(web[i]),
          ratios == "" ? "-" : sprintf("%.2f", middle(ratios))
      }
    }' "$results"
}

if [[ ${E2E_IN_SESSION:-} == 1 && ${1:-} == --inside ]]; then
  shift
  inside "$@"
  exit $?
fi

if (( $# < 1 )) || [[ ! -x $1 || -d $1 ]]; then
  echo "usage: tools/bench/idle_cpu.sh PROGRAM [SECONDS=30] [ROUNDS=3] [LABEL:VAR=VALUE...]" >&2
  exit 2
fi
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${2:-30}
rounds=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
for spec in "$@"; do
  [[ $spec == *:* && ${spec%%:*} =~ ^[A-Za-z0-9._-]+$ ]] ||
    { echo "idle_cpu.sh: a variant is LABEL:VAR=VALUE..., not '$spec'" >&2; exit 2; }
done
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-$(( (seconds + 15) * rounds * ($# + 2) + 120 ))}
e2e_session bash "$HERE/idle_cpu.sh" --inside "$program" "$seconds" "$rounds" "$@"
