#!/usr/bin/env bash
# The real korvex under a virtual X server: a command run earlier is found in
# the history browser (Ctrl+Shift+Y) by part of it, sent back to the input
# line from its row, and runs again only once Return is pressed there.
# Usage: korvex-history.sh path/to/korvex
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

runs() { find "$HOME" -maxdepth 1 -name 'browsed-*' | wc -l; }
typeUntil 'echo ok > ~/started' test -s "$HOME/started" || fail "the input line did not run a command"
typeLine 'touch ~/browsed-$RANDOM$RANDOM'
waitFor 20 bash -c "(( \$(find \"\$HOME\" -maxdepth 1 -name 'browsed-*' | wc -l) == 1 ))" || fail "the first command did not run"
typeLine 'echo other > ~/other'
waitFor 20 test -s "$HOME/other" || fail "the second command did not run"

# The browser opens with its key, its field holding the keyboard; part of the
# command, in other case, leaves its row alone in the list.
xdotool key ctrl+shift+y
waitFor 20 bash -c "xdotool search --onlyvisible --name '^History\$' >/dev/null 2>&1" || fail "Ctrl+Shift+Y showed no history browser"
sheet=$(xdotool search --onlyvisible --name '^History$' | tail -n1)
waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $sheet ]" || fail "the history browser is not active"
# Keys arrive in order: the list is filtered before Tab, past the offer to
# set up local AI (no local server runs here), reaches the only row's first
# button, "Send to input" (the oldest command's, were the filter wrong), and
# Space presses it.
xdotool type --delay 15 'BROWSED-'
xdotool key Tab Tab space
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^History\$' >/dev/null 2>&1" || fail "Send to input left the browser open"
(( $(runs) == 1 )) || fail "sending a row to the input line ran it"
# The command now stands in the input line: Return runs it.
xdotool key Return
waitFor 20 bash -c "(( \$(find \"\$HOME\" -maxdepth 1 -name 'browsed-*' | wc -l) == 2 ))" ||
  fail "the command found in the history browser did not come back to the input line"
quitKorvex
echo "end-to-end history browser: all steps passed"
