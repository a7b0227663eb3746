#!/usr/bin/env bash
# The real korvex under a virtual X server, from a fresh home with no local
# model server, its engine's release served on loopback (a tgz holding the
# stand-in server, its sums file and a manifest pinning it, pointed at by
# KORVEX_OLLAMA_ENGINE_MANIFEST): the first-run sheet's local door offers
# "Download & set up", asks first, and the download installs, seals and
# starts the engine, whose server then answers and which the door then uses.
# Usage: korvex-local-door.sh path/to/korvex path/to/korvex-fake-ollama
set -euo pipefail
korvex=$1
fakeOllama=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"

release="$work/release"
mkdir -p "$release/v1.0"
releaseArchive "$fakeOllama" bin/ollama "$release/v1.0/ollama-linux-amd64.tgz"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$release" "$port" >"$work/release.log" 2>&1 &
pids+=($!)
waitFor 30 curl -sf "http://127.0.0.1:$port/v1.0/sha256sum.txt" -o /dev/null || fail "the release server did not start"
printf '{"schemaVersion":1,"version":"1.0","sha256":"%s","teamID":"","urlTemplate":"http://127.0.0.1:%s/v{version}/ollama-linux-amd64.tgz"}\n' \
  "$(cut -d' ' -f1 "$release/v1.0/sha256sum.txt")" "$port" >"$work/manifest.json"
serverPort=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export KORVEX_OLLAMA_ENGINE_MANIFEST="$work/manifest.json" OLLAMA_HOST="127.0.0.1:$serverPort" \
  FAKE_OLLAMA_LOG="$work/server.log" FAKE_OLLAMA_PULL_STEP_MS=100
binary="$XDG_DATA_HOME/Korvex/ollama-engine/1.0/bin/ollama"
sheetShown() { xdotool search --onlyvisible --name '^Choose how AI runs$' >/dev/null 2>&1; }

startWindowManager
# At a first launch the sheet, not the main window, is what the person turns to.
launchKorvex
waitFor 30 sheetShown || fail "no first-run sheet at a first launch"
sheet=$(xdotool search --onlyvisible --name '^Choose how AI runs$' | tail -n1)
window=$sheet
xdotool windowactivate --sync "$sheet" >/dev/null 2>&1 || true
waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $sheet ]" || fail "the sheet is not active"
waitFor 30 grep -qF 'first-run local door: “Download & set up”' "$work/korvex.log" ||
  fail "the local door offered no download"
grep -qF '“Download & set up” disabled' "$work/korvex.log" && fail "with a pinned digest the offer is disabled"
sleep 1
keepPicture local-door-offer

# The keyboard starts on "Learn the basics"; the key door's picker and field
# follow, then the local door's offer (the key door's save is disabled).
xdotool key Tab Tab Tab Tab space
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Download local AI\?\$' >/dev/null 2>&1" ||
  fail "the offer asked nothing before downloading"
sleep 3  # drawn before it is kept
keepPicture local-door-confirmation "$(xdotool search --onlyvisible --name '^Download local AI\?$' | tail -n1)"
[ -e "$binary" ] && fail "something was installed before the answer"
xdotool key Return  # "Download"
waitFor 60 test -x "$binary" || fail "the engine was not installed"
waitFor 60 curl -sf "http://$OLLAMA_HOST/api/version" -o /dev/null || fail "the installed server did not start"
waitFor 60 grep -qF 'first-run local door: Ollama is running here' "$work/korvex.log" ||
  fail "the door did not turn to the running server"
grep -q 'GET /v1.0/ollama-linux-amd64.tgz' "$work/release.log" || fail "the archive did not come from the release"
keepPicture local-door-installed
quitKorvex
waitFor 30 bash -c "! curl -sf 'http://$OLLAMA_HOST/api/version' -o /dev/null" || fail "the engine outlived korvex"
echo "ok"
