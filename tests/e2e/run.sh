#!/usr/bin/env bash
# End-to-end checks of the real program in a private desktop (see session.sh).
#
#   tests/e2e/run.sh PROGRAM [CHECK...]
#
# Runs every tests/e2e/checks/*.sh (or the named ones) one after the other, each with a fresh
# HOME and a time limit (E2E_CHECK_TIMEOUT, default 60 s; a line "# timeout: SECONDS" in a check
# that must wait for the wall clock raises its own). A check whose file has a line
# "# requires: FEATURE..." runs only when each feature is listed in E2E_FEATURES (comma or space
# separated, "all" for every one) or in tests/e2e/features; otherwise it is skipped.
# Prints one line per check, the details of failures, and last "N passed, M failed"
# (", K skipped" when some were). Exits non-zero when a check failed or the desktop did not start.
# E2E_KEEP=1 keeps the scratch folder (logs of every run) and prints its path.
set -u

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export E2E_DIR

run_suite() {
  . "$E2E_DIR/lib.sh"
  trap - EXIT
  local passed=0 failed=0 skipped=0 check name dir req missing f rc tpid limit
  local checks=()
  if (( $# )); then
    for name in "$@"; do
      f=$E2E_DIR/checks/${name%.sh}.sh
      [[ -f $f ]] || { echo "e2e: no check $name" >&2; failed=$((failed + 1)); continue; }
      checks+=("$f")
    done
  else
    checks=("$E2E_DIR"/checks/*.sh)
  fi

  for check in "${checks[@]}"; do
    [[ -f $check ]] || continue
    name=$(basename "$check" .sh)
    missing=()
    for req in $(sed -n 's/^# requires:\(.*\)$/\1/p' "$check"); do
      has_feature "$req" || missing+=("$req")
    done
    if (( ${#missing[@]} )); then
      printf 'skip %s (requires %s)\n' "$name" "${missing[*]}"
      skipped=$((skipped + 1))
      continue
    fi

    limit=$(sed -n 's/^# timeout: *\([0-9][0-9]*\)$/\1/p' "$check" | head -n 1)
    (( ${limit:-0} > ${E2E_CHECK_TIMEOUT:-60} )) || limit=${E2E_CHECK_TIMEOUT:-60}
    dir=$E2E_TMP/checks/$name
    mkdir -p "$dir/home"
    (
      export HOME=$dir/home E2E_CHECK_DIR=$dir
      export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
             XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/runtime
      mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
      chmod 700 "$XDG_RUNTIME_DIR"
      cd "$dir" || exit 1
      # timeout puts the check into a process group of its own and ends the group on expiry.
      timeout -k 5 "$limit" bash "$check" >"$dir/output" 2>&1 </dev/null &
      tpid=$!
      wait "$tpid"
      rc=$?
      kill -KILL -- "-$tpid" 2>/dev/null
      exit "$rc"
    )
    rc=$?
    if (( rc == 0 )); then
      printf 'ok   %s\n' "$name"
      passed=$((passed + 1))
    else
      if (( rc == 124 || rc == 137 )); then
        printf 'FAIL %s (timed out after %ss)\n' "$name" "$limit"
      else
        printf 'FAIL %s\n' "$name"
      fi
      sed 's/^/  /' "$dir/output"
      for f in "$dir"/run-*.stderr; do
        [[ -s $f ]] || continue
        printf '  --- %s (last 25 lines)\n' "$(basename "$f")"
        tail -n 25 "$f" | sed 's/^/  | /'
      done
      failed=$((failed + 1))
    fi
    printf '%d %d\n' "$passed" "$failed" > "$E2E_TMP/progress"
  done

  if (( skipped )); then
    printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped" > "$E2E_TMP/summary"
  else
    printf '%d passed, %d failed\n' "$passed" "$failed" > "$E2E_TMP/summary"
  fi
  (( failed == 0 ))
}

if [[ ${E2E_IN_SESSION:-} == 1 && ${1:-} == --suite ]]; then
  shift
  run_suite "$@"
  exit $?
fi

if (( $# < 1 )); then
  echo "usage: tests/e2e/run.sh PROGRAM [CHECK...]" >&2
  exit 2
fi
program=$1
shift
if [[ ! -x $program || -d $program ]]; then
  echo "e2e: not an executable program: $program" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
E2E_PROGRAM=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
export E2E_PROGRAM

for tool in Xvfb openbox dunst dbus-run-session xprop wmctrl gdbus setsid timeout pgrep; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: missing tool $tool (packages: xvfb openbox dunst dbus x11-utils wmctrl libglib2.0-bin)" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
done

# The whole suite on a 2-core machine takes well over the desktop's default limit.
E2E_SESSION_LIMIT=${E2E_SESSION_LIMIT:-2700}
. "$E2E_DIR/session.sh"
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/rz-e2e.XXXXXX") || exit 1
export E2E_TMP
e2e_session bash "$E2E_DIR/run.sh" --suite "$@"
rc=$?
summary=$(cat "$E2E_TMP/summary" 2>/dev/null)
if [[ -z $summary ]]; then
  echo "e2e: the suite did not finish (status $rc)" >&2
  read -r p f < "$E2E_TMP/progress" 2>/dev/null || { p=0 f=0; }
  summary="$p passed, $((f + 1)) failed"
  (( rc == 0 )) && rc=1
fi
if [[ ${E2E_KEEP:-0} == 1 ]]; then
  echo "e2e: kept $E2E_TMP" >&2
else
  rm -rf "$E2E_TMP"
fi
echo "$summary"
exit "$rc"
