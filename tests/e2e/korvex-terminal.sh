#!/usr/bin/env bash
# The real korvex under a virtual X server and a window manager, used as a
# terminal: keys typed through the X keyboard reach the shell as the bytes
# Linux programs expect, and a line taken with a triple click is pasted with
# the middle button from the PRIMARY selection; shortcuts on shifted symbols
# fire.
# Usage: korvex-terminal.sh path/to/korvex
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus; only the pids started here are stopped.
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
started=()
stopAll() {
  local pid child
  for pid in "${started[@]}"; do
    for child in $(pgrep -P "$pid" 2>/dev/null); do kill -TERM "$child" 2>/dev/null || true; done
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${KORVEX_E2E_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap stopAll EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -n "${window:-}" ] && xwd -silent -id "$window" 2>/dev/null | python3 "$here/xwd-count.py" 000000 "$work/failed.png" >/dev/null 2>&1
  tail -n 20 "$work/korvex.log" >&2 2>/dev/null || true
  exit 1
}
until_true() {  # seconds, then a command
  local end=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < end)) || return 1; sleep 0.2; done
}

mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
until_true 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")" HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS
# Qt's xcb start trips ASan's strict string checks inside libxkbcommon-x11.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=($!)
until_true 60 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "no window manager"

dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
runner=$!
started+=($runner)
until_true 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
window=$(xdotool search --onlyvisible --classname korvex | tail -n1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
until_true 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" || fail "the window is not active"

# The terminal's first row, in window coordinates: under the menu bar and the
# tab bar, inside the pane's inset.
eval "$(xdotool getwindowgeometry --shell "$window")"
firstRowY=60
at() { xdotool mousemove --window "$window" "$@"; }  # x y, then what to do there
line() {  # a click into the pane (typing goes to the terminal), then a line
  at $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  xdotool type --delay 15 "$1"
  xdotool key Return
}
for ((try = 0; try < 6; try++)); do
  line 'echo ok > ~/started'
  until_true 5 test -s "$HOME/started" && break
done
test -s "$HOME/started" || fail "typing did not reach the shell"

# Keys through the X keyboard, read raw: Ctrl+[ ESC, Ctrl+/ US, Shift+Return
# CR, Ctrl+Backspace BS, Keypad Enter CR, Alt+Shift+B ESC B, Ctrl+Space NUL,
# Ctrl+J LF, Ctrl+M CR.
line 'stty raw -echo; touch ~/raw; head -c 10 > ~/keys; stty sane'
until_true 10 test -e "$HOME/raw" || fail "the raw reader did not start"
sleep 0.5
for key in ctrl+bracketleft ctrl+slash shift+Return ctrl+BackSpace KP_Enter alt+shift+b ctrl+space ctrl+j ctrl+m; do
  xdotool key "$key"
done
until_true 10 bash -c '[ "$(stat -c %s ~/keys 2>/dev/null)" = 10 ]' || true
got=$(od -An -tx1 "$HOME/keys" | tr -d ' \n')
[ "$got" = 1b1f0d080d1b42000a0d ] || fail "keys reached the shell as $got, not 1b1f0d080d1b42000a0d"

# A triple click takes the line; the middle button pastes it into cat.
line "clear; echo 'alpha beta'; touch ~/cleared"
until_true 10 test -e "$HOME/cleared" || fail "clear did not run"
sleep 0.5
at 40 "$firstRowY" click --repeat 3 --delay 80 1
xdotool type --delay 15 'cat > ~/primary'
xdotool key Return
sleep 1
at $((WIDTH / 2)) $((HEIGHT / 2)) click 2
xdotool key Return ctrl+d
until_true 10 grep -qx 'alpha beta' "$HOME/primary" ||
  fail "the middle button pasted '$(cat "$HOME/primary" 2>/dev/null)', not the line"

# Shortcuts on shifted symbols, typed as people type them on X11.
config="$XDG_DATA_HOME/Korvex/config.json"
xdotool key ctrl+shift+plus
until_true 10 grep -qs '"fontSize":13' "$config" || fail "Ctrl+Shift++ did not increase the font size"
xdotool key ctrl+shift+question
# The window, or (while it is not built) the log line of its scene.
shortcutsShown() {
  xdotool search --onlyvisible --name "^Keyboard Shortcuts$" >/dev/null 2>&1 || grep -q '"keyboard-shortcuts"' "$work/korvex.log"
}
until_true 10 shortcutsShown || fail "Ctrl+Shift+? did not open the keyboard shortcuts"

for pid in $(pgrep -P "$runner" -x korvex); do kill -TERM "$pid"; done
rc=0
wait "$runner" 2>/dev/null || rc=$?
((rc == 0)) || fail "korvex ended with status $rc (a sanitizer report is in its log)"
echo "end-to-end terminal: all steps passed"
