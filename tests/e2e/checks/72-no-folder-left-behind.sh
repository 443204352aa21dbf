#!/usr/bin/env bash
# requires: tray main-window
# The status item's picture folder ($XDG_RUNTIME_DIR/ruvelozibo-<pid>-...) goes with the program,
# however it ends: Quit, Ctrl+Q, SIGTERM, SIGINT. One left by a killed run is removed at the next
# start, while the folder of a program that still runs is kept.
. "$(dirname "$0")/../lib.sh"
need_tool xdotool xdotool

folders() { find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'ruvelozibo-*' -printf '%f\n' | sort; }
has_own_folder() { [[ -n $(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name "ruvelozibo-$RZ_PID-*") ]]; }

start_with_folder() {
  rz_start
  rz_wait_up
  wait_until 10 has_own_folder || fail "no picture folder of the status item appeared: '$(folders)'"
}

ended_cleanly() { # HOW: the program ends within 10 s and leaves no folder
  wait_until 10 rz_gone || fail "the program still runs 10 s after $1"
  wait "$RZ_PID" 2>/dev/null
  local left
  left=$(folders)
  [[ -z $left ]] || fail "after $1 the folder(s) $left remain in XDG_RUNTIME_DIR"
}

start_with_folder
dbusmenu click "$RZ_PID" "Quit Ruvelo Zibo" || fail "could not click Quit"
ended_cleanly "Quit"

start_with_folder
rz_launch_again
found=$(wait_windows 10 viewable app) || fail "the main window was not shown after a second launch"
read -r _ app <<<"$found"
wait_until 5 'test "$(active_window)" = "$app"' || fail "the main window did not get the focus"
xdotool key --clearmodifiers ctrl+q
ended_cleanly "Ctrl+Q"

for sig in TERM INT; do
  start_with_folder
  kill -"$sig" "$RZ_PID"
  ended_cleanly "SIG$sig"
done

# A killed run cannot clean up; the next start does, but only for programs no longer running.
start_with_folder
kill -KILL "$RZ_PID"
wait "$RZ_PID" 2>/dev/null
stale=$(folders)
[[ -n $stale ]] || fail "the killed run left no folder to test with"
fake_live="ruvelozibo-$$-keepme"   # this shell runs on: its folder must stay
mkdir -m 700 "$XDG_RUNTIME_DIR/$fake_live"
start_with_folder
[[ ! -e $XDG_RUNTIME_DIR/$stale ]] || fail "the folder $stale of the killed run was not removed at the next start"
[[ -d $XDG_RUNTIME_DIR/$fake_live ]] || fail "the folder of a running process was removed"
rmdir "$XDG_RUNTIME_DIR/$fake_live"
