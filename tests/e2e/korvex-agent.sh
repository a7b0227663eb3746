#!/usr/bin/env bash
# An agent run in the real korvex under a virtual X server: "/agent" and a
# task open the Autopilot panel, the loopback model's scripted conversation
# proposes a step, Return on it runs it in the shell, and the run reaches
# its summary, which the panel shows (the program logs each stage it shows).
# Usage: korvex-agent.sh path/to/korvex path/to/korvex-e2e-model-server
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
audit="$XDG_DATA_HOME/Korvex/security-audit.jsonl"

mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
# The plan, one step, then done; each answers only its own kind of request.
cat >"$work/replies" <<'REPLIES'
WHEN sketch a SHORT plan
Plan:
1. Make the build folder
---
WHEN single next shell command
COMMAND: mkdir agent-build
---
WHEN Steps run so far
DONE: Made the agent-build folder.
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
typeLine "/agent make a build folder"
waitFor 60 shown "Autopilot 0 / 15 awaiting approval" || fail "the panel did not show the proposed step"
grep -qs '/api/chat .*make a build folder' "$work/model-requests" || fail "the task did not reach the model"
[ -e "$HOME/agent-build" ] && fail "the step ran before it was approved"
# The step waits in the input line: Return approves it.
xdotool key Return
waitFor 60 test -d "$HOME/agent-build" || fail "the approved step did not run"
waitFor 60 shown "Autopilot 1 / 15 finished: Made the agent-build folder." || fail "the run did not reach its summary"
# The step's own decision is in the audit, as the model's.
waitFor 20 grep -qs '"command":"mkdir agent-build"' "$audit" || fail "no audit record of the step"
quitKorvex
echo "PASS"
