#!/usr/bin/env bash
# requires: watchdog
# The mascot appears without taking the keyboard: with another program's window active, starting
# the program leaves that window active, and keys typed right after go to it.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

"$E2E_PY" "$E2E_DIR/other_window.py" "Notes" > "$E2E_CHECK_DIR/other.out" 2>"$E2E_CHECK_DIR/other.err" &
other_pid=$!
trap 'kill "$other_pid" 2>/dev/null; _rz_stop_all' EXIT
wait_until 10 grep -q '^window ' "$E2E_CHECK_DIR/other.out" ||
  fail "the other program's window did not appear: $(cat "$E2E_CHECK_DIR/other.err")"
other=$(awk '/^window / { print $2; exit }' "$E2E_CHECK_DIR/other.out")
# xwin prints ids as 0x-hex; compare numerically.
is_active() { (( $(active_window) == $1 )); }
wait_until 5 is_active "$other" || fail "the other program's window did not become active (active: $(active_window))"

rz_start
found=$(wait_windows 15 viewable zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$found"
sleep 1.5
fail_if_ended
(( $(active_window) != zibo )) || fail "the mascot took the focus when it appeared"
is_active "$other" || fail "the other program's window lost the focus to $(active_window) when the mascot appeared"
xdotool type --delay 30 "tea"
wait_until 3 grep -q -x 'key a' "$E2E_CHECK_DIR/other.out" ||
  fail "keys typed after the start did not reach the other program: $(grep '^key' "$E2E_CHECK_DIR/other.out" | tr '\n' ' ')"
