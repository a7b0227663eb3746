#!/usr/bin/env bash
# The real korvex under a virtual X server, its settings window's AI tab
# driven from the keyboard: an Amazon Bedrock connection with pasted access
# keys is added there; the saved server is in "custom-servers.json", its keys
# only in the keyring (never in a file); Apply makes it the connection, and a
# restart keeps it.
# Usage: korvex-ai-settings.sh path/to/korvex
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus and its keyring; only the pids started here
# are stopped.
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
config="$XDG_DATA_HOME/Korvex/config.json"
servers="$XDG_DATA_HOME/Korvex/custom-servers.json"
secret='wJalrXUtnFEMI-e2e-K7MDENG'

# A picture of the settings window goes with a failure there.
failInSettings() {
  xwd -silent -root 2>/dev/null | python3 "$here/xwd-count.py" 000000 "$work/settings.png" >/dev/null 2>&1 || true
  fail "$@"
}
startKeyring
startWindowManager
startKorvexWithKeyring

# The window opens on the AI tab; Tab enters its connection grid, where
# typing a row's name chooses it.
openSettings
# The connection column: its sections under their titles.
keepPicture settings-ai-grid "$settings"
xdotool key Tab
sleep 0.3
xdotool type --delay 40 'Amazon'
sleep 0.5
# Past "New custom server…" under the grid, the panel: Name, Region,
# Credentials (Down picks pasted keys), the three key fields, the model id,
# Reload, Add Connection.
xdotool key Tab Tab
xdotool type --delay 15 'Team Bedrock'
xdotool key Tab Tab Down
sleep 0.3
xdotool key Tab
xdotool type --delay 15 'AKIAE2EEXAMPLE'
xdotool key Tab
xdotool type --delay 15 "$secret"
xdotool key Tab Tab
xdotool type --delay 15 'anthropic.claude-3-haiku-20240307-v1:0'
xdotool key Tab Tab
json "$config" 'c["llm"]["providerType"] == "bedrock"' && fail "the connection was applied before Add Connection and Apply"
xdotool key space
waitFor 30 json "$servers" 'any(s["name"] == "Team Bedrock" and s["bedrock"]["credentialMode"] == "staticKeys" for s in c["servers"])' ||
  failInSettings "Add Connection did not save the Bedrock connection"
id=$(python3 -c 'import json, sys
print(next(s["id"] for s in json.load(open(sys.argv[1]))["servers"] if s["name"] == "Team Bedrock"))' "$servers")
stored=$(secret-tool lookup service com.holbrin.korvex.apikey account "custom_server:$id" 2>/dev/null || true)
python3 -c 'import json, sys
k = json.loads(sys.argv[1])
sys.exit(0 if k == {"accessKeyID": "AKIAE2EEXAMPLE", "secretAccessKey": sys.argv[2]} else 1)' "$stored" "$secret" ||
  failInSettings "the pasted keys are not in the keyring as one item"
if grep -rqF "$secret" "$HOME" "$XDG_RUNTIME_DIR" 2>/dev/null; then fail "the secret key is in a file"; fi

# Return applies and closes: the saved connection is the live one.
xdotool key Return
waitFor 30 closedSettings || fail "Apply did not close the settings window"
waitFor 30 json "$config" 'c["llm"]["providerType"] == "bedrock" and c["llm"]["activeCustomServerID"].upper() == "'"$id"'".upper() and c["llm"]["activeBedrockCredentialMode"] == "staticKeys" and c["llm"]["modelIdentifier"] == "anthropic.claude-3-haiku-20240307-v1:0"' ||
  fail "Apply did not make the Bedrock connection live"

# A restart keeps it, and the tab shows it with its keys kept out of view.
stopKorvex
startKorvexWithKeyring
openSettings
json "$config" 'c["llm"]["providerType"] == "bedrock"' || fail "the restart lost the connection"
xdotool key Escape
waitFor 30 closedSettings || fail "Escape did not close the settings window"
if grep -rqF "$secret" "$HOME" "$XDG_RUNTIME_DIR" 2>/dev/null; then fail "the secret key is in a file"; fi
stopKorvex
echo "end-to-end AI settings: all steps passed"
