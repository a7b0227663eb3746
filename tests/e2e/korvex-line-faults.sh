#!/usr/bin/env bash
# What the input line hands on, in the real korvex under a virtual X server
# with a window manager: "Use safer alternative" on a two-stage line keeps
# the other stage, and the line that runs is the whole line; Return in the
# palette with no matching command starts no download; an agent whose model
# answers without a step ends after one retry, showing what the model said
# and why; a pasted script shows its line breaks in the line.
# Usage: korvex-line-faults.sh path/to/korvex path/to/korvex-e2e-model-server path/to/korvex-e2e-clipboard
set -euo pipefail
korvex=$1
modelServer=$2
clipboard=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
# The Work profile confirms destructive lines.
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true},"korvex.safetyProfile":{"string":"work"}}}' \
  >"$XDG_CONFIG_HOME/Korvex/defaults.json"
export KORVEX_DEBUG=1
audit="$XDG_DATA_HOME/Korvex/security-audit.jsonl"

# Every chat is answered with words and no step; the server has no embedding model.
said="I would look around the folder first and then decide what to do."
"$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model "$work/model-port" "$work/model-requests" \
  "$said" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager
startKorvex
shown() { grep -qF "$1" "$work/korvex.log"; }
typeUntil 'echo up > "$HOME/up"' test -s "$HOME/up" || fail "the shell never took a line"

# The alert over the window, and a click on its button of that label where the debug log last placed it.
alertWindow() { xdotool search --onlyvisible --classname korvex | grep -vx "$window" | tail -n1; }
clickAlertButton() {
  local dialog at
  waitFor 20 shown "Alert button “$1” at " || fail "the alert has no button “$1”"
  sleep 0.5
  dialog=$(alertWindow)
  at=$(grep -oE "Alert button “$1” at [0-9]+,[0-9]+" "$work/korvex.log" | tail -n1 | grep -oE '[0-9]+,[0-9]+$')
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  xdotool mousemove --window "$dialog" "${at%,*}" "${at#*,}" click 1
  waitFor 20 bash -c "((\$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) == 1))" ||
    fail "“$1” left the alert open"
}
auditRan() {  # the exact command, recorded as run after its confirmation
  python3 - "$audit" "$1" <<'PY'
import json, sys
for l in open(sys.argv[1]).read().splitlines():
    try:
        d = json.loads(l)
    except ValueError:
        continue
    if d.get("kind") == "decision" and d.get("command") == sys.argv[2] and d.get("decision") == "Confirmed & ran":
        sys.exit(0)
sys.exit(1)
PY
}

# 1. The safer alternative of one stage goes back into its line: the stage
# before it stays, and the whole line runs.
line='mkdir -p scratch2 && rm -rf ./scratch2'
safer='mkdir -p scratch2 && rm -i -r ./scratch2'
typeLine "$line"
waitFor 30 confirmationShown || fail "no confirmation for: $line"
keepPicture line-faults-confirm "$(alertWindow)"
clickAlertButton "Use safer alternative"
[ -e "$HOME/scratch2" ] && fail "the alternative ran before Return"
keepPicture line-faults-alternative "$window"
xdotool key Return
waitFor 30 confirmationShown || fail "the alternative was not confirmed as destructive"
clickAlertButton "Run anyway"
# rm -i asks before it removes the folder; the answer goes to it from the input line.
waitFor 20 test -d "$HOME/scratch2" || fail "the alternative's first stage did not run"
sleep 1
xdotool type --delay 30 y
xdotool key Return
waitFor 20 bash -c '! test -e "$HOME/scratch2"' || fail "the alternative's rm did not remove the folder"
waitFor 20 auditRan "$safer" || fail "the line that ran is not the whole alternative: $(grep -F scratch2 "$audit")"
auditRan 'rm -i -r ./scratch2' && fail "the alternative ran without its first stage"
waitFor 30 commandsEnded || fail "the alternative did not end"

# 2. Return in the palette with no matching command does nothing: the
# download offer is there, never chosen by Return.
xdotool key ctrl+shift+k
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette$' >/dev/null 2>&1" ||
  fail "Ctrl+Shift+K showed no palette"
sheet=$(xdotool search --onlyvisible --name '^Command Palette$' | tail -n1)
xdotool windowactivate --sync "$sheet" >/dev/null 2>&1 || true
xdotool type --delay 40 "qqq no such command zzz"
waitFor 20 shown "An embedding request failed" || fail "search by meaning asked nothing"
sleep 1
keepPicture line-faults-palette-no-match "$sheet"
pulls() { grep -c '/api/pull' "$work/model-requests" || true; }
before=$(pulls)
xdotool key Return
sleep 2
(($(pulls) == before)) || fail "Return with no match started a download: $(grep /api/pull "$work/model-requests")"
xdotool search --onlyvisible --name '^Command Palette$' >/dev/null 2>&1 || fail "Return with no match closed the palette"
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Command Palette$' >/dev/null 2>&1" ||
  fail "Escape left the palette open"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5

# 3. An agent whose model answers without a step: one retry, then the run
# ends with the model's words and the reason.
stepRequests() { grep -c '/api/chat .*single next shell command' "$work/model-requests" || true; }
typeLine "/agent tidy the build folder"
waitFor 60 shown "finished: Agent stopped: the model answered twice without a step to take" ||
  fail "the run did not end on the replies without a step"
ended=$(grep -F "finished: Agent stopped:" "$work/korvex.log" | tail -n1)
[[ "$ended" == *"(Reply with COMMAND:, DONE:, or WRITE_FILE: as the first line.)"* ]] || fail "no reason: $ended"
[[ "$ended" == *"It said: $said"* ]] || fail "the model's words are not shown: $ended"
keepPicture line-faults-agent-no-step "$window"
sleep 2
steps=$(stepRequests)
((steps == 2)) || fail "$steps step requests, not one and its retry: $(cat "$work/model-requests")"
xdotool key Escape
sleep 0.5

# 4. A pasted script stays in the line with its breaks shown.
"$clipboard" $'cd ~/work\nmake test\ngit status' >"$work/clipboard.log" 2>&1 &
helper=$!
pids+=($helper)
waitFor 20 grep -qs ready "$work/clipboard.log" || fail "the clipboard helper did not start"
xdotool key ctrl+v
sleep 1
keepPicture line-faults-line-breaks "$window"
xdotool key Escape

quitKorvex
echo "end-to-end line faults: all steps passed"
