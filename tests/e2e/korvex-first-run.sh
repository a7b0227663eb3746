#!/usr/bin/env bash
# The real korvex under a virtual X server, started twice from a fresh home,
# its first-run sheet driven from the keyboard:
#  1. nothing runs on this computer: the local door offers the download
#     disabled, with the reason (this copy pins no checksum), beside the way
#     to the user's own Ollama; a key is typed, but cloud use is declined: the key is in no keyring item and no file, consent is not
#     recorded, the connection stays local; "Skip for now" ends the sheet.
#     At that first launch the main window's frame, the window manager's
#     decoration included, lies inside the screen, and the sheet is its
#     transient child, centred on it.
#  2. a local model server runs: the sheet finds it with its one chat model,
#     takes it for the connection, which is Ollama already, and its check
#     reaches the server with that model; the sheet stays until "Skip for now"; then a
#     plain-language request in the pane gets the model's proposal, which runs.
# The issue's second run, a key for an OpenAI-compatible server on loopback,
# goes through Settings ▸ AI, which the sheet's "More…" opens; the settings
# window's own script types and stores such keys.
# Usage: korvex-first-run.sh path/to/korvex path/to/korvex-e2e-model-server
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus and its keyring; only the pids started here
# are stopped.
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
config="$XDG_DATA_HOME/Korvex/config.json"
defaults="$XDG_CONFIG_HOME/Korvex/defaults.json"
typedKey='abcE2Efirstrun0123456789'

# korvex on the keyring's bus (startKeyring, in the harness).
startKorvexOnBus() {
  "$korvex" >>"$work/korvex.log" 2>&1 &
  runner=$!
  pids+=($runner)
  waitFor 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
}
stopKorvex() {
  local pid
  for pid in $(pgrep -P "$runner" -x korvex) $runner; do kill -TERM "$pid" 2>/dev/null || true; done
  wait "$runner" 2>/dev/null || true
}
freshHome() {
  rm -rf "$HOME" && mkdir -p "$HOME" "$XDG_CONFIG_HOME"
}
sheetShown() { xdotool search --onlyvisible --name '^Choose how AI runs$' >/dev/null 2>&1; }
# The sheet comes up at a first launch without taking the keyboard; the
# person turns to it.
turnToSheet() {
  waitFor 30 sheetShown || fail "no first-run sheet at a first launch"
  sheet=$(xdotool search --onlyvisible --name '^Choose how AI runs$' | tail -n1)
  window=$sheet  # a failure shows the sheet
  xdotool windowactivate --sync "$sheet" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $sheet ]" || fail "the sheet is not active"
  sleep 1
  sheetOverMain
}
# A picture of the sheet over the main window, and one of the sheet itself:
# openbox on Xvfb can leave a dialog over a mapped window undrawn on the
# screen while its own picture holds what it draws.
sheetOverMain() {
  keepPicture first-run-sheet
  keepPicture first-run-sheet-itself "$sheet"
}
# A window's frame, the window manager's decoration included: x y width height.
frameOf() {
  local info extents l r t b x y w h
  info=$(xwininfo -id "$1") || return 1
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $NF}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $NF}' <<<"$info")
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
# The sheet's centre within a few pixels of the main window's.
sheetCentred() {
  local mx my mw mh sx sy sw sh dx dy
  read -r mx my mw mh < <(frameOf "$main") || return 1
  read -r sx sy sw sh < <(frameOf "$sheet") || return 1
  dx=$((sx + sw / 2 - mx - mw / 2)) dy=$((sy + sh / 2 - my - mh / 2))
  echo "main ${mw}x${mh}+${mx}+${my} sheet ${sw}x${sh}+${sx}+${sy} off ${dx},${dy}" >"$work/placement"
  ((dx * dx <= 16 && dy * dy <= 16))
}
# At launch, before anyone moves a window: the main window's whole frame on
# the 1280x800 screen, the sheet its transient child and centred on it.
placedAtLaunch() {
  waitFor 30 sheetShown || fail "no first-run sheet at a first launch"
  sheet=$(xdotool search --onlyvisible --name '^Choose how AI runs$' | tail -n1)
  main=$(mainWindow "$sheet") || fail "no main window beside the sheet"
  window=$main
  local mx my mw mh
  read -r mx my mw mh < <(frameOf "$main")
  ((mx >= 0 && my >= 0 && mx + mw <= 1280 && my + mh <= 800)) ||
    fail "the main window's frame ${mw}x${mh}+${mx}+${my} passes the 1280x800 screen"
  xprop -id "$sheet" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")\b" ||
    fail "the sheet is not transient for the main window: $(xprop -id "$sheet" WM_TRANSIENT_FOR)"
  waitFor 10 sheetCentred || fail "the sheet is not centred on the main window: $(cat "$work/placement")"
  sleep 1  # drawn
  keepPicture first-run-launch
  keepPicture first-run-launch-sheet "$sheet"
}
sheetGone() { ! sheetShown; }
# The keyboard starts on "Learn the basics"; the key door's picker and field
# follow it (no coding tools on this machine: no subscription door).
toKeyField() { xdotool key Tab Tab Tab; }

