#!/usr/bin/env bash
# The real korvex under a virtual X server: in the settings window's AI tab a
# custom OpenAI-compatible server with a key is added through its sheet
# (against a loopback server that records what it is sent), Apply makes it
# the connection and checks it, and a plain-language request typed in a pane
# is answered by it. The key travels with every request and lives only in the
# keyring, never in a file. Removing the connection from its row asks first
# and takes its key with it.
# Usage: korvex-custom-server.sh path/to/korvex path/to/korvex-e2e-model-server
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus and its keyring, the model server; only the
# pids started here are stopped.
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
config="$XDG_DATA_HOME/Korvex/config.json"
servers="$XDG_DATA_HOME/Korvex/custom-servers.json"
key='sk-e2e-custom-7f3a91c4d2'
requests="$work/model-requests"

# The OpenAI-compatible server: every chat is answered with a command that
# paints a blue block. Its settings file keeps the local model server chosen.
KORVEX_E2E_WIRE=openai "$modelServer" "$config" e2e-model "$work/model-port" "$requests" \
  "printf '\\033[48;2;0;0;255m%400s\\033[0m\\n' ''" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
address="http://127.0.0.1:$(cat "$work/model-port")"

failInSettings() {
  xwd -silent -root 2>/dev/null | python3 "$here/xwd-count.py" 000000 "$work/settings.png" >/dev/null 2>&1 || true
  fail "$@"
}
sheetShown() { xdotool search --onlyvisible --name '^Custom OpenAI-compatible server$' >/dev/null 2>&1; }
moreThan() { local n; n=$(colourCount "$1") && ((n > $2)); }
keyInFiles() { grep -rqF "$key" "$HOME" "$XDG_RUNTIME_DIR" 2>/dev/null; }

startKeyring
startWindowManager
startKorvexWithKeyring

# The AI tab: Tab enters the connection grid, the next Tab reaches "New
# custom server…" under it; Space opens the sheet, whose first field is Name.
openSettings
xdotool key Tab Tab space
waitFor 30 sheetShown || failInSettings "New custom server… did not open the sheet"
sheet=$(xdotool search --onlyvisible --name '^Custom OpenAI-compatible server$' | head -n1)
xdotool windowactivate --sync "$sheet" >/dev/null 2>&1 || true
sleep 0.5
xdotool type --delay 15 'E2E Gateway'
xdotool key Tab
xdotool type --delay 15 "$address"
xdotool key Tab
xdotool type --delay 15 'e2e-model'
xdotool key Tab
xdotool type --delay 15 "$key"
# Return is the sheet's Add Connection.
xdotool key Return
waitFor 30 json "$servers" 'any(s["name"] == "E2E Gateway" and s["requiresKey"] for s in c["servers"])' ||
  failInSettings "Add Connection did not save the server"
waitFor 30 bash -c '! xdotool search --onlyvisible --name "^Custom OpenAI-compatible server$" >/dev/null 2>&1' ||
  failInSettings "the sheet did not close after its save"
id=$(python3 -c 'import json, sys
print(next(s["id"] for s in json.load(open(sys.argv[1]))["servers"] if s["name"] == "E2E Gateway"))' "$servers")
json "$servers" 'c["servers"][0]["baseURL"] == "'"$address"'/v1"' || fail "the address was not saved as typed plus /v1"
stored=$(secret-tool lookup service com.holbrin.korvex.apikey account "custom_server:$id" 2>/dev/null || true)
[ "$stored" = "$key" ] || failInSettings "the key is not in the keyring under the server's account"
keyInFiles && fail "the key is in a file"
json "$config" 'c["llm"]["providerType"] == "ollama"' || fail "the sheet changed the live connection before Apply"

# Return in the window applies and closes: the saved server is the
# connection, and the check that follows Apply reaches it with the key.
# A busy machine may hand the key to the window only after a while: Return
# again while the window stays (an applied window is gone, so never twice).
for ((try = 0; try < 3; try++)); do
  settings=$(settingsWindow)
  [ -n "$settings" ] || break
  xdotool windowactivate --sync "$settings" >/dev/null 2>&1 || true
  sleep 0.5
  xdotool key Return
  waitFor 10 closedSettings && break
done
closedSettings || failInSettings "Apply did not close the settings window"
waitFor 30 json "$config" 'c["llm"]["providerType"] == "openai_compatible" and c["llm"]["activeCustomServerID"].upper() == "'"$id"'".upper() and c["llm"]["modelIdentifier"] == "e2e-model"' ||
  fail "Apply did not make the custom server the connection"
waitFor 60 grep -qs "^POST /v1/chat/completions .*Reply with the single word OK.* authorization: Bearer $key\$" "$requests" ||
  fail "the connection check did not reach the server with the key"

# A plain-language request in a new tab's input line goes to the server with
# the key; its proposal runs on Return.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key ctrl+shift+t
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the new tab's shell"
accent=$(colourCount 308cc6)
typeLine "please paint a blue block"
waitFor 30 grep -qs "^POST /v1/chat/completions .*please paint a blue block.* authorization: Bearer $key\$" "$requests" ||
  fail "the request did not reach the server with the key"
waitFor 30 moreThan 308cc6 $((accent + 300)) || fail "no proposal shows"
xdotool key Return
waitFor 30 moreThan 0000ff 2000 || fail "the proposal's output is not in the pane"
keyInFiles && fail "the key is in a file"

# Removing the saved connection from its row asks first (Return cancels);
# confirmed, the server, its key and the live connection to it go, and the
# local model server is the connection again.
alertShown() { xdotool search --onlyvisible --name '^Remove connection\?$' >/dev/null 2>&1; }
askRemoval() {
  openSettings
  xdotool key Tab
  sleep 0.3
  xdotool type --delay 40 'E2E'
  sleep 0.3
  xdotool key Menu
  sleep 0.5
  xdotool key Down Return
  waitFor 30 alertShown || failInSettings "the row's Remove connection did not ask first"
  alert=$(xdotool search --onlyvisible --name '^Remove connection\?$' | head -n1)
  xdotool windowactivate --sync "$alert" >/dev/null 2>&1 || true
  sleep 0.3
}
askRemoval
xdotool key Return
waitFor 30 bash -c '! xdotool search --onlyvisible --name "^Remove connection\\?\$" >/dev/null 2>&1' || failInSettings "Return did not cancel"
json "$servers" 'len(c["servers"]) == 1' || fail "Return in the alert removed the connection"
xdotool key Escape
waitFor 30 closedSettings || failInSettings "Escape did not close the settings window"
askRemoval
xdotool key Tab space
waitFor 30 json "$servers" 'len(c["servers"]) == 0' || failInSettings "Remove did not delete the saved connection"
[ -z "$(secret-tool lookup service com.holbrin.korvex.apikey account "custom_server:$id" 2>/dev/null || true)" ] ||
  fail "the removed connection's key is still in the keyring"
waitFor 30 json "$config" 'c["llm"]["providerType"] == "ollama" and not c["llm"].get("activeCustomServerID")' ||
  fail "the live connection did not leave the removed server"
stopKorvex
echo "end-to-end custom server: all steps passed"
