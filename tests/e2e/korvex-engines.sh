#!/usr/bin/env bash
# The real korvex under a virtual X server. With no local model server on the
# machine, the status strip's set-up nudge offers to set local AI up. Then
# with the user's own local model server (the stand-in binary) on the port
# of OLLAMA_HOST: the settings window's AI tab shows it running, with its
# version, and lists its models; Ctrl+Shift+M opens
# the model manager, which lists the server's models; a name typed into its
# download field is pulled from the server; the installed model is deleted
# after the confirmation; Escape closes the sheet. The server is left running.
# Usage: korvex-engines.sh path/to/korvex path/to/korvex-fake-ollama
set -euo pipefail
korvex=$1
fakeOllama=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export OLLAMA_HOST="127.0.0.1:$port"
models="$work/models"
mkdir -p "$models" "$XDG_CONFIG_HOME/Korvex" "$XDG_DATA_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true},"korvex.bundledOllamaBootstrapRun":{"bool":true}}}' \
  >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager

# Nothing listens on the port yet: the launch finds no server and no copy of
# its own, and the nudge offers the set-up.
startKorvex
waitFor 60 grep -qF 'engine pills: set-up nudge “Set up local AI”' "$work/korvex.log" ||
  fail "with no server on the machine the status strip offered no set-up"
quitKorvex

OLLAMA_MODELS="$models" FAKE_OLLAMA_LOG="$work/server.log" FAKE_OLLAMA_PULL_STEP_MS=150 "$fakeOllama" serve \
  >"$work/server.out" 2>&1 &
pids+=($!)
waitFor 30 curl -sf "http://$OLLAMA_HOST/api/version" >/dev/null || fail "the stand-in server did not start"
: >"$work/korvex.log"
startKorvex

manifest="$models/manifests/registry.ollama.ai/library/gemma3/4b"
sheetShown() { xdotool search --onlyvisible --name '^Models$' >/dev/null 2>&1; }
logged() { grep -q "$1" "$work/server.log" 2>/dev/null; }

# The sheet opens on its key and asks the server for its models.
openSheet() {
  : >"$work/server.log"
  for ((try = 0; try < 5; try++)); do
    xdotool key ctrl+shift+m
    waitFor 10 sheetShown && break
  done
  sheetShown || fail "Ctrl+Shift+M showed no model manager"
  sheet=$(xdotool search --onlyvisible --name '^Models$' | tail -n1)
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $sheet ]" || fail "the model manager is not active"
  waitFor 30 logged 'GET /api/tags' || fail "the model manager did not list the server's models"
  sleep 1
  # Each row's Get or Use button, first before the pull, then after it.
  keepPicture "model-manager-$((++opened))" "$sheet"
}
opened=0
closeSheet() {
  xdotool key Escape
  waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Models\$' >/dev/null 2>&1" || fail "Escape left the model manager open"
}
openSheet

# A name typed into the download field is pulled from the server.
xdotool type --delay 15 'gemma3:4b'
xdotool key Tab space
waitFor 60 test -f "$manifest" || fail "the model was not pulled"
waitFor 30 logged 'POST /api/pull' || fail "no pull reached the server"

# Opened again, the sheet lists the pulled model last; it is deleted after
# the confirmation.
waitFor 30 bash -c "(( \$(grep -c 'GET /api/tags' '$work/server.log') >= 2 ))" || fail "the list was not refreshed after the pull"
closeSheet
openSheet
xdotool key shift+Tab
sleep 0.5
xdotool key End Delete
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Delete model\?\$' >/dev/null 2>&1" ||
  fail "Delete on the installed model asked nothing"
xdotool key alt+d
waitFor 30 bash -c "[ ! -e '$manifest' ]" || fail "the model was not deleted"
waitFor 30 logged 'DELETE /api/delete' || fail "no delete reached the server"

closeSheet

# The settings window opens on the AI tab: its engine panel finds the server
# running, and the tab lists the server's models.
: >"$work/server.log"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key ctrl+comma
waitFor 30 bash -c "xdotool search --onlyvisible --name '^Settings' >/dev/null 2>&1" || fail "Ctrl+, opened no settings window"
waitFor 30 grep -qF 'Local AI Engine: Running, version 0.30.10' "$work/korvex.log" ||
  fail "the AI tab's engine panel did not show the server running"
waitFor 30 logged 'GET /api/tags' || fail "the AI tab did not list the server's models"
xdotool key Escape
waitFor 30 bash -c "! xdotool search --onlyvisible --name '^Settings' >/dev/null 2>&1" || fail "Escape left the settings window open"
quitKorvex
curl -sf "http://$OLLAMA_HOST/api/version" >/dev/null || fail "quitting stopped the user's own server"
echo "end-to-end engines: all steps passed"
