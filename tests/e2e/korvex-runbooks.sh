#!/usr/bin/env bash
# The real korvex under a virtual X server: the last two commands are saved
# as a runbook ("/runbook save-last 2"; a save the disk refuses first keeps
# the editor open with the reason, and a refused duplicate is said in the
# library until Try Again writes it), whose repeated word becomes a
# variable; the library (Ctrl+Shift+R) runs it through the run sheet with a
# value for that variable, and the runbook bar follows each step to the end;
# split away from, the pane of the run shows its badge.
# Usage: korvex-runbooks.sh path/to/korvex
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager
startKorvex

visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
activeIs() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(xdotool search --onlyvisible --name "^$1\$" | tail -n1)" ]; }

typeUntil 'echo ok > ~/started' test -s "$HOME/started" || fail "the input line did not run a command"
typeLine 'mkdir -p ~/alpha'
waitFor 20 test -d "$HOME/alpha" || fail "the first command did not run"
typeLine 'touch ~/alpha'
waitFor 30 commandsEnded || fail "the second command did not end"

# The draft opens in the editor; a save the disk refuses keeps it open with
# the reason; once the disk takes it, Return saves it and closes the editor.
file="$XDG_DATA_HOME/Korvex/runbooks.json"
waitFor 20 test -e "$file" || fail "the starter runbooks were not written"
mv "$file" "$work/runbooks.json.kept"
mkdir "$file"
typeLine '/runbook save-last 2'
waitFor 20 visible 'Runbook Editor' || fail "/runbook save-last 2 opened no editor"
waitFor 20 activeIs 'Runbook Editor' || fail "the editor is not active"
xdotool key Return
waitFor 20 grep -q 'the runbooks were not saved' "$work/korvex.log" || fail "the refused save was not tried"
sleep 1
visible 'Runbook Editor' || fail "a refused save closed the editor"
rmdir "$file"
mv "$work/runbooks.json.kept" "$file"
xdotool key Return
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Runbook Editor\$' >/dev/null 2>&1" || fail "Save left the editor open"
grep -q '{{path}}' "$file" || fail "the saved runbook has no variable: $(cat "$file")"
[ "$(stat -c %a "$file")" = 600 ] || fail "runbooks.json is not 0600"

# A duplicate the disk refuses is said in the library, in red, and the copy
# stays in the list; once the disk takes it, Try Again writes it.
xdotool key ctrl+shift+r
waitFor 20 visible 'Runbooks' || fail "Ctrl+Shift+R showed no library"
waitFor 20 activeIs 'Runbooks' || fail "the library is not active"
mv "$file" "$work/runbooks.json.kept"
mkdir "$file"
refusals=$(grep -c 'the runbooks were not saved' "$work/korvex.log")
# New, Done, then the first row's Run, Edit and Duplicate.
for ((i = 0; i < 4; i++)); do xdotool key Tab; done
xdotool key space
refusedAgain() { (($(grep -c 'the runbooks were not saved' "$work/korvex.log") > refusals)); }
waitFor 20 refusedAgain || fail "the refused duplicate was not tried"
libraryShows() {  # RRGGBB: its pixels in the library now
  xwd -silent -id "$(xdotool search --onlyvisible --name '^Runbooks$' | tail -n1)" | python3 "$here/xwd-count.py" "$1"
}
saidInRed() { local n; n=$(libraryShows c81e1e) && ((n > 20)); }
waitFor 20 saidInRed || fail "the library did not show the refused duplicate"
rmdir "$file"
mv "$work/runbooks.json.kept" "$file"
grep -q ' copy"' "$file" && fail "the refused copy reached the file"
xdotool mousemove --window "$(xdotool search --onlyvisible --name '^Runbooks$' | tail -n1)" 544 73 click 1
waitFor 20 grep -q ' copy"' "$file" || fail "Try Again did not write the copy: $(cat "$file")"
saidNoMore() { local n; n=$(libraryShows c81e1e) && ((n <= 20)); }
waitFor 20 saidNoMore || fail "the library still shows the refusal after Try Again"
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Runbooks\$' >/dev/null 2>&1" || fail "Escape left the library open"

# The library lists it after the three starters; its Run opens the run sheet.
xdotool key ctrl+shift+r
waitFor 20 visible 'Runbooks' || fail "Ctrl+Shift+R showed no library"
waitFor 20 activeIs 'Runbooks' || fail "the library is not active"
# The keyboard starts on New; Tab walks Done, then Run, Edit, Duplicate and
# Delete of each row, so fourteen Tabs reach the fourth row's Run.
for ((i = 0; i < 14; i++)); do xdotool key Tab; done
xdotool key space
waitFor 20 visible 'Run runbook' || fail "Run in the library showed no run sheet"
waitFor 20 activeIs 'Run runbook' || fail "the run sheet is not active"
xdotool type --delay 15 'beta'
xdotool key Return
waitFor 60 grep -q 'Runbook Captured commands after the last step: .*finished — 2 steps run.' "$work/korvex.log" ||
  fail "the runbook bar did not reach the end of the run"
grep -q 'Runbook Captured commands step 2 of 2' "$work/korvex.log" || fail "the bar did not show the second step"
test -d "$HOME/beta" || fail "the variable's value did not reach the run"

# The finished run stays in its bar, so its pane still holds a run: after a
# split the pane left behind, out of focus, shows the gray "running" badge
# in its top-right corner; focused again, it shows none.
badgeCorner() {  # the gray badge's pixels in the left pane's top-right corner
  eval "$(xdotool getwindowgeometry --shell "$window")"
  XWD_REGION="$((WIDTH / 2 - 70)) 30 70 90" colourCount 8e8e93
}
badgeShown() { local n; n=$(badgeCorner) && ((n > 100)); }
badgeGone() { local n; n=$(badgeCorner) && ((n < 20)); }
activateMain
xdotool key ctrl+shift+d
waitFor 20 badgeShown || fail "the pane of the finished run shows no badge out of focus"
pictures="$(pwd)/test-output/e2e"
mkdir -p "$pictures"
xwd -silent -id "$window" | python3 "$here/xwd-count.py" 000000 "$pictures/runbook-badge.png" >/dev/null ||
  fail "no picture of the badge"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 4)) $((HEIGHT / 3)) click 1
waitFor 20 badgeGone || fail "the focused pane still shows its badge"
quitKorvex
echo "end-to-end runbooks: all steps passed"
