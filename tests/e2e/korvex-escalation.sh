#!/usr/bin/env bash
# The escalation model in the real korvex under a virtual X server: the
# settings window's AI tab designates a saved server off this computer as
# the escalation model, which is stored at once (no Apply); a fix thread on
# the local model then fails twice, offers "Try with Escalator", asks for
# cloud consent first (the escalation server hears nothing before it), and
# after consent the escalation server gets the thread, naming the
# designated model, and its fix lands in the input line.
# Usage: korvex-escalation.sh path/to/korvex path/to/korvex-e2e-model-server path/to/korvex-e2e-openai-server
set -euo pipefail
korvex=$1
modelServer=$2
cloudServer=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
# The debug log says where the offer's links sit.
export KORVEX_DEBUG=1
config="$XDG_DATA_HOME/Korvex/config.json"
audit="$XDG_DATA_HOME/Korvex/security-audit.jsonl"

# The active connection: the local model server, whose fix never works.
"$modelServer" "$config" e2e-model "$work/model-port" "$work/model-requests" "COMMAND: ls /no-such-a" \
  >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"
# The escalation model: an OpenAI-compatible server on 127.0.0.2, which
# counts as leaving this computer.
"$cloudServer" 127.0.0.2 "$work/cloud-port" "$work/cloud-requests" "COMMAND: ls /" >"$work/cloud-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/cloud-port" || fail "the escalation server did not start"
id=$(python3 -c 'import uuid; print(str(uuid.uuid4()).upper())')
cat >"$XDG_DATA_HOME/Korvex/custom-servers.json" <<JSON
{"schemaVersion":1,"servers":[{"id":"$id","name":"Escalator","baseURL":"http://127.0.0.2:$(cat "$work/cloud-port")/v1","defaultModel":"big-fixer","requiresKey":false,"adapter":"none","savedAt":"2026-01-01T00:00:00Z"}]}
JSON
chmod 600 "$XDG_DATA_HOME/Korvex/custom-servers.json"

json() {  # a python expression over a JSON file, true or not
  python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))
sys.exit(0 if eval(sys.argv[2]) else 1)' "$1" "$2" 2>/dev/null
}
designated() { json "$config" 'c["llm"].get("escalationConnectionID") == "custom:'"$id"'" and c["llm"].get("escalationModel") == "big-fixer"'; }
settingsWindow() { xdotool search --onlyvisible --name '^Settings' 2>/dev/null | head -n1; }
settingsShown() { [ -n "$(settingsWindow)" ]; }
closedSettings() { ! settingsShown; }
# The latest place of an offer link, once it shows more often than `seen`.
linkCount() { grep -cF "Offer link “$1” at " "$work/korvex.log" || true; }
clickLink() {  # title, times it had been laid out before
  waitFor 60 bash -c "[ \$(grep -cF 'Offer link “$1” at ' '$work/korvex.log' || true) -gt $2 ]" ||
    fail "the offer \"$1\" did not show"
  sleep 0.5
  local at
  at=$(grep -oE "Offer link “$1” at [0-9]+,[0-9]+" "$work/korvex.log" | tail -n1 | grep -oE '[0-9]+,[0-9]+$')
  xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
  xdotool mousemove --window "$window" 1 1  # no tooltip over what comes next
}
ran() { grep -qs "\"command\":\"$1\"" "$audit" && [ "$(grep -cF "\"command\":\"$1\"" "$audit")" -ge "$2" ]; }
# The proposal waits in the input line; Return runs it through the gate.
runProposal() {  # command, times it has run before
  local try
  for ((try = 0; try < 5; try++)); do
    sleep 1
    xdotool key Return
    waitFor 10 ran "$1" $(($2 + 1)) && return 0
  done
  fail "the proposal \"$1\" did not run"
}

startWindowManager
startKorvex
cd "$HOME"

# Settings ▸ AI: Tab walks the tab's controls; typing the server's name in
# the escalation picker chooses it, and the choice is stored at once.
xdotool key ctrl+comma
waitFor 30 settingsShown || fail "Ctrl+, did not open the settings window"
settings=$(settingsWindow)
xdotool windowactivate --sync "$settings" >/dev/null 2>&1 || true
sleep 0.5
for ((tab = 0; tab < 16; tab++)); do
  xdotool key Tab
  sleep 0.2
  xdotool type --delay 30 'Escalator'
  waitFor 3 designated && break
done
designated || fail "the escalation model was not stored from the AI tab"
xdotool key Escape
waitFor 30 closedSettings || fail "Escape did not close the settings window"
designated || fail "closing the window without Apply lost the designation"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# A failed command, then /fix: the local model's fix fails twice.
typeUntil 'echo up > "$HOME/up"' test -s "$HOME/up" || fail "the shell never took a line"
typeLine 'ls /no-such-folder'
keepGoing=$(linkCount 'Keep going')
typeLine '/fix'
runProposal 'ls /no-such-a' 0
clickLink 'Keep going' "$keepGoing"
runProposal 'ls /no-such-a' 1
grep -qs 'POST /v1/chat' "$work/cloud-requests" && fail "the escalation server was asked before the hand-off"

# The hand-off asks for cloud consent; nothing leaves before the answer.
clickLink 'Try with Escalator' 0
# The alert is the dialog among the program's windows (a link's tooltip is one too).
alertWindow() {
  local w
  for w in $(xdotool search --onlyvisible --classname korvex 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && echo "$w" && return 0
  done
  return 1
}
waitFor 30 alertWindow >/dev/null || fail "no consent alert"
alert=$(alertWindow)
xdotool windowactivate --sync "$alert" >/dev/null 2>&1 || true
sleep 1
grep -qs 'POST /v1/chat' "$work/cloud-requests" && fail "the escalation server was asked before consent"
# Return keeps requests on this computer; the other button sends them.
xdotool key Tab space
waitFor 60 grep -qs 'POST /v1/chat/completions .*"model":"big-fixer"' "$work/cloud-requests" ||
  fail "the escalation server did not get the thread with the designated model"
runProposal 'ls /' 0
quitKorvex
echo "PASS"
