#!/usr/bin/env bash
# requires: tray tray-actions
# "Check for Updates…" with the server up and no newer release ("You're up to date", naming the
# running version): the manifest announces the same version, or the endpoint answers 204.
# Nothing is downloaded and nothing is logged.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

ut_server_start
ut_start_from_build
manifest=$E2E_CHECK_DIR/same.json
printf '{"version": "v%s", "url": "https://127.0.0.1:%s/releases/none.tar.gz", "signature": "x"}\n' \
  "$UT_CURRENT_VERSION" "$UT_PORT" >"$manifest"
for answer in "same version|{\"/updates/latest.json\": {\"file\": \"$manifest\"}}" \
              'no content|{"/updates/latest.json": {"status": 204}}'; do
  ut_routes "${answer#*|}"
  ut_check_for_updates
  body=$(ut_dialog_body "You're up to date")
  [[ $body == "Ruvelo Zibo $UT_CURRENT_VERSION is the newest version." ]] || fail "${answer%%|*}: the dialog says: $body"
  ut_dialog_ok "You're up to date"
  fail_if_ended
done
want=$(printf '%s\n' "/updates/latest.json application/json" "/updates/latest.json application/json")
[[ $(ut_requests) == "$want" ]] || fail "requests differ: $(ut_requests)"
grep -q -F "[ruvelozibo] update check" "$RZ_LOG" && fail "an up-to-date check logged: $(grep -F '[ruvelozibo] update check' "$RZ_LOG")"
true
