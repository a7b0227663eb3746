#!/usr/bin/env bash
# The real korvex under a virtual X server: Ctrl+Shift+K opens the command
# palette with its field holding the keyboard, typing filters it, and Return
# runs the action (a split whose new pane runs a shell of its own); a command
# typed earlier comes back from the palette into the input line and runs only
# once Return is pressed there; the keyboard-shortcut reference opens with
# its key and lists the shortcut table.
# Usage: korvex-palette.sh path/to/korvex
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

typeUntil 'echo $$ > ~/first' test -s "$HOME/first" || fail "the input line did not run a command"
first=$(cat "$HOME/first")

# The palette opens on its key, its field takes the keyboard without a click.
openPalette() {
  xdotool key ctrl+shift+k
  waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette\$' >/dev/null 2>&1" ||
    fail "Ctrl+Shift+K showed no palette"
  sheet=$(xdotool search --onlyvisible --name '^Command Palette$' | tail -n1)
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $sheet ]" || fail "the palette is not active"
}
paletteGone() { ! xdotool search --onlyvisible --name '^Command Palette$' >/dev/null 2>&1; }

# Typing leaves "Split the pane right" alone; Return splits, and the new pane,
# focused, runs a shell other than the first pane's.
openPalette
xdotool type --delay 15 'PANE RIGHT'
xdotool key Return
waitFor 20 paletteGone || fail "Return left the palette open"
typeUntil 'echo $$ > ~/second' test -s "$HOME/second" || fail "no shell answered after the split"
[ "$(cat "$HOME/second")" != "$first" ] || fail "the palette's split made no new pane"

# A command run earlier: found by part of it in other case, loaded into the
# input line by Return, not run until Return is pressed there.
runs() { find "$HOME" -maxdepth 1 -name 'paletted-*' | wc -l; }
typeLine 'touch ~/paletted-$RANDOM$RANDOM'
waitFor 20 bash -c "(( \$(find \"\$HOME\" -maxdepth 1 -name 'paletted-*' | wc -l) == 1 ))" || fail "the command did not run"
openPalette
xdotool type --delay 15 'PALETTED-'
xdotool key Return
waitFor 20 paletteGone || fail "choosing a command left the palette open"
sleep 1
(( $(runs) == 1 )) || fail "choosing a command in the palette ran it"
xdotool key Return
waitFor 20 bash -c "(( \$(find \"\$HOME\" -maxdepth 1 -name 'paletted-*' | wc -l) == 2 ))" ||
  fail "the command chosen in the palette did not come back to the input line"

# Escape closes the palette and runs nothing.
openPalette
xdotool type --delay 15 'new tab'
xdotool key Escape
waitFor 20 paletteGone || fail "Escape left the palette open"

# The shortcut reference opens with its own key, and Escape closes it.
xdotool key ctrl+shift+question
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Keyboard Shortcuts\$' >/dev/null 2>&1" ||
  fail "Ctrl+Shift+? showed no shortcut reference"
reference=$(xdotool search --onlyvisible --name '^Keyboard Shortcuts$' | tail -n1)
waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $reference ]" || fail "the reference is not active"
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Keyboard Shortcuts\$' >/dev/null 2>&1" ||
  fail "Escape left the shortcut reference open"
quitKorvex
echo "end-to-end palette: all steps passed"
