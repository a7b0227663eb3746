#!/usr/bin/env bash
# The real korvex under a virtual X server and a window manager, its daily
# controls used as a person would: a word found is marked in the pane; a
# command run while the pane is scrolled back brings its output into view;
# Ctrl+Shift+PgUp/PgDn jump between commands and the pane shows each jump at
# once; Ctrl+Shift+W closes the shortcut reference, the security log and the
# settings window without touching a pane, and in the main window the
# focused pane; tabs and panes opened and closed over and over; Ctrl+Shift+Q
# quits in order, the last session written and no shell left behind.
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
# Pictures a person can look at, kept with the build's test output.
pictures="$(pwd)/test-output/e2e"
mkdir -p "$pictures"
picture() { xwd -silent -root | python3 "$here/xwd-count.py" 000000 "$pictures/$1.png" >/dev/null || fail "no picture $1"; }
# The panes of the last session as written.
panes() { python3 - "$session" "$1" <<'PY'
import json, sys
try:
    s = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    sys.exit(1)
def leaves(n):
    if isinstance(n, dict):
        return (1 if "leaf" in n else 0) + sum(leaves(v) for v in n.values())
    if isinstance(n, list):
        return sum(leaves(v) for v in n)
    return 0
sys.exit(0 if leaves(s.get("workspace", {}).get("tabs", [])) == int(sys.argv[2]) else 1)
PY
}
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
activateNamed() {
  waitFor 20 visible "$1" || fail "no window \"$1\""
  local w
  w=$(xdotool search --onlyvisible --name "^$1\$" | tail -n1)
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $w ]" || fail "\"$1\" is not active"
}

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

# Command jumps: a pink block, then two commands of three hundred lines
# each. Ctrl+Shift+PgUp twice brings the block's command to the top of the
# pane, drawn there at once; Ctrl+Shift+PgDn takes the view on to the next
# command, and the block leaves the screen again. In a tab of its own: the
# find above cleared its screen in place, and a mark of a line clear has
# rewritten is still a mark.
xdotool key ctrl+shift+t
waitFor 20 panes 2 || fail "no tab for the jumps"
typeUntil 'echo ok > ~/jump-tab' test -s "$HOME/jump-tab" || fail "the new tab did not run a command"
base=$(colourCount fa02c8)
typeLine "printf '\\033[48;2;250;2;200m%60s\\033[0m\\n' ''; seq 1 300; touch ~/first-long"
waitFor 20 test -e "$HOME/first-long" || fail "the first long command did not run"
typeLine "seq 1 300; touch ~/second-long"
waitFor 20 test -e "$HOME/second-long" || fail "the second long command did not run"
waitFor 30 commandsEnded || true
waitFor 20 hidden fa02c8 "$base" || fail "the pink block is still on screen below six hundred lines"
xdotool key ctrl+shift+Prior
sleep 0.5
xdotool key ctrl+shift+Prior
waitFor 5 shown fa02c8 "$base" || fail "Ctrl+Shift+PgUp moved the view, but the pane does not show the command"
picture controls-jump-previous
xdotool key ctrl+shift+Next
waitFor 5 hidden fa02c8 "$base" || fail "Ctrl+Shift+PgDn did not redraw the pane at the next command"
picture controls-jump-next
# The jumps' tab closes: one pane is left.
xdotool key ctrl+shift+w
waitFor 20 panes 1 || fail "Ctrl+Shift+W did not close the jumps' tab"

# Close routing: with two panes, Ctrl+Shift+W in the shortcut reference, the
# security log and the settings window closes that window; the panes stay.
xdotool key ctrl+shift+d
waitFor 20 panes 2 || fail "no second pane"
xdotool key ctrl+shift+question
activateNamed 'Keyboard Shortcuts'
picture controls-close-reference-before
xdotool key ctrl+shift+w
waitFor 20 gone 'Keyboard Shortcuts' || fail "Ctrl+Shift+W left the shortcut reference open"
activateMain
xdotool key ctrl+shift+k
waitFor 20 visible 'Command Palette' || fail "no palette"
xdotool type --delay 15 'SECURITY LOG'
xdotool key Return
activateNamed 'Security Log'
xdotool key ctrl+shift+w
waitFor 20 gone 'Security Log' || fail "Ctrl+Shift+W left the security log open"
openSettings
picture controls-close-settings-before
xdotool key ctrl+shift+w
waitFor 20 closedSettings || fail "Ctrl+Shift+W left the settings window open"
activateMain
sleep 2  # a closed pane would be in the last session by now
panes 2 || fail "Ctrl+Shift+W in another window closed a pane"
picture controls-close-after
# With the main window in front it closes the focused pane.
xdotool key ctrl+shift+w
waitFor 20 panes 1 || fail "Ctrl+Shift+W in the main window did not close the focused pane"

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
