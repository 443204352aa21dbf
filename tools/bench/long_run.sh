#!/usr/bin/env bash
# A long run of the program in the private desktop of tests/e2e/session.sh, with a timer running
# out every 30 s and a reminder slot every 5 minutes, sampling its memory, threads and windows.
#
#   tools/bench/long_run.sh PROGRAM [MINUTES=60] [SAMPLE_SECONDS=30]
#
# Before the start it writes timers.json (one timer per 30 s of the run, all started at once and
# running out 30 s apart) and prefs.json (spread reminders of 12 slots an hour, one slot every
# 5 minutes, with lastFired at the start). The mascot page, as the owner of both, fires them.
# Every SAMPLE_SECONDS: PSS (/proc/PID/smaps_rollup) of the program and of each WebKit process
# under it, the program's thread count, the X windows that have a role and how many are shown,
# and the number of WebKit web processes; also the memory the processes allocated (anonymous and
# shared-memory PSS), which other programs sharing the libraries do not change. At the end: the table, the growth of
# both from the least of minutes 10-20 to the least of the last 10 (target: at most 5 MiB), the
# thread count range after minute 1 (target: bounded, the wake-up threads end), and what fired
# (timers left in timers.json, reminders' lastFired). Not a test.
set -u

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_DIR=$(cd "$HERE/../../tests/e2e" && pwd)
export E2E_DIR

