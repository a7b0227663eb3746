#!/usr/bin/env bash
# The real korvex under a virtual X server: a crash leaves a report that the
# next start offers once; the security log window opens from the palette
# over the session's decisions, and its signed export writes a transcript
# that openssl verifies.
# Usage: korvex-services.sh path/to/korvex
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager

# korvex on a private bus with an unlocked keyring of its own there, which
# holds the audit signing key the export makes.
startKorvexWithKeyring() {
  mkdir -p "$work/keyring-home"
  dbus-run-session -- bash -c '
    HOME="$1" XDG_DATA_HOME="$1/.local/share" gnome-keyring-daemon --foreground --unlock --components=secrets \
      <<<"" >/dev/null 2>&1 &
    for ((i = 0; i < 200; i++)); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
      sleep 0.05
    done
    exec "$2"' _ "$work/keyring-home" "$korvex" >>"$work/korvex.log" 2>&1 &
  runner=$!
  pids+=($runner)
}

# 1. A crash leaves a report.
startKorvexWithKeyring
activateMain
typeUntil 'echo ok > ~/started' test -s "$HOME/started" || fail "the input line did not run a command"
pid=$(xdotool getwindowpid "$window")
kill -SEGV "$pid"
waitFor 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "korvex did not end at SIGSEGV"
reports="$XDG_STATE_HOME/Korvex/crash-reports"
waitFor 10 bash -c "ls '$reports'/Korvex-*.ips >/dev/null 2>&1" || fail "the crash left no report in $reports"
report=$(ls "$reports"/Korvex-*.ips | head -n1)
grep -q '"app_name":"Korvex"' "$report" || fail "the report has no header"
grep -q 'Signal: 11 (SIGSEGV)' "$report" || fail "the report does not name the signal"
waitFor 30 bash -c "! kill -0 $runner 2>/dev/null" || true

# 2. The next start offers it, without taking the keyboard from the pane.
startKorvexWithKeyring
waitFor 30 bash -c "xdotool search --onlyvisible --name '^Crash report\$' >/dev/null 2>&1" ||
  fail "the next start offered no crash report"
sheet=$(xdotool search --onlyvisible --name '^Crash report$' | tail -n1)
activateMain
typeUntil 'echo again > ~/again' test -s "$HOME/again" || fail "the offer took the keyboard from the pane"
xdotool windowactivate --sync "$sheet" >/dev/null 2>&1 || true
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Crash report\$' >/dev/null 2>&1" || fail "Esc left the offer open"
activateMain

# 3. The security log window, from the palette, then its signed export.
typeLine 'ls ~/not-here-e2e'
waitFor 30 commandsEnded || true
typeLine 'touch ~/logged'
waitFor 20 test -e "$HOME/logged" || fail "the command did not run"
waitFor 30 commandsEnded || true
xdotool key ctrl+shift+k
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette\$' >/dev/null 2>&1" || fail "no palette"
xdotool type --delay 15 'SECURITY LOG'
xdotool key Return
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Security Log\$' >/dev/null 2>&1" ||
  fail "the palette's Security log opened no window"
log=$(xdotool search --onlyvisible --name '^Security Log$' | tail -n1)
xdotool windowactivate --sync "$log" >/dev/null 2>&1 || true
waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $log ]" || fail "the log window is not active"
# The failed ls's "· exit 2" draws in red.
sleep 0.5
keepPicture security-log "$log"
red=$(xwd -silent -id "$log" | python3 "$here/xwd-count.py" c81e1e)
[ "${red:-0}" -ge 3 ] || fail "the failed command's exit code is not drawn in red ($red pixels)"
xdotool key space
waitFor 30 bash -c "xdotool search --onlyvisible --name '^Save' >/dev/null 2>&1" || fail "the export offered no save dialog"
dialog=$(xdotool search --onlyvisible --name '^Save' | tail -n1)
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 15 "$work/transcript.json"
xdotool key Return
waitFor 30 test -s "$work/transcript.json" || fail "the export wrote no transcript"
python3 - "$work" <<'PY' || fail "the transcript does not hold the session's commands"
import json, sys
d = json.load(open(sys.argv[1] + "/transcript.json"))
commands = [l.get("command") for l in d["lines"]]
assert "touch ~/logged" in commands, commands
import base64
open(sys.argv[1] + "/sig", "wb").write(base64.b64decode(d["signature"]))
open(sys.argv[1] + "/attestation", "w").write("%s\n%d\n%d" % (d["headHash"], d["headSeq"], d["lineCount"]))
der = bytes.fromhex("302a300506032b6570032100") + base64.b64decode(d["publicKey"])
open(sys.argv[1] + "/pub.der", "wb").write(der)
PY
openssl pkeyutl -verify -pubin -keyform DER -inkey "$work/pub.der" -rawin -in "$work/attestation" \
  -sigfile "$work/sig" >/dev/null || fail "openssl does not verify the exported transcript"
quitKorvex

# 4. A copy run from a temporary folder offers to move itself under ~/.local.
copy="$work/unpacked"
mkdir -p "$copy"
cp "$korvex" "$copy/korvex"
cp -rL "$(dirname "$korvex")/korvex-resources" "$copy/korvex-resources"
korvex="$copy/korvex"
startKorvexWithKeyring
waitFor 30 bash -c "xdotool search --onlyvisible --name '^Move Korvex to ~/.local\$' >/dev/null 2>&1" ||
  fail "a copy in a temporary folder offered no move"
offer=$(xdotool search --onlyvisible --name '^Move Korvex to ~/.local$' | tail -n1)
xdotool windowactivate --sync "$offer" >/dev/null 2>&1 || true
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Move Korvex to ~/.local\$' >/dev/null 2>&1" ||
  fail "Not Now left the offer open"
[ ! -e "$HOME/.local/bin/korvex" ] || fail "Not Now moved korvex"
activateMain
quitKorvex
echo "end-to-end services: all steps passed"
