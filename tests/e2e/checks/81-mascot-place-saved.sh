#!/usr/bin/env bash
# requires: mascot-page
# With no saved place the core puts the mascot at its default place, and the mascot page saves
# that place (350 ms after the window's last move) as ziboX and ziboY in logical points, writing
# the whole record: every preference, pretty-printed, without a newline after the last brace.
. "$(dirname "$0")/../lib.sh"

rz_start
shown=$(xwin wait --timeout 15 --state viewable --pid "$RZ_PID" zibo) || { fail_if_ended; fail "the mascot was not shown within 15 s"; }
read -r _ zibo <<<"$shown"
want="$ZIBO_DEFAULT_X $ZIBO_DEFAULT_Y $ZIBO_SIZE $ZIBO_SIZE"
wait_until 3 'test "$(window_rect "$zibo")" = "$want"' || fail "mascot at '$(window_rect "$zibo")', expected '$want'"

wait_until 10 prefs_is ziboX "$ZIBO_DEFAULT_X" ||
  fail "prefs.json has ziboX '$(prefs_get ziboX)' 10 s after the mascot showed, expected $ZIBO_DEFAULT_X"
prefs_is ziboY "$ZIBO_DEFAULT_Y" || fail "prefs.json has ziboY '$(prefs_get ziboY)', expected $ZIBO_DEFAULT_Y"
prefs_is ziboVisible true || fail "prefs.json has ziboVisible '$(prefs_get ziboVisible)', expected true"

"$E2E_PY" - "$(prefs_file)" <<'PY' || fail "prefs.json is not the whole record in the store format"
import json, sys
raw = open(sys.argv[1], "rb").read()
text = raw.decode("utf-8")
doc = json.loads(text)
problems = []
if list(doc) != ["prefs"]:
    problems.append("top-level keys %r, expected only 'prefs'" % list(doc))
want = {"hotkeyTimer", "ziboSize", "ziboVisible", "ziboImage", "ziboColor", "ziboX", "ziboY", "theme",
        "soundEnabled", "reminderSoundEnabled", "categories", "reminders"}
have = set(doc.get("prefs", {}))
if have != want:
    problems.append("keys missing %s, unexpected %s" % (sorted(want - have), sorted(have - want)))
if not text.endswith("}") or text.endswith("\n"):
    problems.append("the file does not end with '}' and no newline: %r" % text[-5:])
if text != json.dumps(doc, indent=2, ensure_ascii=False):
    problems.append("not pretty-printed with two-space indentation")
for p in problems:
    print("  " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
