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
source "$here/harness.sh"
startDisplay
mkdir -p "$XDG_CONFIG_HOME/Korvex"  # past the first-run sheet
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager
startKorvex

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
  waitFor 5 test -s "$HOME/started" && break
done
test -s "$HOME/started" || fail "typing did not reach the shell"

# Keys through the X keyboard, read raw: Ctrl+[ ESC, Ctrl+/ US, Shift+Return
# CR, Ctrl+Backspace BS, Keypad Enter CR, Alt+Shift+B ESC B, Ctrl+Space NUL,
# Ctrl+J LF, Ctrl+M CR.
line 'stty raw -echo; touch ~/raw; head -c 10 > ~/keys; stty sane'
waitFor 10 test -e "$HOME/raw" || fail "the raw reader did not start"
sleep 0.5
for key in ctrl+bracketleft ctrl+slash shift+Return ctrl+BackSpace KP_Enter alt+shift+b ctrl+space ctrl+j ctrl+m; do
  xdotool key "$key"
done
waitFor 10 bash -c '[ "$(stat -c %s ~/keys 2>/dev/null)" = 10 ]' || true
got=$(od -An -tx1 "$HOME/keys" | tr -d ' \n')
[ "$got" = 1b1f0d080d1b42000a0d ] || fail "keys reached the shell as $got, not 1b1f0d080d1b42000a0d"

# A triple click takes the line; the middle button pastes it into cat.
line "clear; echo 'alpha beta'; touch ~/cleared"
waitFor 10 test -e "$HOME/cleared" || fail "clear did not run"
sleep 0.5
at 40 "$firstRowY" click --repeat 3 --delay 80 1
xdotool type --delay 15 'cat > ~/primary'
xdotool key Return
sleep 1
at $((WIDTH / 2)) $((HEIGHT / 2)) click 2
xdotool key Return ctrl+d
waitFor 10 grep -qx 'alpha beta' "$HOME/primary" ||
  fail "the middle button pasted '$(cat "$HOME/primary" 2>/dev/null)', not the line"

# Shortcuts on shifted symbols, typed as people type them on X11.
config="$XDG_DATA_HOME/Korvex/config.json"
xdotool key ctrl+shift+plus
waitFor 10 grep -qs '"fontSize":13' "$config" || fail "Ctrl+Shift++ did not increase the font size"
# Ctrl+Shift+? belongs to the keyboard shortcuts window; while that window
# is not built its item shows disabled and the key is claimed by nothing.

quitKorvex
echo "end-to-end terminal: all steps passed"
