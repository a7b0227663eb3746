#!/usr/bin/env bash
# The real korvex starting under faults, under a virtual X server:
# 1. a Secret Service that holds its name on the session bus but never
#    answers: the window shows before the keyring's question gives up, and
#    SIGTERM quits while the question is still out;
# 2. a damaged audit file: it is kept aside, the window tells so, and the new
#    chain that a typed command starts verifies with an independent reader;
# 3. refused launches (a lock that is no lock, shown in a dialog; a second
#    korvex on another bus waiting for the first) end at once on SIGTERM,
#    SIGINT and SIGHUP;
# 4. a 50 MB crash report of one long line: the window shows at once, the
#    offer follows, and the pane takes typed commands while it is open;
# 5. a damaged preferences file: the window names what went back to its
#    default.
# Usage: korvex-startup.sh path/to/korvex path/to/korvex-silent-secret-service
set -euo pipefail
korvex=$1
silent=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
folder="$XDG_DATA_HOME/Korvex"
audit="$folder/security-audit.jsonl"
mkdir -p -m 700 "$folder"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager

# 1. The silent keyring, on the private bus korvex runs on.
dbus-run-session -- bash -c '
  "$1" "$2" >"$3" 2>&1 &
  for ((i = 0; i < 300; i++)); do grep -qs ready "$3" && break; sleep 0.1; done
  exec "$4"' _ "$silent" "$work/keyring-calls" "$work/silent.log" "$korvex" >>"$work/korvex.log" 2>&1 &
runner=$!
pids+=($runner)
waitFor 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
window=$(xdotool search --onlyvisible --classname korvex | tail -n1)
grep -q ready "$work/silent.log" || fail "the silent keyring did not start"
waitFor 30 test -s "$work/keyring-calls" || fail "korvex never asked the keyring"
# The window came first; the keyring's question gave up after it.
waitFor 60 grep -q 'keyring did not answer' "$work/korvex.log" || fail "the silent keyring was never given up on"
shown=$(grep -n 'the window is shown' "$work/korvex.log" | head -n1 | cut -d: -f1)
silenced=$(grep -n 'keyring did not answer' "$work/korvex.log" | head -n1 | cut -d: -f1)
[ -n "$shown" ] && ((shown < silenced)) || fail "the window waited for the keyring"
grep -q "start-up notice: .*keyring didn’t answer" "$work/korvex.log" || fail "no notice of the silent keyring"
# SIGTERM quits while the keyring still holds its calls.
quitKorvex
test -s "$folder/lastSession.json" || fail "the quit was not the orderly one"
window=

# 2. A damaged audit file.
printf '%s\n' 'not an audit line' >"$audit"
cp "$audit" "$work/damaged-original"
: >"$work/korvex.log"
startKorvex
waitFor 30 test -e "$audit.damaged" || fail "the damaged audit file was not kept aside"
cmp -s "$audit.damaged" "$work/damaged-original" || fail "the kept file is not the damaged one"
waitFor 30 grep -q "start-up notice: .*audit log was damaged at line 1" "$work/korvex.log" ||
  fail "no notice of the damaged audit file"
# Without a click the input line has the keyboard: the line passes the gate.
for ((try = 0; try < 6; try++)); do
  xdotool type --delay 15 "touch \"\$HOME/audited\""
  xdotool key Return
  waitFor 5 test -e "$HOME/audited" && break
done
test -e "$HOME/audited" || fail "the typed command did not run"
quitKorvex

# An independent reader: canonical JSON lines, each ending in a line feed,
# chained from the genesis hash, every hash the SHA-256 of its payload.
python3 - "$audit" <<'PY' || fail "the new audit chain does not verify"
import hashlib, json, sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\n"), "the last line has no line feed"
expected, commands = "0" * 64, []
for seq, raw in enumerate(data[:-1].split(b"\n")):
    line = json.loads(raw)
    canon = lambda o: json.dumps(o, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode()
    assert canon(line) == raw, f"line {seq} is not canonical"
    assert line["seq"] == seq and line["prevHash"] == expected, f"line {seq} breaks the chain"
    payload = {k: v for k, v in line.items() if k != "hash"}
    assert hashlib.sha256(canon(payload)).hexdigest() == line["hash"], f"line {seq} has a wrong hash"
    expected = line["hash"]
    commands.append(line.get("command", ""))
assert any("audited" in c for c in commands), f"the typed command is not in the chain: {commands}"
PY

# 3. Refused launches end on a signal, whatever they are waiting for.
ended() { ! kill -0 "$1" 2>/dev/null; }
korvexIn() {  # the korvex process under the dbus-run-session $1
  pgrep -P "$1" -x korvex | head -n1
}
rm -f "$folder/korvex.lock"
ln -s "$work/nowhere" "$folder/korvex.lock"
for sig in TERM INT HUP; do
  : >"$work/korvex.log"
  dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
  refused=$!
  pids+=($refused)
  waitFor 30 bash -c 'xdotool search --onlyvisible --name "^Korvex$" >/dev/null 2>&1' || fail "no refusal dialog"
  grep -q "its lock file .* is a symbolic link" "$work/korvex.log" || fail "the refusal does not say why"
  pid=$(korvexIn "$refused")
  kill -"$sig" "$pid"
  waitFor 3 ended "$pid" || fail "the refusal dialog outlived SIG$sig"
  wait "$refused" 2>/dev/null || true
done
rm "$folder/korvex.lock"
: >"$work/korvex.log"
startKorvex
first=$runner
for sig in TERM INT HUP; do
  dbus-run-session -- "$korvex" >>"$work/second.log" 2>&1 &
  second=$!
  pids+=($second)
  waitFor 10 bash -c "pgrep -P $second -x korvex >/dev/null" || fail "the second korvex did not start"
  sleep 1  # well into its wait for the first
  pid=$(korvexIn "$second")
  kill -"$sig" "$pid"
  waitFor 3 ended "$pid" || fail "the waiting second korvex outlived SIG$sig"
  wait "$second" 2>/dev/null || true
done
runner=$first
quitKorvex

# 4. A large crash report.
reports="$XDG_STATE_HOME/Korvex/crash-reports"
mkdir -p "$reports"
python3 - "$reports/Korvex-2026-01-01-000000.ips" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write('{"app_name":"Korvex","app_version":"1.0","os_version":"Linux"}\n')
    piece = "\u00e9" * 100 + "x" * 99
    f.write(piece * (50 * 1024 * 1024 // 200))
PY
: >"$work/korvex.log"
began=$SECONDS
startKorvex
((SECONDS - began < 10)) || fail "the window took $((SECONDS - began)) s with a large crash report"
waitFor 30 bash -c "xdotool search --onlyvisible --name '^Crash report\$' >/dev/null 2>&1" ||
  fail "the large report was not offered"
activateMain
typeUntil 'echo ok > ~/responsive' test -s "$HOME/responsive" || fail "the window froze under the offer"
quitKorvex

# 5. A damaged preferences file.
printf '%s' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true},"korvex.safetyProfile":{"str' \
  >"$XDG_CONFIG_HOME/Korvex/defaults.json"
: >"$work/korvex.log"
# The first-run sheet comes back over the window and holds its keyboard: the
# launch is only waited for.
dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
runner=$!
pids+=($runner)
waitFor 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
waitFor 30 grep -q 'start-up notice: .*went back to their defaults: .*the safety profile (now Personal)' \
  "$work/korvex.log" || fail "the damaged preferences were not named"
test -e "$XDG_CONFIG_HOME/Korvex/defaults.json.unreadable" || fail "the damaged preferences were not set aside"
quitKorvex
echo "start-up under faults: all steps passed"
