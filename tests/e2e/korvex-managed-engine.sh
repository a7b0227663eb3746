#!/usr/bin/env bash
# The real korvex under a virtual X server with the managed engine's release
# served on loopback (a tar.gz holding the stand-in server, its sums file and
# a manifest pinning it, pointed at by KORVEX_MLX_ENGINE_MANIFEST): MLX
# (managed) is chosen in the AI settings' connection grid, "Download"
# installs and starts it while the status strip's pill and the log count up
# its model download, "Use model" makes it the connection, a plain-language
# request is answered by the engine and its command runs; quitting leaves no
# engine process behind.
# Usage: korvex-managed-engine.sh path/to/korvex path/to/korvex-fake-llama-server
set -euo pipefail
korvex=$1
fakeEngine=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome

release="$work/release"
mkdir -p "$release/b1"
releaseArchive "$fakeEngine" build/bin/llama-server "$release/b1/llama-b1-bin-ubuntu-x64.tar.gz"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$release" "$port" >"$work/release.log" 2>&1 &
pids+=($!)
waitFor 30 curl -sf "http://127.0.0.1:$port/b1/sha256sum.txt" -o /dev/null || fail "the release server did not start"
printf '{"schemaVersion":1,"version":"b1","sha256":"%s","teamID":"","urlTemplate":"http://127.0.0.1:%s/{version}/llama-{version}-bin-ubuntu-x64.tar.gz","binaryPath":"build/bin/llama-server"}\n' \
  "$(cut -d' ' -f1 "$release/b1/sha256sum.txt")" "$port" >"$work/manifest.json"
export KORVEX_MLX_ENGINE_MANIFEST="$work/manifest.json" FAKE_LLAMA_LOG="$work/engine.log" \
  FAKE_LLAMA_DOWNLOAD_STEPS=10 FAKE_LLAMA_STEP_MS=300 FAKE_LLAMA_ANSWER="touch \"\$HOME/answered\""
binary="$XDG_DATA_HOME/Korvex/mlx-engine/b1/build/bin/llama-server"
config="$XDG_DATA_HOME/Korvex/config.json"
json() { python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))
sys.exit(0 if eval(sys.argv[2]) else 1)' "$@" 2>/dev/null; }
settingsWindow() { xdotool search --onlyvisible --name '^Settings' 2>/dev/null | head -n1; }
named() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
failInSettings() {
  xwd -silent -root 2>/dev/null | python3 "$here/xwd-count.py" 000000 "$work/settings.png" >/dev/null 2>&1 || true
  fail "$@"
}

startWindowManager
startKorvex
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the shell"

# The AI tab opens first; typing a row's name in its grid chooses it, and the
# managed engine's row asks before it downloads anything.
xdotool key ctrl+comma
waitFor 30 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Settings" 2>/dev/null)" ]' || fail "Ctrl+, opened no settings"
xdotool windowactivate --sync "$(settingsWindow)" >/dev/null 2>&1 || true
sleep 0.5
xdotool key Tab
sleep 0.3
xdotool type --delay 40 'MLX (m'
waitFor 20 named '^Set up MLX \(managed\)\?$' || failInSettings "the managed engine's row asked nothing"
[ -e "$binary" ] && fail "the engine was installed before Download"
xdotool key Return
waitFor 60 test -x "$binary" || failInSettings "Download did not install the engine"
waitFor 60 grep -q 'managed engine set-up: [1-9][0-9]*%' "$work/korvex.log" || failInSettings "no set-up progress was shown"
waitFor 60 grep -q 'managed engine set-up: 100%' "$work/korvex.log" || failInSettings "the model download did not reach 100 %"
grep -q '^Qwen/' "$work/engine.log" || fail "the engine was not started with the catalog's model"

# The picker opens with the recommended model; "Use model" makes it live.
waitFor 60 named '^Choose an MLX model$' || failInSettings "no model picker after the activation"
json "$config" 'c["llm"]["providerType"] == "mlx" and c["llm"]["baseURL"].startswith("http://127.0.0.1:")' ||
  fail "the activation did not make the engine the connection"
# "Use model" stays disabled until the lists have loaded and filled the field.
useModel() {
  json "$config" 'c["llm"]["modelIdentifier"].startswith("Qwen/")' && return 0
  named '^Choose an MLX model$' && xdotool key Return
  sleep 1
  json "$config" 'c["llm"]["modelIdentifier"].startswith("Qwen/")'
}
waitFor 60 useModel || failInSettings "Use model did not apply the model"
waitFor 30 bash -c "! xdotool search --onlyvisible --name '^Choose an MLX model\$' >/dev/null 2>&1" || fail "the picker stayed open"
# The model is new to the running engine: it restarts with it.
waitFor 60 grep -q 'managed engine restarted with Qwen/' "$work/korvex.log" || fail "the engine did not restart with the chosen model"
xdotool key Escape
waitFor 30 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Settings" 2>/dev/null)" ]' || fail "Escape left the settings open"

# A plain-language request goes to the engine; its proposal runs on Return.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5
typeLine "please mark that you answered"
waitFor 60 grep -q '^chat ' "$work/engine.log" || fail "the request did not reach the managed engine"
sleep 2
xdotool key Return
waitFor 30 test -e "$HOME/answered" || fail "the engine's answer did not run"

quitKorvex
sleep 1
pgrep -f "$binary" >/dev/null && fail "an engine process outlived korvex"
echo "end-to-end managed engine: all steps passed"