startWindowManager
startKeyring

# --- 1. Declining cloud use: nothing is stored, nothing chosen.
freshHome
export OLLAMA_HOST="127.0.0.1:9"  # nothing listens
startKorvexOnBus
placedAtLaunch
turnToSheet
waitFor 30 grep -qF 'first-run local door: “Download & set up” disabled: This build of Korvex has no pinned checksum for the Ollama download' \
  "$work/korvex.log" || fail "the local door did not show its download offer disabled with its reason"
keepPicture first-run-local-door-unpinned
toKeyField
xdotool type --delay 15 "$typedKey"
xdotool key Return
sleep 1
# The consent question holds Escape: "Not now" answers it, the sheet stays.
xdotool key Escape
sleep 1
sheetShown || fail "Escape on the consent question closed the sheet"
stored=$(secret-tool lookup service com.holbrin.korvex.apikey account openai 2>/dev/null || true)
[ -z "$stored" ] || fail "a declined key was stored in the keyring"
if grep -rqF "$typedKey" "$HOME" "$XDG_RUNTIME_DIR" 2>/dev/null; then fail "the typed key is in a file"; fi
if [ -f "$defaults" ] && grep -q 'cloudConsentGiven' "$defaults"; then fail "consent was recorded"; fi
# With the question answered, Escape is "Skip for now" again.
xdotool key Escape
waitFor 20 sheetGone || fail "Skip for now did not close the sheet"
waitFor 20 grep -q '"korvex.onboardingComplete":{"bool":true}' "$defaults" || fail "onboarding was not recorded"
if [ -f "$config" ] && python3 -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1]))["llm"]["providerType"] == "ollama" else 1)' "$config"; then :; elif [ -f "$config" ]; then fail "declining changed the connection"; fi
stopKorvex

# --- 2. A local model server that runs: found, taken, and asked.
freshHome
# The server's own settings file goes elsewhere: the home stays fresh.
"$modelServer" "$work/server-settings.json" e2e-model "$work/model-port" "$work/model-requests" \
  "printf '\\033[48;2;0;0;255m%400s\\033[0m\\n' ''" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"
startKorvexOnBus
turnToSheet
waitFor 30 grep -qs 'GET /api/tags' "$work/model-requests" || fail "the sheet did not look at the server's models"
# Ollama is the connection already: the door found is the one in use, with
# the server's only chat model, and no key is needed to take it.
waitFor 30 bash -c "python3 -c 'import json,sys; l=json.load(open(sys.argv[1]))[\"llm\"]; sys.exit(0 if (l[\"providerType\"], l[\"modelIdentifier\"]) == (\"ollama\", \"e2e-model\") else 1)' '$config' 2>/dev/null" ||
  fail "the sheet did not take the server's model"
sheetShown || fail "the door found closed the sheet"
! settingsShown || fail "a settings window opened"
# The chosen model answers the check the choice asked for.
waitFor 30 grep -qs '/api/chat .*"model":"e2e-model"' "$work/model-requests" ||
  fail "the chosen model was not asked"
turnToSheet
xdotool key Escape  # "Skip for now"
waitFor 20 sheetGone || fail "the sheet did not close"
waitFor 20 grep -q '"korvex.onboardingComplete":{"bool":true}' "$defaults" || fail "onboarding was not recorded"
# A plain-language request in the pane now goes to the chosen model and its
# proposal runs.
activateMain
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the shell"
moreThan() { local n; n=$(colourCount "$1") && ((n > $2)); }
accent=$(colourCount 308cc6)
typeLine "please paint a blue block"
waitFor 30 grep -qs '/api/chat .*please paint a blue block' "$work/model-requests" ||
  fail "the request did not reach the chosen model"
waitFor 20 moreThan 308cc6 $((accent + 300)) || fail "no proposal shows"
xdotool key Return
waitFor 20 moreThan 0000ff 2000 || fail "the proposal's output is not in the pane"
stopKorvex
echo "end-to-end first run: all steps passed"
