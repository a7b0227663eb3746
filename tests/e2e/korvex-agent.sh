#!/usr/bin/env bash
# An agent run in the real korvex under a virtual X server: "/agent" and a
# task open the agent bar; the loopback model's scripted conversation first
# proposes a file write, whose approval card shows its contents (a picture of
# the window is kept), and Approve writes exactly those bytes; then it
# proposes a command, Return on it runs it in the shell, and the run reaches
# its summary. The program logs each stage the bar shows.
# Usage: korvex-agent.sh path/to/korvex path/to/korvex-e2e-model-server
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
pictures="$(pwd)/test-output/e2e"
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
# The debug log says where the write card's Approve button sits.
export KORVEX_DEBUG=1
audit="$XDG_DATA_HOME/Korvex/security-audit.jsonl"

mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
# The plan, a file write, a command, then done; each answers only its own
# kind of request, in this order.
cat >"$work/replies" <<'REPLIES'
WHEN sketch a SHORT plan
Plan:
1. Write the notes
2. Make the build folder
---
WHEN single next shell command
WRITE_FILE: notes.txt
```
hello agent
	indented line
```
---
WHEN single next shell command
COMMAND: mkdir agent-build
---
WHEN Steps run so far
DONE: Wrote the notes and made the agent-build folder.
---
REPLIES
KORVEX_E2E_REPLIES="$work/replies" "$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model \
  "$work/model-port" "$work/model-requests" "DONE: nothing more" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager
startKorvex
cd "$HOME"
shown() { grep -qF "$1" "$work/korvex.log"; }

# The shell may still be starting; the task is typed once the prompt is
# there (an echo reaching the shell shows it).
typeUntil 'echo up > "$HOME/up"' test -s "$HOME/up" || fail "the shell never took a line"
typeLine "/agent write notes and make a build folder"
waitFor 60 shown "Agent bar 0 / 15 awaiting approval of a file write to $HOME/notes.txt" ||
  fail "the bar did not show the proposed file write"
grep -qs '/api/chat .*write notes and make a build folder' "$work/model-requests" || fail "the task did not reach the model"
[ -e "$HOME/notes.txt" ] && fail "the file was written before it was approved"
waitFor 20 shown "File-write card's Approve at " || fail "the card's Approve button was not laid out"
mkdir -p "$pictures"
xwd -silent -id "$window" | python3 "$here/xwd-count.py" 000000 "$pictures/agent-write-card.png" >/dev/null ||
  fail "no picture of the write card"
# Approve where the card says its button is; the latest place counts.
approveAt() {
  local at
  at=$(grep -oE "File-write card's Approve at [0-9]+,[0-9]+" "$work/korvex.log" | tail -n1 | grep -oE '[0-9]+,[0-9]+')
  xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
}
approved=
for ((try = 0; try < 4; try++)); do
  approveAt
  waitFor 10 test -e "$HOME/notes.txt" && approved=1 && break
done
[ -n "$approved" ] || fail "the approved write did not happen"
printf 'hello agent\n\tindented line\n' >"$work/expected-notes"
cmp "$work/expected-notes" "$HOME/notes.txt" || fail "what was written is not what the card showed"
waitFor 20 grep -qs '"command":"WRITE_FILE: '"$HOME"'/notes.txt' "$audit" || fail "no audit record of the write"

# The next step waits in the input line: Return approves it.
waitFor 60 shown "Agent bar 1 / 15 awaiting approval" || fail "the bar did not advance to the command step"
[ -e "$HOME/agent-build" ] && fail "the step ran before it was approved"
xdotool key Return
waitFor 60 test -d "$HOME/agent-build" || fail "the approved step did not run"
waitFor 60 shown "Agent bar 2 / 15 finished: Wrote the notes and made the agent-build folder." ||
  fail "the run did not reach its summary"
# The step's own decision is in the audit, as the model's.
waitFor 20 grep -qs '"command":"mkdir agent-build"' "$audit" || fail "no audit record of the step"
quitKorvex
echo "PASS"
