#!/usr/bin/env bash
# The input line of the real korvex under a virtual X server, typed at as a
# person would: a line typed the moment the window shows, while the alert
# about an outdated local model server comes up, reaches the shell whole; a
# line that exits 127 followed at once by another never runs joined to keys
# that reached the shell's line (the unasked translation waits in the offer
# row), and the audit records what ran; two pasted lines ask
# before either runs; Up recalls the newest command.
# Usage: korvex-input.sh path/to/korvex path/to/korvex-e2e-model-server path/to/korvex-e2e-clipboard
set -euo pipefail
korvex=$1
modelServer=$2
clipboard=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
audit="$XDG_DATA_HOME/Korvex/security-audit.jsonl"

# A local model server older than the minimum, chosen in the settings; every
# chat is answered with a command that must never run unasked.
mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
KORVEX_E2E_SERVER_VERSION=0.5.7 "$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model "$work/model-port" \
  "$work/model-requests" "touch \"\$HOME/model-ran\"" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager

korvexWindows() { xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l; }
# The alert about the old server: a second window of the program.
alertShown() { (($(korvexWindows) > 1)); }
typeLine() {
  xdotool type --delay 40 "$1"
  xdotool key Return
}
# Decisions in the audit file as "ai<TAB>command", one a line.
decisions() { python3 - "$audit" <<'PY'
import json, sys
try:
    lines = open(sys.argv[1]).read().splitlines()
except OSError:
    sys.exit(0)
for l in lines:
    d = json.loads(l)
    if d.get("kind") == "decision":
        print("%s\t%s" % (d.get("ai"), d.get("command")))
PY
}

# The main window: the largest of the program's (the alert may already show).
mainWindow() {
  local id best= area=0 a
  for id in $(xdotool search --onlyvisible --classname korvex 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    a=$((WIDTH * HEIGHT))
    if ((a > area)); then area=$a; best=$id; fi
  done
  echo "$best"
}

# Typed at once: the launch check finds the old server while the keys go in.
dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
runner=$!
pids+=($runner)
waitFor 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
window=$(mainWindow)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" || fail "the window is not active"
line="echo typed-at-launch-with-every-key-in-its-place-0123456789 > \"\$HOME/at-launch\""
typeLine "$line"
waitFor 60 alertShown || fail "no alert about the outdated server"
waitFor 30 test -s "$HOME/at-launch" || fail "the line typed at launch did not reach the shell"
[ "$(cat "$HOME/at-launch")" = "typed-at-launch-with-every-key-in-its-place-0123456789" ] ||
  fail "keys typed at launch were lost: $(cat "$HOME/at-launch")"
[ "$(xdotool getactivewindow)" = "$window" ] || fail "the alert took the keyboard"
alertShown || fail "a typed key answered the alert"

# Exit 127, then the next command typed at once. Keys that land while the
# failed line still runs wait on the shell's line: the input line's text is
# then kept, with the way to clear them, instead of running joined to them.
# Whichever way the keys went, what the audit records is what the shell ran.
hiLine='echo hi > "$HOME/hi"'
typeLine "frobnicate-korvex now"
typeLine "$hiLine"
if ! waitFor 8 test -s "$HOME/hi"; then
  # Kept: Ctrl+C in the input line clears the shell's line, and the line
  # typed again runs alone.
  decisions | grep -q 'HOME/hi' && fail "a kept line reached the audit: $(decisions)"
  xdotool key ctrl+c
  sleep 1
  xdotool key Escape
  sleep 0.3
  typeLine "$hiLine"
  waitFor 30 test -s "$HOME/hi" || fail "echo hi did not run once the shell's line was cleared"
fi
[ "$(cat "$HOME/hi")" = hi ] || fail "echo hi ran as: $(cat "$HOME/hi")"
sleep 2
[ -e "$HOME/model-ran" ] && fail "the model's command ran unasked"
# The unasked translation of the failed line, in the offer row.
keepPicture input-translate-offer "$window"
# The audit line is written by the log's own queue: wait for it.
userEchoAudited() {
  decisions >"$work/decisions"
  grep -qxF "$(printf 'False\t%s' "$hiLine")" "$work/decisions"
}
waitFor 30 userEchoAudited || fail "no audit of echo hi by the user: $(cat "$work/decisions")"
# Every decision that wrote the file is the whole line: no part of it ran
# joined to keys the audit never saw.
grep 'HOME/hi' "$work/decisions" | grep -vxF "$(printf 'False\t%s' "$hiLine")" &&
  fail "a decision holds part of the line: $(cat "$work/decisions")"
grep -q 'model-ran' "$work/decisions" && fail "the model's text reached the audit: $(cat "$work/decisions")"

# Two pasted lines show as two and ask before either runs.
"$clipboard" "$(printf 'echo one > "$HOME/one"\necho two > "$HOME/two"')" >"$work/clipboard.log" 2>&1 &
pids+=($!)
waitFor 20 grep -qs ready "$work/clipboard.log" || fail "the clipboard helper did not start"
before=$(korvexWindows)
xdotool key ctrl+v
sleep 0.5
xdotool key Return
waitFor 20 bash -c "(( \$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) > $before ))" ||
  fail "two pasted lines did not ask"
sleep 1
[ -e "$HOME/one" ] || [ -e "$HOME/two" ] && fail "a pasted line ran before the answer"
xdotool key Escape
sleep 1
[ -e "$HOME/one" ] || [ -e "$HOME/two" ] && fail "a pasted line ran though the question was cancelled"

# Up recalls the newest command, not the oldest.
xdotool key Escape  # the line is emptied
sleep 0.3
rm -f "$HOME/hi" "$HOME/at-launch"
xdotool key Up
sleep 0.3
xdotool key Return
waitFor 30 test -s "$HOME/hi" || fail "Up did not recall the newest command"
[ -e "$HOME/at-launch" ] && fail "Up recalled the oldest command"

quitKorvex
echo "PASS"
