#!/usr/bin/env bash
# The real korvex under a virtual X server with a window manager, driven as a
# person would: a shell in a tab, a second tab that takes the keyboard
# without a click, a plain-language request answered by a loopback local
# model server and its proposal run from the keyboard, a split, echo seen in
# the pane, a divider dragged past both edges, output left to a hidden tab,
# the window shrunk, then quit and start again.
# Usage: korvex-window.sh path/to/korvex path/to/korvex-e2e-model-server
# Everything is private to the run: HOME and XDG folders, the X display
# (a free one, chosen by Xvfb), the window manager, the session bus, the
# model server and the settings that point the program at it.
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
session="$XDG_DATA_HOME/Korvex/lastSession.json"

# The local model server, and settings that choose it and its model; its
# port reaches the program as the local model server's own variable does.
# Every chat is answered with a command that paints a blue block.
mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
"$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model "$work/model-port" "$work/model-requests" \
  "printf '\\033[48;2;0;0;255m%400s\\033[0m\\n' ''" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager

start() {
  startKorvex
  clickPane
}
clickPane() {  # the pane under the middle of the window takes the keyboard
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH * 3 / 4)) $((HEIGHT / 2)) click 1
}
moreThan() { local n; n=$(colourCount "$1") && ((n > $2)); }
query() { python3 - "$session" "$@" <<'PY'
import json, sys
try:
    s = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    sys.exit(1)
what = sys.argv[2]
tabs = s.get("workspace", {}).get("tabs", [])
def splits(n, out):
    if isinstance(n, dict):
        if "ratio" in n: out.append(n)
        for v in n.values(): splits(v, out)
    elif isinstance(n, list):
        for v in n: splits(v, out)
    return out
if what == "tabs":
    sys.exit(0 if len(tabs) == int(sys.argv[3]) else 1)
found = splits(tabs[-1], []) if tabs else []
if what == "split":
    sys.exit(0 if found else 1)
if what == "ratio":
    sys.exit(0 if found and abs(found[0]["ratio"] - float(sys.argv[3])) < 1e-6 else 1)
sys.exit(2)
PY
}

start
# A real shell in the first tab.
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the shell"
shellPid=$(cat "$HOME/typed")
grep -qx "$(readlink "/proc/$shellPid/exe")" /etc/shells || fail "pid $shellPid is not a shell"

# A second tab takes the keyboard without a click: at its prompt, the input line.
xdotool key ctrl+shift+t
waitFor 20 query tabs 2 || fail "no second tab"
rm -f "$HOME/typed"
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the new tab's shell"
[ "$(cat "$HOME/typed")" != "$shellPid" ] || fail "the new tab's line went to the first tab's shell"

# A plain-language request goes to the model server; its proposal shows
# with the Run button in the accent colour, and Return runs it in the shell.
accent=$(colourCount 308cc6)
typeLine "please paint a blue block"
waitFor 20 grep -qs '/api/chat .*please paint a blue block' "$work/model-requests" ||
  fail "the request did not reach the model server"
waitFor 20 moreThan 308cc6 $((accent + 300)) || fail "no proposal shows"
moreThan 0000ff 2000 && fail "the proposal ran before Run"
xdotool key Return
waitFor 20 moreThan 0000ff 2000 || fail "the proposal's output is not in the pane"

# A split of the second tab.
xdotool key ctrl+shift+d
waitFor 20 query split || fail "no split"

# echo typed into the new pane shows there: a magenta block it prints.
clickPane
typeUntil "echo -e '\\e[48;2;255;0;255m'\"\$(printf '%400s')\"'\\e[0m'" moreThan ff00ff 2000 || fail "the echo is not in the pane"

# The divider dragged past each edge stops at 10 % and 90 %.
eval "$(xdotool getwindowgeometry --shell "$window")"
# Ctrl+Shift+D puts the new pane beside the old one: the divider stands at
# the middle of the window's width.
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2))
xdotool mousedown 1
for x in $((WIDTH / 2 - 10)) $((WIDTH / 4)) 20 0; do
  xdotool mousemove --window "$window" "$x" $((HEIGHT / 2)); sleep 0.05
done
xdotool mouseup 1
waitFor 20 query ratio 0.1 || fail "the divider did not stop at 10 %"
dividerX=$((WIDTH / 10))
xdotool mousemove --window "$window" "$dividerX" $((HEIGHT / 2))
xdotool mousedown 1
for x in $((dividerX + 10)) $((WIDTH / 2)) $((WIDTH - 20)) $((WIDTH - 1)); do
  xdotool mousemove --window "$window" "$x" $((HEIGHT / 2)); sleep 0.05
done
xdotool mouseup 1
waitFor 20 query ratio 0.9 || fail "the divider did not stop at 90 %"

# Output made while its tab is hidden is there on return: a cyan block.
typeLine "clear; sleep 2; echo -e '\\e[48;2;0;255;255m'\"\$(printf '%400s')\"'\\e[0m'; touch \"\$HOME/hidden\""
xdotool key ctrl+Prior
waitFor 30 test -e "$HOME/hidden" || fail "the hidden tab's shell stopped"
moreThan 00ffff 2000 && fail "the hidden tab's output shows in the other tab"
xdotool key ctrl+Next
waitFor 20 moreThan 00ffff 2000 || fail "the hidden tab's output is not there on return"

# The window does not shrink below its minimum.
xdotool windowsize "$window" 300 200
waitFor 10 bash -c "xwininfo -id $window | grep -q 'Width: 720'" || true
geometry=$(xwininfo -id "$window")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
((w >= 720 && h >= 460)) || fail "the window shrank to ${w}x${h}"

quitKorvex
query tabs 2 || fail "the last session does not hold the two tabs"

# Started again, the two tabs come back.
rm -f "$HOME/typed"
start
typeUntil "echo restored > \"\$HOME/typed\"" grep -qs restored "$HOME/typed" || fail "no shell after the restart"
xdotool key ctrl+Prior
xdotool key ctrl+shift+w
quitKorvex
# Closing the first leaves the second as it was left: restored with its split.
waitFor 20 query tabs 1 || fail "the tabs were not restored"
query ratio 0.9 || fail "the second tab came back without its split"
echo "end-to-end: all steps passed"
