#!/usr/bin/env bash
# The real korvex under a virtual X server and a window manager, its daily
# controls used as a person would: a word found is marked in the pane; a
# command run while the pane is scrolled back brings its output into view;
# tabs and panes opened and closed over and over; Ctrl+Shift+Q quits in
# order, the last session written and no shell left behind.
# Usage: korvex-controls.sh path/to/korvex
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus; only the pids started here are stopped.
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
session="$XDG_DATA_HOME/Korvex/lastSession.json"

# A colour's pixels beyond what the window showed of it before ($2, default 0).
shown() { local n; n=$(colourCount "$1") && ((n > ${2:-0} + 50)); }
hidden() { local n; n=$(colourCount "$1") && ((n <= ${2:-0} + 10)); }
# Lines are typed into the input line, which holds the keyboard from the start.
typeUntil 'echo ok > ~/started' test -s "$HOME/started" || fail "the input line did not run a command"

# A green block below three hundred lines, then the view scrolled back from
# the input line: the block leaves the screen.
typeLine "seq 1 300; printf '\\033[48;2;1;200;3m%60s\\033[0m\\n' ''; touch ~/printed"
waitFor 20 test -e "$HOME/printed" || fail "seq did not run"
waitFor 20 shown 01c803 || fail "the green block is not on screen"
xdotool key shift+Prior shift+Prior shift+Prior
waitFor 20 hidden 01c803 || fail "Shift+PageUp in the input line did not scroll the pane back"
# A new command's output is shown: the view follows it to the bottom.
typeLine "printf '\\033[48;2;200;1;3m%60s\\033[0m\\n' new; touch ~/new"
waitFor 20 test -e "$HOME/new" || fail "the command run while scrolled back did not run"
waitFor 20 shown c80103 || fail "the output of a command run while scrolled back is not in view"

# Find: the word is marked in the pane, its current match in its own colour.
typeLine 'clear; echo needle-in-view; touch ~/cleared'
waitFor 20 test -e "$HOME/cleared" || fail "clear did not run"
# The strip's pills are orange too: the count before the find is the base.
sleep 0.5
orange=$(colourCount ff9632)
xdotool key ctrl+shift+f
sleep 0.5
xdotool type --delay 15 'needle-in'
waitFor 20 shown ff9632 "$orange" || fail "the found word is not highlighted"
xdotool key Escape
waitFor 20 hidden ff9632 "$orange" || fail "the highlight stayed after the find bar closed"

# Tabs and panes opened and closed in a row, by their keys.
for ((round = 0; round < 8; round++)); do
  xdotool key ctrl+shift+t
  sleep 0.3
  xdotool key ctrl+shift+d
  sleep 0.3
  xdotool key ctrl+shift+w
  sleep 0.2
  xdotool key ctrl+shift+w
  sleep 0.3
done
pgrep -P "$runner" -x korvex >/dev/null || fail "korvex ended while tabs and panes opened and closed"

# Ctrl+Shift+Q quits in order: the last session written, every shell gone.
app=$(pgrep -P "$runner" -x korvex)
shells=$(pgrep -P "$app" | tr '\n' ' ')
[ -n "$shells" ] || fail "no shell runs under korvex"
rm -f "$session"
xdotool key ctrl+shift+q
rc=0
waitFor 60 bash -c "! kill -0 $app 2>/dev/null" || fail "Ctrl+Shift+Q did not quit"
wait "$runner" 2>/dev/null || rc=$?
((rc == 0)) || fail "korvex ended with status $rc after Ctrl+Shift+Q"
test -s "$session" || fail "the last session was not written at quit"
for pid in $shells; do
  kill -0 "$pid" 2>/dev/null && fail "shell $pid outlived korvex"
done
echo "end-to-end controls: all steps passed"
