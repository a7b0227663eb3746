#!/usr/bin/env bash
# The real korvex under a virtual X server, its settings window driven from
# the keyboard as a person would: Ctrl+, opens it; a font size chosen there
# reaches the pane and "config.json" only with Apply, and Escape drops an
# unapplied one; a policy pack imported from a file refuses the command it
# denies at once; the Locked Down profile asks before removing a file; dry
# run turned on there keeps commands from running; a restart keeps all of it.
# Usage: korvex-settings.sh path/to/korvex
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus; only the pids started here are stopped.
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
config="$XDG_DATA_HOME/Korvex/config.json"
cat >"$HOME/team.korvex-policy.json" <<'PACK'
{"schemaVersion":1,"name":"Team","rules":[{"pattern":"touch ~/denied","match":"substring","action":"deny","message":"Not on this team."}]}
PACK
startWindowManager
startKorvex

# The harness's settings helpers serve; this asks the stored record.
stored() { json "$config" "$1"; }  # a python expression over it, true or not
backToTheLine() {
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 0.5
}
clearTheLine() {
  xdotool key End
  xdotool key --repeat 60 --delay 10 BackSpace
}

# A new tab takes the keyboard at its prompt: the input line.
xdotool key ctrl+shift+t
sleep 1
typeUntil 'touch ~/ready' test -e "$HOME/ready" || fail "the shell did not start"
waitFor 30 commandsEnded || true
sleep 1
before=$(colourCount d6d6d6)

# The keyboard starts on the tabs: Right picks Terminal, Tab walks to the
# slider (shell, suggestions, theme, font size), End takes it to 24, Return applies.
openSettings
xdotool key Right
for _ in 1 2 3 4; do xdotool key Tab; done
xdotool key End
stored '"terminal" in c and c["terminal"]["fontSize"] == 24' && fail "the font size was stored before Apply"
xdotool key Return
waitFor 30 closedSettings || fail "Apply did not close the settings window"
waitFor 30 stored 'c["terminal"]["fontSize"] == 24' || fail "Apply did not store the font size"
backToTheLine
sleep 1
after=$(colourCount d6d6d6)
((after > before + 1000)) || fail "the pane's text did not grow with the font size ($before → $after pixels)"

# The window opens on the tab it showed last; Escape drops the change.
openSettings
for _ in 1 2 3 4; do xdotool key Tab; done
xdotool key Home
xdotool key Escape
waitFor 30 closedSettings || fail "Escape did not close the settings window"
sleep 1
stored 'c["terminal"]["fontSize"] == 24' || fail "Escape applied the font size"

# Security: Tab walks enforcement, dry run, high-risk confirmation (the
# critical toggle is disabled), the two host profile buttons and then
# "Import a pack…"; its file dialog takes the path typed into its name field.
openSettings
xdotool key Right
for _ in 1 2 3 4 5 6; do xdotool key Tab; done
xdotool key space
dialogShown() { (($(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) > 2)); }
waitFor 30 dialogShown || fail "Import a pack… showed no file dialog"
sleep 1
xdotool type --delay 15 "$HOME/team.korvex-policy.json"
xdotool key Return
waitFor 30 stored 'c["security"]["policyPack"]["name"] == "Team"' || fail "the imported pack was not stored"
waitFor 30 bash -c "((\$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) == 2))" ||
  fail "the file dialog did not close"
xdotool windowactivate --sync "$settings" >/dev/null 2>&1 || true
sleep 0.5
xdotool key Escape
waitFor 30 closedSettings || fail "Escape did not close the settings window after the import"

backToTheLine
typeLine 'touch ~/denied'
sleep 3
test -e "$HOME/denied" && fail "the command the imported pack denies ran"
clearTheLine
typeUntil 'touch ~/allowed' test -e "$HOME/allowed" || fail "a command the pack allows did not run"

# The safety profile, from the palette: Locked Down asks before a line that removes a file.
printf 'keep\n' >"$HOME/victim"
xdotool key ctrl+shift+k
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette\$' >/dev/null 2>&1" || fail "Ctrl+Shift+K showed no palette"
sleep 0.5
xdotool type --delay 15 'Safety Profile: Locked Down'
xdotool key Return
profileStored() { grep -q '"korvex.safetyProfile":{"string":"lockedDown"}' "$XDG_CONFIG_HOME/Korvex/defaults.json"; }
waitFor 30 profileStored || fail "the palette did not set the Locked Down profile"
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Command Palette\$' >/dev/null 2>&1" || fail "the palette stayed open"
# A new tab's input line takes the keyboard: lines typed there pass the gate.
backToTheLine
xdotool key ctrl+shift+t
sleep 1
typeUntil 'touch ~/profiled' test -e "$HOME/profiled" || fail "the new tab's shell did not start"
# Removing a file runs at once under Personal; Locked Down asks first.
typeLine 'rm ~/victim'
windows() { xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l; }
confirmShown() { (($(windows) > 1)); }
waitFor 30 confirmShown || fail "Locked Down let rm run without asking"
test -e "$HOME/victim" || fail "Locked Down let rm run before it was confirmed"
dialog=$(xdotool search --onlyvisible --classname korvex | grep -vx "$window" | tail -n1)
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
xdotool key Escape
waitFor 20 bash -c "((\$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) == 1))" ||
  fail "Escape did not cancel the confirmation"
test -e "$HOME/victim" || fail "the cancelled rm ran"
backToTheLine
clearTheLine

# Dry run: the second control of the Security tab, applied with Return.
openSettings
xdotool key Tab Tab
xdotool key space
xdotool key Return
waitFor 30 closedSettings || fail "Apply did not close the settings window"
waitFor 30 stored 'c["security"]["startInDryRunMode"] is True' || fail "Apply did not store dry run"
backToTheLine
waitFor 30 commandsEnded || true
typeLine 'touch ~/dry'
sleep 3
test -e "$HOME/dry" && fail "a command ran with dry run applied"

# A restart keeps what was applied and imported.
quitKorvex
startKorvex
stored 'c["terminal"]["fontSize"] == 24 and c["security"]["startInDryRunMode"] is True and c["security"]["policyPack"]["name"] == "Team"' ||
  fail "the restart lost the applied settings"
profileStored || fail "the restart lost the safety profile"
xdotool key ctrl+shift+t
sleep 2
typeLine 'touch ~/dry-again'
sleep 3
test -e "$HOME/dry-again" && fail "a command ran after the restart with dry run applied"

quitKorvex
echo "end-to-end settings: all steps passed"
