#!/usr/bin/env bash
# An installed copy beside which stopped updates left their hidden work folders (one holding a
# half-unpacked copy with a read-only folder in it, one empty) removes them when it starts, with
# one log line, and leaves alone what is not its own: a hidden folder of another name pattern, a
# link that only looks like one, and the user's own folder. It runs on as before.
. "$(dirname "$0")/../lib.sh"
. "$(dirname "$0")/../update_lib.sh"

prefix=$HOME/opt/ruvelozibo
ut_install_current "$prefix"
E2E_PROGRAM=$prefix/bin/ruvelozibo
opt=$(dirname "$prefix")
half=$opt/.ruvelozibo.update-Ab12Cd/ruvelozibo
mkdir -p "$half/bin" "$half/share/locked" "$opt/.ruvelozibo.update-Ef34Gh" "$opt/.ruvelozibo.update-kept" "$opt/notes"
cp "$prefix/bin/ruvelozibo" "$half/bin/"
touch "$half/share/locked/file"
chmod 0555 "$half/share/locked"
ln -s "$opt/notes" "$opt/.ruvelozibo.update-Link00"
before=$(du -sk "$opt" | cut -f1)

rz_start
rz_wait_up
wait_log 10 "$RZ_LOG" "$(ut_started_line "$UT_CURRENT_VERSION" "$E2E_PROGRAM")" || fail "the installed copy did not start"
wait_log 15 "$RZ_LOG" "[ruvelozibo] removed 2 folders that unfinished updates left beside $opt" ||
  fail "no clean-up line: $(grep -F 'unfinished update' "$RZ_LOG")"
(( $(grep -c -F 'unfinished update' "$RZ_LOG") == 1 )) || fail "more than one line: $(grep -F 'unfinished update' "$RZ_LOG")"
left=$(cd "$opt" && LC_ALL=C ls -A | tr '\n' ' ')
[[ $left == ".ruvelozibo.update-Link00 .ruvelozibo.update-kept notes ruvelozibo " ]] || fail "left beside the install folder: $left"
note "$(( before - $(du -sk "$opt" | cut -f1) )) KiB freed beside the install folder"
[[ -x $prefix/bin/ruvelozibo && -f $prefix/.ruvelozibo-app ]] || fail "the install folder lost its program"
rz_alive || fail "the program ended"
wait_windows 15 viewable zibo >/dev/null || fail "the mascot did not show"
