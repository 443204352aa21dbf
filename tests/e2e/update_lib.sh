#!/usr/bin/env bash
# Helpers for the updater's checks (sourced after lib.sh): the update test build (CMake target
# update_e2e: the program with its updater pointed at 127.0.0.1:UT_PORT and a throwaway key),
# the local update server, a release made with tools/release.sh, an installed copy.

UT_BUILD=$(dirname "$E2E_PROGRAM")
UT_ENV=$UT_BUILD/update-test/update-test.env
[[ -f $UT_ENV ]] || fail "no update test build beside $E2E_PROGRAM (cmake --build $UT_BUILD --target update_e2e)"
. "$UT_ENV"
UT_KEYS=$UT_DIR/keys
for f in "$UT_DIR/current/ruvelozibo" "$UT_DIR/next/ruvelozibo" "$UT_KEYS/release.key" "$UT_KEYS/cert.pem"; do
  [[ -e $f ]] || fail "the update test build is incomplete, $f is missing (cmake --build $UT_BUILD --target update_e2e)"
done
UT_ENDPOINT=https://127.0.0.1:$UT_PORT/updates/latest.json
UT_ROUTES=$E2E_CHECK_DIR/routes.json
UT_SERVER_PID=""
UT_DIALOG_KIND=Information  # the accessible name GTK gives an informational message dialog

ut_started_line() { # VERSION PATH -> the line the test build writes at every start
  printf '[ruvelozibo] update test build %s running from %s' "$1" "$2"
}

ut_routes() { # JSON: what the server answers from now on (reread on every request)
  printf '%s\n' "$1" >"$UT_ROUTES.tmp" && mv "$UT_ROUTES.tmp" "$UT_ROUTES"
}

ut_server_start() { # serves $UT_ROUTES on 127.0.0.1:UT_PORT until the check ends
  [[ -f $UT_ROUTES ]] || ut_routes '{}'
  local fifo=$E2E_CHECK_DIR/server.stdin port=""
  mkfifo "$fifo"
  "$E2E_PY" "$E2E_DIR/../unit/update_server.py" "$UT_KEYS/cert.pem" "$UT_KEYS/cert.key" "$UT_ROUTES" "$UT_PORT" \
    <"$fifo" >"$E2E_CHECK_DIR/server.port" 2>"$E2E_CHECK_DIR/server.stderr" &
  UT_SERVER_PID=$!
  _RZ_PIDS+=("$UT_SERVER_PID")
  exec {UT_SERVER_FD}>"$fifo"  # the server serves while this stays open
  wait_until 5 '[[ -s $E2E_CHECK_DIR/server.port ]] || ! kill -0 "$UT_SERVER_PID" 2>/dev/null'
  read -r port <"$E2E_CHECK_DIR/server.port"
  [[ $port == "$UT_PORT" ]] || fail "the update server could not listen on port $UT_PORT: $(cat "$E2E_CHECK_DIR/server.stderr")"
}

ut_requests() { # -> one line per request served: "PATH ACCEPT"
  [[ -f $UT_ROUTES.log ]] || return 0
  "$E2E_PY" -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    print(r["path"], r["accept"])' "$UT_ROUTES.log"
}

ut_release_next() { # makes the "next" release with tools/release.sh into $E2E_CHECK_DIR/release
  # Sets UT_ARCHIVE_NAME.
  UT_RELEASE=$E2E_CHECK_DIR/release
  "$E2E_DIR/../../tools/release.sh" -k "$UT_KEYS/release.key" -u "https://127.0.0.1:$UT_PORT/releases" \
    -b "$UT_BUILD" -o "$UT_RELEASE" -c "$UT_DIR/next.json" -C update-test-next -t ruvelozibo_update_test_next \
    >"$E2E_CHECK_DIR/release.log" 2>&1 </dev/null || fail "tools/release.sh failed: $(tail -n 5 "$E2E_CHECK_DIR/release.log")"
  UT_ARCHIVE_NAME=ruvelozibo-$UT_NEXT_VERSION-linux-x86_64.tar.gz
  [[ -f $UT_RELEASE/$UT_ARCHIVE_NAME && -f $UT_RELEASE/latest.json ]] || fail "tools/release.sh made no $UT_ARCHIVE_NAME"
}

ut_serve_release() { # [DELAY]: the manifest and the archive of ut_release_next (the archive DELAY s late)
  ut_routes "{\"/updates/latest.json\": {\"file\": \"$UT_RELEASE/latest.json\"},
              \"/releases/$UT_ARCHIVE_NAME\": {\"file\": \"$UT_RELEASE/$UT_ARCHIVE_NAME\", \"delay\": ${1:-0}}}"
}

ut_install_current() { # PREFIX: installs the "current" test build there, marker included
  cmake --install "$UT_BUILD" --prefix "$1" --component update-test-current >"$E2E_CHECK_DIR/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$E2E_CHECK_DIR/install.log")"
  [[ -x $1/bin/ruvelozibo && -f $1/.ruvelozibo-app ]] || fail "the installed copy in $1 lacks its program or marker"
}

ut_start_from_build() { # starts the "current" test build where it was built (it installs nothing there)
  E2E_PROGRAM=$UT_DIR/current/ruvelozibo
  atspi_on
  rz_start
  rz_wait_up
  wait_log 10 "$RZ_LOG" "$(ut_started_line "$UT_CURRENT_VERSION" "$E2E_PROGRAM")" ||
    fail "the update test build did not start as version $UT_CURRENT_VERSION"
}

ut_start_installed() { # PREFIX: installs the running version there and starts it, AT-SPI on; sets E2E_PROGRAM
  ut_install_current "$1"
  E2E_PROGRAM=$1/bin/ruvelozibo
  atspi_on
  rz_start
  rz_wait_up
  wait_log 10 "$RZ_LOG" "$(ut_started_line "$UT_CURRENT_VERSION" "$E2E_PROGRAM")" || fail "the installed copy did not start"
}

ut_check_for_updates() { # picks "Check for Updates…" in the status item's menu
  dbusmenu click "$RZ_PID" $'Check for Updates\u2026' || fail "could not click Check for Updates…"
}

ut_dialog_body() { # TITLE [TIMEOUT]: waits for the program's message dialog with that title; prints its body
  wait_until "${2:-10}" "wmctrl -l | grep -q -F -e \"$1\"" || fail "no dialog \"$1\" within ${2:-10} s: $(wmctrl -l)"
  # Over AT-SPI the dialog is an alert named after its kind; its labels are the title, then the body.
  local title
  title=$(atspi text --pid "$RZ_PID" --window "$UT_DIALOG_KIND" --role label --index 0) || fail "could not read the dialog \"$1\""
  [[ $title == "$1" ]] || fail "the dialog's first line is \"$title\", not \"$1\""
  atspi text --pid "$RZ_PID" --window "$UT_DIALOG_KIND" --role label --index 1 || fail "could not read the body of \"$1\""
}

ut_dialog_ok() { # TITLE: answers the dialog with OK; it goes away
  atspi press --pid "$RZ_PID" --window "$UT_DIALOG_KIND" --role "push button" --name "OK" >/dev/null ||
    fail "no OK button in \"$1\""
  wait_until 5 "! wmctrl -l | grep -q -F -e \"$1\"" || fail "the dialog \"$1\" stayed after OK"
}