write_store_files() { # DATA_DIR MINUTES START_MS
  "$E2E_PY" - "$@" <<'PY'
import json, os, sys, uuid
data, minutes, start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(data, exist_ok=True)
timers = [{"id": str(uuid.uuid4()), "label": "every 30 s #%d" % k, "durationMs": 30000 * k, "startedAt": start,
           "pausedAccumulatedMs": 0, "pausedAt": None, "firedAt": None} for k in range(1, minutes * 2 + 1)]
reminders = []
import datetime
first = datetime.datetime.fromtimestamp(start / 1000) + datetime.timedelta(minutes=1)
for hour in range((minutes + 59) // 60):
    begin = first + datetime.timedelta(hours=hour)
    end = begin + datetime.timedelta(minutes=55)
    reminders.append({"id": "bench-%d" % hour, "categoryId": "water", "kind": "spread", "label": "Every 5 min",
                      "perDay": 12, "from": begin.strftime("%H:%M"), "to": end.strftime("%H:%M"), "emoji": "",
                      "glyphImage": None, "glyphSize": None, "sound": None, "durationMs": 5000, "enabled": True,
                      "lastFired": start})
with open(os.path.join(data, "timers.json"), "w") as f:
    f.write(json.dumps({"timers": timers}, indent=2))
with open(os.path.join(data, "prefs.json"), "w") as f:
    f.write(json.dumps({"prefs": {"reminders": reminders}}, indent=2))
PY
}

# The memory the process allocated itself, in kB: its share of anonymous and shared-memory pages
# (Pss_Anon + Pss_Shmem). Library pages are left out: their PSS, and whether they count as private,
# change whenever another program maps or unmaps the same libraries (any WebKit program does), so a
# WebKit test ending elsewhere on the machine reads as tens of MiB of growth here.
proc_own_kb() {
  awk '/^Pss_(Anon|Shmem):/ { kb += $2 } END { print kb + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0
}

sample() { # -> "seconds pss_kb own_kb threads windows shown webprocs detail"
  local total=0 own=0 kb mine p comm detail="" threads windows shown webs=0
  kb=$(proc_pss_kb "$RZ_PID"); mine=$(proc_own_kb "$RZ_PID")
  total=$((total + kb)); own=$((own + mine)); detail="main $((kb / 1024))/$((mine / 1024))"
  while read -r p comm; do
    [[ -n ${p:-} ]] || continue
    kb=$(proc_pss_kb "$p"); mine=$(proc_own_kb "$p")
    total=$((total + kb)); own=$((own + mine))
    [[ $comm == WebKitWebProces* ]] && webs=$((webs + 1))
    detail="$detail, ${comm#WebKit} $((kb / 1024))/$((mine / 1024))"
  done < <(rz_web_processes "$RZ_PID")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$RZ_PID/status" 2>/dev/null || echo 0)
  windows=$(xwin list 2>/dev/null | grep -c . || true)
  shown=$(xwin list 2>/dev/null | grep -c viewable || true)
  printf '%s %s %s %s %s %s %s %s\n' "$(since "$RZ_START" | cut -d. -f1)" "$total" "$own" "$threads" "$windows" "$shown" \
    "$webs" "$detail"
}

inside() {
  local program=$1 minutes=$2 every=$3 start_ms samples=$E2E_TMP/samples
  . "$E2E_DIR/lib.sh"
  E2E_PROGRAM=$program
  export E2E_CHECK_DIR=$E2E_TMP/run
  mkdir -p "$E2E_CHECK_DIR"
  start_ms=$(( $(date +%s%3N) + 5000 ))
  write_store_files "$(rz_data_dir)" "$minutes" "$start_ms"

  rz_start
  xwin wait --timeout 30 --state viewable --pid "$RZ_PID" zibo >/dev/null 2>&1 ||
    { echo "bench: the mascot was not shown within 30 s" >&2; tail -n 20 "$RZ_LOG" >&2; return 1; }
  : >"$samples"
  local next=0
  while (( next <= minutes * 60 )); do
    sleep_until "$RZ_START" "$next"
    rz_alive || { echo "bench: the program ENDED at ${next} s" >&2; tail -n 20 "$RZ_LOG" >&2; break; }
    sample >>"$samples"
    next=$((next + every))
  done

  local left fired_reminders
  left=$("$E2E_PY" -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["timers"]))' "$(rz_data_dir)/timers.json" 2>/dev/null || echo "?")
  fired_reminders=$("$E2E_PY" - "$(prefs_file)" "$start_ms" <<'PY' 2>/dev/null || echo "?"
import json, sys
prefs = json.load(open(sys.argv[1]))["prefs"]
start = int(sys.argv[2])
last = [r.get("lastFired") for r in prefs.get("reminders", []) if str(r.get("id", "")).startswith("bench-")]
print(", ".join("%+.1f min" % ((l - start) / 60000) if isinstance(l, (int, float)) else "none" for l in last))
PY
)
  rz_stop

  printf 'long run: %s minutes, a sample every %s s\n' "$minutes" "$every"
  printf '%8s %9s %9s %8s %8s %6s %9s  %s\n' seconds "PSS MiB" "own MiB" threads windows shown "web procs" \
    "per process, PSS/own (MiB)"
  awk '{ d = ""; for (i = 8; i <= NF; i++) d = d " " $i; printf "%8s %9.1f %9.1f %8s %8s %6s %9s %s\n", $1, $2 / 1024, $3 / 1024, $4, $5, $6, $7, d }' "$samples"
  # Growth: the least memory of minutes 10 to 20 against the least of the last 10 minutes. A badge
  # or an emote shown at a sample, and what the page keeps of it until its next collection, adds
  # tens of MiB for a few minutes; the least of a span is the program at rest.
  awk -v ten=600 '
    { t[NR] = $1; pss[NR] = $2; own[NR] = $3; lastt = $1 }
    $1 >= 60 { if (tmin == "" || $4 < tmin) tmin = $4; if ($4 > tmax) tmax = $4 }
    END {
      if (lastt < ten + 1200) { print "memory growth after minute 10: run shorter than 30 minutes" }
      else {
        for (i = 1; i <= NR; i++) {
          if (t[i] >= ten && t[i] < ten + 600) {
            if (bp == "" || pss[i] < bp) bp = pss[i]; if (bv == "" || own[i] < bv) bv = own[i]
          }
          if (t[i] > lastt - 600) {
            if (ep == "" || pss[i] < ep) ep = pss[i]; if (ev == "" || own[i] < ev) ev = own[i]
          }
        }
        printf "PSS growth, least of minutes 10-20 to least of the last 10: %+.1f MiB (target: at most +5.0)\n", (ep - bp) / 1024
        printf "own memory (anonymous and shared-memory PSS) growth, the same: %+.1f MiB; unlike PSS, other programs mapping the same libraries do not move it\n", (ev - bv) / 1024
      }
      printf "threads after minute 1: %s..%s\n", tmin, tmax
    }' "$samples"
  printf 'timers written: %s, left in timers.json: %s; reminders lastFired (from the start): %s\n' \
    "$((minutes * 2))" "$left" "$fired_reminders"
  local errors
  errors=$(log_errors "$RZ_LOG")
  [[ -z $errors ]] || printf 'error lines in the log:\n%s\n' "$errors"
}

. "$HERE/bench_lib.sh"
bench_entry 1 "tools/bench/long_run.sh PROGRAM [MINUTES=60] [SAMPLE_SECONDS=30]" "$@"
minutes=${2:-60}
every=${3:-30}
. "$E2E_DIR/session.sh"
E2E_SESSION_LIMIT=$(( minutes * 60 + 180 ))
e2e_session bash "$HERE/long_run.sh" --inside "$program" "$minutes" "$every"
