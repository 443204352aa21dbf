#!/usr/bin/env bash
# requires: mascot-page main-window hotkey
# The program's pages are readable and usable over AT-SPI, which the checks of the main window's
# sections build on: the mascot's warning dot is found by role and name and pressed as a button,
# which opens the main window; its web document is then found under that window, not the mascot's.
. "$(dirname "$0")/../lib.sh"
"$E2E_PY" -c 'import pyatspi' 2>/dev/null || fail "missing Python module pyatspi (package: python3-pyatspi)"

# Another program holds Alt+N, so the mascot page shows its warning dot.
xwin grab-key alt+n > "$E2E_CHECK_DIR/grab.out" 2>&1 &
grabber=$!
trap 'kill "$grabber" 2>/dev/null; _rz_stop_all' EXIT
wait_until 5 grep -q -x -e grabbed -e 'xwin: .*' "$E2E_CHECK_DIR/grab.out" ||
  fail "the other program did not report its grab within 5 s"
grep -q -x grabbed "$E2E_CHECK_DIR/grab.out" || fail "alt+n could not be taken: $(cat "$E2E_CHECK_DIR/grab.out")"

atspi_on
rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
dot=(--pid "$RZ_PID" --label zibo --role "push button" --name "A global hotkey failed to register. Open Settings.")
atspi find "${dot[@]}" --timeout 15 >/dev/null ||
  fail "no warning button on the mascot over AT-SPI; tree: $(atspi tree --pid "$RZ_PID" --depth 8 | head -40)"
atspi states "${dot[@]}" | grep -qw showing || fail "the warning button is not showing: $(atspi states "${dot[@]}")"
(( $(atspi count --pid "$RZ_PID" --label app --role "document web") == 0 )) ||
  fail "a document was found under the hidden main window"

atspi press "${dot[@]}" >/dev/null || fail "the warning button could not be pressed"
wait_windows 10 viewable app >/dev/null || fail "pressing the warning button did not open the main window"
found=$(atspi find --pid "$RZ_PID" --label app --role "document web" --name "Ruvelo Zibo" --showing --timeout 15) ||
  fail "no web document under the main window over AT-SPI; tree: $(atspi tree --pid "$RZ_PID" --depth 6 | head -40)"
note "main window: $found"
atspi states --pid "$RZ_PID" --label app --role frame | grep -qw active || fail "the main window's frame is not active"
