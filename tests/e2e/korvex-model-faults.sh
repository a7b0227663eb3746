#!/usr/bin/env bash
# The real korvex under a virtual X server against a local model server that
# cuts every answer off after its first piece: a plain-language request
# shows no proposal (the piece that arrived is no command), one whole answer
# is asked for, and the program says the answer was cut off; the failing
# readiness check is not repeated while the program sits idle.
# Usage: korvex-model-faults.sh path/to/korvex path/to/korvex-e2e-model-server
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash

mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
# The first piece would paint a blue block if it ran; the rest never comes.
KORVEX_E2E_MODEL_FAULT=truncated "$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model \
  "$work/model-port" "$work/model-requests" \
  "printf '\\033[48;2;0;0;255m%400s\\033[0m\\n' ''" " && touch \"\$HOME/whole\"" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager
# No click: at the shell's prompt the keyboard is the input line's.
startKorvex
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the shell"
moreThan() { local n; n=$(colourCount "$1") && ((n > $2)); }
accent=$(colourCount 308cc6)

# The streamed answer breaks off, the whole one asked for next too.
typeLine "please paint a blue block"
chats() { grep -c '/api/chat .*please paint a blue block' "$work/model-requests" 2>/dev/null || true; }
waitFor 30 bash -c "[ \"\$(grep -c '/api/chat .*please paint a blue block' '$work/model-requests' 2>/dev/null)\" -ge 2 ]" ||
  fail "the cut-off answer was not asked for again ($(chats) requests)"
waitFor 20 grep -qs 'the answer was cut off' "$work/korvex.log" || fail "the cut-off is not reported"
sleep 2
moreThan 308cc6 $((accent + 300)) && fail "a cut-off answer shows as a proposal"
xdotool key Return
sleep 2
moreThan 0000ff 2000 && fail "the piece of a cut-off answer ran"
test -e "$HOME/whole" && fail "a cut-off answer ran whole"

# The launch check failed too (cut off); idle, nothing asks the server again
# and again.
sleep 8
probes=$(grep -c '/api/chat .*Reply with the single word OK' "$work/model-requests" 2>/dev/null || true)
((probes >= 1 && probes <= 2)) || fail "$probes readiness checks reached the server"

quitKorvex
echo "end-to-end: all steps passed"
