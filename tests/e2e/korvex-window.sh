#!/usr/bin/env bash
# The real korvex under a virtual X server, driven as a person would: type
# into the shell, open a tab, split, drag a divider past the edge, leave
# output to a hidden tab, shrink the window, quit and start again.
# Usage: korvex-window.sh path/to/korvex
# KORVEX_E2E_GRAB, when set, names a program that saves the screen to the
# PNG path it is given (a person's look at the hidden-tab step).
# Not yet registered with ctest: with no window manager the window never
# becomes active, so its Ctrl+Shift shortcuts do not fire (typing sent to
# the window does arrive); the steps from the new tab on still fail.
set -euo pipefail
korvex=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do pkill -TERM -P "$pid" -x korvex 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
waitFor() {  # seconds, then a command that must come true
  local limit=$1; shift
  for ((i = 0; i < limit * 10; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
waitFor 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" \
  SHELL=/bin/bash QT_QPA_PLATFORM=xcb
session="$XDG_DATA_HOME/Korvex/lastSession.json"

start() {
  dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
  runner=$!
  pids+=($runner)
  waitFor 15 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
  window=$(xdotool search --classname korvex | tail -n1)
  sleep 1.5  # the first prompt
}
quit() {
  local pid
  pid=$(pgrep -P "$runner" -x korvex || true)
  [ -n "$pid" ] && kill -TERM "$pid"
  wait "$runner" 2>/dev/null || true
}
typeLine() {
  xdotool type --window "$window" --delay 20 "$1" 2>/dev/null
  xdotool key --window "$window" Return 2>/dev/null
}

start
typeLine "echo typed-into-pane > \"\$HOME/typed\""
waitFor 10 test -s "$HOME/typed" || fail "typing did not reach the shell"

xdotool key ctrl+shift+t 2>/dev/null
sleep 1
xdotool key ctrl+shift+d 2>/dev/null
sleep 1
# The split's divider lies at the middle of the pane area; drag it far left.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) mousedown 1
for x in $((WIDTH / 2 - 20)) 200 50 0; do xdotool mousemove --window "$window" "$x" $((HEIGHT / 2)); sleep 0.1; done
xdotool mouseup 1

# Output made while its tab is hidden arrives all the same.
typeLine "sleep 1; echo made-while-hidden > \"\$HOME/hidden\""
[ -n "${KORVEX_E2E_GRAB:-}" ] && "$KORVEX_E2E_GRAB" /tmp/kvx-e2e-1.png
xdotool key ctrl+Prior 2>/dev/null
waitFor 10 test -s "$HOME/hidden" || fail "the hidden tab's shell stopped"
xdotool key ctrl+Next 2>/dev/null

# The window keeps its minimum size hint.
xprop -id "$window" WM_NORMAL_HINTS | grep -q "minimum size: 720 by 460" || fail "no 720x460 minimum"

sleep 1.5  # the last-session save
quit
python3 - "$session" <<'PY' || fail "the last session is not as left"
import json, sys
s = json.load(open(sys.argv[1]))
tabs = s["tabs"]
assert len(tabs) == 2, tabs
def ratios(node):
    if "split" in node or "ratio" in json.dumps(node):
        found = []
        def walk(n):
            if isinstance(n, dict):
                if "ratio" in n: found.append(n["ratio"])
                for v in n.values(): walk(v)
            elif isinstance(n, list):
                for v in n: walk(v)
        walk(node)
        return found
    return []
r = ratios(tabs[1])
assert r and abs(r[0] - 0.1) < 1e-9, r
PY

start
sleep 1.5
quit
python3 -c "import json,sys; assert len(json.load(open(sys.argv[1]))['tabs']) == 2" "$session" ||
  fail "the tabs were not restored"
echo "end-to-end: all steps passed"
