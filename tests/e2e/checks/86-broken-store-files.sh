#!/usr/bin/env bash
# requires: mascot-page
# A prefs.json that cannot be read (broken JSON, a folder, a link out of the data folder) does not
# stop the program: the mascot shows, the file is kept aside as prefs.json.corrupt-<UTC time> with
# its bytes unchanged and one log line, and the store's new prefs.json is whole. A broken
# timers.json beside it is never written over: it stays as it was or is kept aside the same way.
. "$(dirname "$0")/../lib.sh"

data=$(rz_data_dir)
outside=$E2E_CHECK_DIR/outside.json
printf '{"prefs":{"ziboColor":"pink"}}' >"$outside"

kept_aside() { # NAME -> the files kept aside for NAME, one per line
  find "$data" -maxdepth 1 -name "$1.corrupt-*" -printf '%f\n' | sort
}

for case in broken folder link; do
  rm -rf "$data" && mkdir -p "$data"
  case $case in
    broken) printf '{"prefs": {"ziboSize": 72,' >"$data/prefs.json" ;;
    folder) mkdir -p "$data/prefs.json/inside" ;;
    link) ln -s "$outside" "$data/prefs.json" ;;
  esac
  printf '{"timers": [\xff\xfe' >"$data/timers.json"
  timers_bytes=$(od -An -tx1 "$data/timers.json")

  rz_start
  xwin wait --timeout 15 --state viewable --pid "$RZ_PID" zibo >/dev/null ||
    { fail_if_ended; fail "$case prefs.json: the mascot was not shown within 15 s"; }
  # The mascot page reads the preferences at once and saves its place 350 ms after it is shown.
  wait_until 10 test -f "$data/prefs.json" -a ! -L "$data/prefs.json" ||
    fail "$case prefs.json: no new prefs.json 10 s after the mascot showed"
  sleep 1
  fail_if_ended

  backups=$(kept_aside prefs.json)
  [[ $(grep -c . <<<"$backups") == 1 ]] || fail "$case prefs.json: kept aside as '$backups', expected one file"
  [[ $backups =~ ^prefs\.json\.corrupt-[0-9]{8}T[0-9]{6}Z$ ]] || fail "$case prefs.json: kept aside under the name '$backups'"
  case $case in
    broken) [[ $(cat "$data/$backups") == '{"prefs": {"ziboSize": 72,' ]] || fail "the broken bytes were not kept" ;;
    folder) [[ -d $data/$backups/inside ]] || fail "the folder was not kept whole" ;;
    link) [[ $(readlink "$data/$backups") == "$outside" ]] || fail "the link was not kept as a link" ;;
  esac
  [[ $(cat "$outside") == '{"prefs":{"ziboColor":"pink"}}' ]] || fail "$case prefs.json: the link's target changed"
  prefs_is ziboVisible true || fail "$case prefs.json: the new prefs.json is not a whole record"

  said=$(grep -F "store file $data/prefs.json " "$RZ_LOG")
  [[ $(grep -c . <<<"$said") == 1 && $said == *"; kept it as $data/$backups" ]] ||
    fail "$case prefs.json: expected one log line naming the kept file, got:
$said"

  timers_kept=$(kept_aside timers.json)
  if [[ -z $timers_kept ]]; then
    [[ $(od -An -tx1 "$data/timers.json") == "$timers_bytes" ]] || fail "the broken timers.json was written over"
  else
    [[ $(od -An -tx1 "$data/$timers_kept") == "$timers_bytes" ]] || fail "timers.json was kept aside changed"
    [[ $(grep -c -F "store file $data/timers.json " "$RZ_LOG") == 1 ]] || fail "not one log line about timers.json"
  fi
  rz_stop
done
