#!/usr/bin/env bash
# The real korvex under a virtual X server and a window manager: a line
# longer than half the pane, printed in three colours (its start red, its
# middle green, its end blue), goes through a split to the right, the
# split's close and a smaller and larger window. Each colour keeps every
# pixel it had, and find finds the word in the line's middle.
# Usage: korvex-reflow.sh path/to/korvex
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus; only the pids started here are stopped.
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
session="$XDG_DATA_HOME/Korvex/lastSession.json"
startWindowManager
startKorvex
eval "$(xdotool getwindowgeometry --shell "$window")"
width0=$WIDTH height0=$HEIGHT
clickPane() { xdotool mousemove --window "$window" 40 $((HEIGHT / 2)) click 1; }
line() {  # typed into the pane under the pointer, then Return
  clickPane
  xdotool type --delay 15 "$1"
  xdotool key Return
}
splits() {  # how many splits the window's tab holds now, from the saved session
  python3 - "$session" <<'PY'
import json, sys
try:
    s = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    print(-1); sys.exit(0)
def count(n):
    if isinstance(n, dict): return ("ratio" in n) + sum(count(v) for v in n.values())
    if isinstance(n, list): return sum(count(v) for v in n)
    return 0
tabs = s.get("workspace", {}).get("tabs", [])
print(count(tabs[-1]) if tabs else -1)
PY
}
splitsAre() { [ "$(splits)" = "$1" ]; }
marked() { (($(colourCount ff9632) > 200)); }

# Three quarters of the pane's width: red START…, green …MIDDLETOKEN…, blue …END.
cat >"$HOME/long.sh" <<'SH'
n=$(tput cols); q=$((n / 4))
run() { printf "%$1s" "" | tr ' ' "$2"; }
printf '\033[48;2;255;0;0mSTART%s\033[48;2;0;255;0m%sMIDDLETOKEN%s\033[48;2;0;0;255m%sEND\033[0m\n' \
  "$(run $((q - 5)) a)" "$(run $(((q - 11) / 2)) b)" "$(run $((q - 11 - (q - 11) / 2)) c)" "$(run $((q - 3)) d)"
touch "$HOME/printed"
SH
for ((try = 0; try < 6; try++)); do
  line 'clear; sh ~/long.sh'
  waitFor 5 test -e "$HOME/printed" && break
done
test -e "$HOME/printed" || fail "typing did not reach the shell"
sleep 1
picture() { xwd -silent -id "$window" | python3 "$here/xwd-count.py" 000000 "$(dirname "$korvex")/e2e-reflow-$1.png" >/dev/null; }
picture 1-printed
red=$(colourCount ff0000) green=$(colourCount 00ff00) blue=$(colourCount 0000ff)
((red > 1000 && green > 1000 && blue > 1000)) || fail "the line does not show: $red $green $blue"
same() {  # the colour's pixels now, against a count from before
  local now; now=$(colourCount "$1")
  ((now * 100 >= $2 * 99 && now * 100 <= $2 * 101))
}

# Split to the right: the line wraps in the narrower pane (dimmed while the
# new pane has the keyboard, so its colours are looked at once it is back).
xdotool key ctrl+shift+d
waitFor 20 splitsAre 1 || fail "no split"
sleep 1
picture 2-split
# Closed again (the new pane has the keyboard), then the window smaller and
# back to its size.
xdotool key ctrl+shift+w
waitFor 20 splitsAre 0 || fail "the split did not close"
xdotool windowsize "$window" $((width0 * 3 / 4)) $((height0 * 3 / 4))
sleep 1
xdotool windowsize "$window" "$width0" "$height0"
sleep 1
for colour in ff0000:$red 00ff00:$green 0000ff:$blue; do
  waitFor 10 same "${colour%%:*}" "${colour#*:}" ||
    fail "after the split, its close and the resize ${colour%%:*} shows $(colourCount "${colour%%:*}") pixels, not ${colour#*:}"
done
picture 3-closed-and-resized

# Find finds the middle of the line: its match is marked in the pane.
xdotool key ctrl+shift+f
sleep 0.5
xdotool type --delay 15 MIDDLETOKEN
waitFor 10 marked || fail "find did not mark the middle of the line"
xdotool key Escape

quitKorvex
echo "end-to-end reflow: all steps passed"
