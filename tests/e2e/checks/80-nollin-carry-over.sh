#!/usr/bin/env bash
# What the earlier product Nollin left behind is taken over once: its login item gives way to the
# program's own autostart entry, and its prefs.json and timers.json are copied into the program's
# data folder. The next start copies and logs nothing, even when the old files changed meanwhile.
. "$(dirname "$0")/../lib.sh"

old_dir=$XDG_DATA_HOME/com.tarnwick.nollin
own_dir=$(rz_data_dir)
login_item=$HOME/Library/LaunchAgents/Nollin.plist
autostart=$XDG_CONFIG_HOME/autostart/com.tarnwick.ruvelozibo.desktop
fixtures=$E2E_CHECK_DIR/fixtures

mkdir -p "$old_dir" "$(dirname "$login_item")" "$fixtures"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Label</key><string>Nollin</string></dict></plist>' > "$login_item"
# The old record as the earlier product wrote it: a few keys, one of them unknown to this program.
printf '%s' '{
  "prefs": {
    "ziboColor": "mint",
    "ziboX": 300,
    "ziboY": 200,
    "ziboVisible": true,
    "nollinSince": {
      "version": "0.9.4",
      "days": [
        1,
        2.5
      ]
    }
  }
}' > "$old_dir/prefs.json"
# A paused timer: nothing about it is due, so nothing rewrites the file.
printf '%s' '{
  "timers": [
    {
      "id": "0190a6b2-7c4e-7d3a-9f10-5b2c8e4d1a01",
      "label": "Tea",
      "durationMs": 300000,
      "startedAt": 1700000000000,
      "pausedAccumulatedMs": 0,
      "pausedAt": 1700000060000,
      "firedAt": null
    }
  ]
}' > "$old_dir/timers.json"
chmod 640 "$old_dir/timers.json"
cp -p "$old_dir/prefs.json" "$old_dir/timers.json" "$fixtures/"

carried_prefs="[ruvelozibo] carried prefs.json over from the Nollin data folder"
carried_timers="[ruvelozibo] carried timers.json over from the Nollin data folder"
removed_item="[ruvelozibo] removed the Nollin login item"

# --- first start: everything is taken over ---
rz_start
# The login item is the hook's last carry-over step: once it is logged, both copies are made.
wait_log 20 "$RZ_LOG" "$removed_item" || { fail_if_ended; fail "no line '$removed_item' within 20 s"; }
for line in "$carried_prefs" "$carried_timers" "$removed_item"; do
  n=$(log_count "$RZ_LOG" "$line")
  (( n == 1 )) || fail "the line '$line' was logged $n times, expected once"
done
! grep -q -F -e 'could not carry over' -e 'could not re-enable launch at login' "$RZ_LOG" ||
  fail "carry-over errors: $(grep -F -e 'could not carry over' -e 'could not re-enable' "$RZ_LOG")"

# Nothing of the program's pages touches timers.json here, so it is still the copy.
cmp -s "$fixtures/timers.json" "$own_dir/timers.json" || fail "timers.json was not copied byte for byte:
$(diff "$fixtures/timers.json" "$own_dir/timers.json" 2>&1 | head -n 20)"
mode=$(stat -c %a "$own_dir/timers.json")
[[ $mode == 640 ]] || fail "the copied timers.json has the mode $mode, the old one 640"
cmp -s "$fixtures/timers.json" "$old_dir/timers.json" || fail "the old timers.json was changed"
cmp -s "$fixtures/prefs.json" "$old_dir/prefs.json" || fail "the old prefs.json was changed"

[[ ! -e $login_item ]] || fail "the old login item $login_item is still there"
[[ -f $autostart ]] || fail "no autostart entry $autostart after the old login item was removed"
grep -q -x 'Type=Application' "$autostart" || fail "the autostart entry is no application:
$(cat "$autostart")"
# Exec holds the one quoted argument: the program's executable as the system resolves it.
exec_line=$(sed -n 's/^Exec=//p' "$autostart")
exec_path=${exec_line#\"} exec_path=${exec_path%\"}
want_path=$(realpath "$E2E_PROGRAM")
[[ $exec_path == "$want_path" ]] || fail "the autostart entry starts '$exec_line', expected the program $want_path"
! grep -q -x 'Hidden=true' "$autostart" || fail "the autostart entry is hidden"

# The mascot page reads the copied record as its own: the old place and colour hold.
shown=$(xwin wait --timeout 15 --state viewable --pid "$RZ_PID" zibo) || fail "the mascot was not shown within 15 s"
read -r _ zibo <<<"$shown"
wait_until 5 'test "$(window_rect "$zibo")" = "300 200 $ZIBO_SIZE $ZIBO_SIZE"' ||
  fail "the mascot is at '$(window_rect "$zibo")', expected the old saved place '300 200 $ZIBO_SIZE $ZIBO_SIZE'"
# The page saves its place soon after start; the old values and the unknown key survive that save.
wait_until 8 prefs_is ziboSize 126 || note "the page did not rewrite prefs.json within 8 s (still the copy)"
"$E2E_PY" - "$fixtures/prefs.json" "$own_dir/prefs.json" <<'PY' || fail "the carried-over preferences did not survive"
import json, sys
old = json.load(open(sys.argv[1], encoding="utf-8"))["prefs"]
new = json.load(open(sys.argv[2], encoding="utf-8"))["prefs"]
lost = {k: (v, new.get(k, "<missing>")) for k, v in old.items() if new.get(k, "<missing>") != v}
if lost:
    sys.exit("  changed or missing in the program's prefs.json (old, now): %r" % lost)
PY

# --- second start: the old files changed, the login item path is a folder, the entry is off ---
sleep 1
rz_stop
cp "$own_dir/timers.json" "$fixtures/timers.first"
printf '%s' '{
  "timers": []
}' > "$old_dir/timers.json"
sed -i 's/"mint"/"pink"/' "$old_dir/prefs.json"
touch -d '+1 hour' "$old_dir/prefs.json" "$old_dir/timers.json"
mkdir "$login_item"
rm -f "$autostart"

rz_start
wait_windows 15 viewable zibo >/dev/null || { fail_if_ended; fail "the mascot was not shown within 15 s of the second start"; }
sleep 0.5
lines=$(grep -F -e 'carried' -e 'carry over' -e 'login item' -e 'launch at login' "$RZ_LOG")
[[ -z $lines ]] || fail "the second start logged carry-over lines:
$lines"
cmp -s "$fixtures/timers.first" "$own_dir/timers.json" || fail "the second start changed timers.json"
prefs_is ziboColor '"mint"' || fail "the second start changed ziboColor to $(prefs_get ziboColor)"
[[ -d $login_item ]] || fail "a folder at the old login item's path was removed"
[[ ! -e $autostart ]] || fail "the autostart entry came back although no login item was taken over"
