#!/usr/bin/env bash
# Model requests in the real korvex under a virtual X server, against a local
# model server whose answers stream slowly: Stop during a translation closes
# the request at once (the server sees its stream closed), and two panes
# whose agents ask at once each send a conversation whose turns alternate,
# never carrying the other pane's unanswered question. The server lists
# 12,001 models: the settings' model picker holds the first 10,000 and says
# how many were listed. Search by meaning offers its model, shows the
# download's progress, and says so when the downloaded model does not load.
# Usage: korvex-requests.sh path/to/korvex path/to/korvex-e2e-model-server
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
# The debug log says where the Stop button sits.
export KORVEX_DEBUG=1

# The readiness check and the plans answer at once; everything else streams
# one word every quarter second, some 20 s in all.
cat >"$work/replies" <<'REPLIES'
WHEN Reply with the single word OK
OK
---
WHEN Reply with the single word OK
OK
---
WHEN sketch a SHORT plan
Plan:
1. Look around
---
WHEN sketch a SHORT plan
Plan:
1. Look around
---
REPLIES
words=()
for ((i = 1; i <= 80; i++)); do words+=("word$i "); done
KORVEX_E2E_EXTRA_MODELS=12000 KORVEX_E2E_PAUSE_MS=250 KORVEX_E2E_REPLIES="$work/replies" "$modelServer" "$XDG_DATA_HOME/Korvex/config.json" \
  e2e-model "$work/model-port" "$work/model-requests" "${words[@]}" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager
startKorvex
typeUntil 'echo up > "$HOME/up"' test -s "$HOME/up" || fail "the shell never took a line"
closed() { grep -c '^CLOSED' "$work/model-requests" 2>/dev/null || true; }

# Stop while the translation streams: the server sees the request closed.
typeLine "please list my files slowly"
waitFor 20 grep -qs '/api/chat .*please list my files slowly' "$work/model-requests" ||
  fail "the request did not reach the model"
waitFor 20 grep -qs 'Stop translation at ' "$work/korvex.log" || fail "no Stop button while translating"
sleep 1  # a few words in
before=$(closed)
at=$(grep -oE 'Stop translation at [0-9]+,[0-9]+' "$work/korvex.log" | tail -n1 | grep -oE '[0-9]+,[0-9]+')
xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
waitFor 5 bash -c "(( \$(grep -c '^CLOSED' '$work/model-requests' 2>/dev/null || true) > $before ))" ||
  fail "the server still streamed the translation after Stop"
clearInputLine

# Two panes' agents ask at once: each request's turns alternate, and neither
# carries the other's question.
typeLine "/agent alpha look around"
waitFor 30 grep -qs '/api/chat .*single next shell command.*alpha look around' "$work/model-requests" ||
  fail "the first pane's step was not asked"
xdotool key ctrl+shift+d
sleep 1
typeLine "/agent beta look around"
waitFor 30 grep -qs '/api/chat .*single next shell command.*beta look around' "$work/model-requests" ||
  fail "the second pane's step was not asked"
python3 - "$work/model-requests" <<'CHECK' || fail "a request carried turns out of order"
import json, sys
steps = 0
for line in open(sys.argv[1]):
    if not line.startswith("POST /api/chat "):
        continue
    body = json.loads(line[len("POST /api/chat "):])
    turns = [m for m in body["messages"] if m["role"] != "system"]
    roles = [m["role"] for m in turns]
    if any(a == b for a, b in zip(roles, roles[1:])):
        print("roles in a row:", roles)
        sys.exit(1)
    asks = [m["content"] for m in turns if m["role"] == "user"]
    if any("single next shell command" in a for a in asks):
        steps += 1
        if sum(("alpha look around" in a) + ("beta look around" in a) for a in asks[-1:]) != 1:
            print("a step request that is not one pane's:", asks[-1][:200])
            sys.exit(1)
sys.exit(0 if steps >= 2 else 1)
CHECK

# The model picker holds what it can and says how many the server listed.
openSettings
waitFor 30 grep -qsF 'Model picker: Showing 10,000 of the 12,001 models the server listed' "$work/korvex.log" ||
  fail "the model picker did not say how many models were listed"
keepPicture requests-model-picker "$settings"
xdotool key Escape
waitFor 30 closedSettings || fail "Escape did not close the settings window"
activateMain

# Search by meaning: the server has no embedding model. The offer downloads
# it with its progress shown; the model then does not load, and the palette
# says so.
meaning() { grep -qsF "Search by meaning: $1" "$work/korvex.log"; }
xdotool key ctrl+shift+k
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette\$' >/dev/null 2>&1" || fail "no palette"
palette=$(xdotool search --onlyvisible --name '^Command Palette$' | tail -n1)
xdotool type --delay 15 'zzqq'
waitFor 30 meaning 'Enable search by meaning (46 MB)' || fail "search by meaning offered no download"
xdotool key Down Return
waitFor 20 meaning 'Downloading language model… — 25% of about 46 MB' || fail "the download showed no progress"
grep -qs '^POST /api/pull ' "$work/model-requests" || fail "the download never reached the server"
waitFor 30 meaning 'The model downloaded but didn’t load — try again' ||
  fail "the palette did not say that the downloaded model did not load"
keepPicture requests-meaning-failed "$palette"
xdotool key Escape
quitKorvex
echo "end-to-end: all steps passed"
