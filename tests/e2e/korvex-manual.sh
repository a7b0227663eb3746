#!/usr/bin/env bash
# The real korvex under a virtual X server: Help ▸ Korvex Manual… opens the
# manual at "getting-started"; Ctrl+Shift+F puts the keyboard in its search
# field, and a word only one page holds finds that page and shows it; Escape
# closes the window, and the palette's "Korvex Manual" opens it afresh.
# Which page shows is read from the program's debug log.
# Usage: korvex-manual.sh path/to/korvex
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash KORVEX_DEBUG=1
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager
startKorvex

# The shell is up before any window covers the main one.
typeUntil 'echo ready > ~/ready' test -s "$HOME/ready" || fail "the input line did not run a command"

manualShown() { xdotool search --onlyvisible --name '^Korvex Manual$' >/dev/null 2>&1; }
manualActive() {
  local id
  id=$(xdotool search --onlyvisible --name '^Korvex Manual$' 2>/dev/null | tail -n1)
  [ -n "$id" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ]
}
shown() { grep -c "showing the manual page \"$1\"" "$work/korvex.log" || true; }

# The menu bar's first title opens its menu; Left goes round to Help with its
# first item, "Korvex Manual…", chosen; Return takes it.
for ((try = 0; try < 3; try++)); do
  xdotool mousemove --window "$window" 20 10 click 1
  sleep 0.5
  xdotool key Left
  sleep 0.3
  xdotool key Return
  waitFor 10 manualShown && break
  xdotool key Escape Escape
done
manualShown || fail "Help ▸ Korvex Manual… showed no manual"
waitFor 20 manualActive || fail "the manual window is not active"
waitFor 20 bash -c "(( \$(grep -c 'showing the manual page \"getting-started\"' '$work/korvex.log') == 1 ))" ||
  fail "the manual did not open at getting-started"

# Find, while the manual is in front, is its search; one page holds the word.
xdotool key ctrl+shift+f
xdotool type --delay 40 'ed25519'
waitFor 20 bash -c "grep -q 'showing the manual page \"audit-log\"' '$work/korvex.log'" ||
  fail "searching the manual did not show the page that holds the word"

xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Korvex Manual\$' >/dev/null 2>&1" ||
  fail "Escape left the manual open"

# The palette's entry opens it again, afresh: no search, the first page.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" || fail "the main window is not active"
xdotool key ctrl+shift+k
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette\$' >/dev/null 2>&1" || fail "no palette"
xdotool type --delay 15 'korvex manual'
xdotool key Return
waitFor 20 manualShown || fail "the palette's Korvex Manual showed no manual"
waitFor 20 bash -c "(( \$(grep -c 'showing the manual page \"getting-started\"' '$work/korvex.log') == 2 ))" ||
  fail "the manual opened again did not start at getting-started"
quitKorvex
echo "end-to-end manual: all steps passed"
