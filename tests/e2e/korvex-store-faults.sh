#!/usr/bin/env bash
# The real korvex, under a virtual X server, with stores it cannot write or
# use:
# 1. the history file replaced by a folder while korvex runs: the failed save
#    is said once in the window, naming the file and why, and the commands
#    reach the file at quit once it can be written;
# 2. at start, a store another user owns and a crash-report folder that
#    cannot be listed: the window says whose the store is, and that crash
#    reports cannot be looked for.
# Usage: korvex-store-faults.sh path/to/korvex
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
startWindowManager
folder="$XDG_DATA_HOME/Korvex"
history="$folder/history.json"

# 1. A save that fails under a running korvex.
startKorvex
typeUntil 'touch ~/first' test -e "$HOME/first" || fail "the first command did not run"
waitFor 10 grep -q 'touch ~/first' "$history" || fail "the history was not written"
# korvex may write the file again between the two steps: try until the
# folder stands in its place.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  rm -f "$history"
  mkdir -p "$history/in the way" 2>/dev/null && break
  sleep 0.2
done
test -d "$history/in the way" || fail "no folder could stand in the history file's place"
said='“history.json” couldn’t be saved — '
typeUntil 'touch ~/second' test -e "$HOME/second" || fail "the second command did not run"
waitFor 10 grep -q "$said" "$work/korvex.log" || fail "the failed save was not said"
keepPicture store-save-failed "$window"
typeUntil 'touch ~/third' test -e "$HOME/third" || fail "the third command did not run"
sleep 1  # its save has failed too by now
(($(grep -c "$said" "$work/korvex.log") == 1)) || fail "the failed save was said more than once"
rm -rf "$history"
quitKorvex
json "$history" "[e['command'] for e in c][-2:] == ['touch ~/second', 'touch ~/third']" ||
  fail "the commands kept in memory did not reach the file at quit"

# 2. Refusals at start.
reports="$XDG_STATE_HOME/Korvex/crash-reports"
mkdir -p "$(dirname "$reports")"
rm -rf "$reports"
if ((EUID == 0)); then
  # Root lists any folder: something that is no folder stands in for it.
  printf 'no folder\n' >"$reports"
  printf '[]' >"$folder/workspaces.json"
  chown 65534:65534 "$folder/workspaces.json"
  owner=$(id -nu 65534)
else
  mkdir -p "$reports"
  chmod 000 "$reports"
  owner=
fi
: >"$work/korvex.log"
startKorvex
waitFor 30 grep -q 'start-up notice: .*Korvex can’t look for crash reports — the folder “'"$reports"'” can’t be read' \
  "$work/korvex.log" || fail "the unreadable crash-report folder was not said"
if [ -n "$owner" ]; then
  waitFor 10 grep -q "start-up notice: .*workspaces.json” belongs to another user ($owner)" "$work/korvex.log" ||
    fail "the store of another user was not named as theirs"
  grep -q 'start-up notice: .*couldn’t be read and was set aside' "$work/korvex.log" &&
    fail "the store of another user was called unreadable"
fi
keepPicture store-refusals-at-start "$window"
quitKorvex
chmod 700 "$reports" 2>/dev/null || true
echo "store faults: all steps passed"
