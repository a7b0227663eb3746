#!/usr/bin/env bash
# The input line of the real korvex while a program in the pane reads, under
# a virtual X server: a password for `read -s` typed into the input line is
# masked and lands nowhere but in the program (not in history.json, the audit
# file, recall); a plain-language answer to `read -p` reaches the program as
# typed and never the model; the exits after it stay on their own commands;
# a line sent after an Escape pressed in the pane runs as typed;
# a 40,000-character line (past the toolkit's default limit) runs whole; quitting
# or closing the window with `sleep 300` running asks, and a
# termination signal or "Quit anyway" still ends korvex.
# Usage: korvex-program-input.sh path/to/korvex path/to/korvex-e2e-model-server path/to/korvex-e2e-clipboard
set -euo pipefail
korvex=$1
modelServer=$2
clipboard=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
export KORVEX_DEBUG=1
audit="$XDG_DATA_HOME/Korvex/security-audit.jsonl"
history="$XDG_DATA_HOME/Korvex/history.json"

"$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model "$work/model-port" "$work/model-requests" \
  "echo model-default-reply" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"
export OLLAMA_HOST="127.0.0.1:$(cat "$work/model-port")"

startWindowManager
startKorvex
typeUntil 'echo up > "$HOME/up"' test -s "$HOME/up" || fail "the shell never took a line"

# A click on the input line, where the debug log last placed it.
clickInputLine() {
  local at
  at=$(grep -oE "Input line at [0-9]+,[0-9]+" "$work/korvex.log" | tail -n1 | grep -oE '[0-9]+,[0-9]+$')
  [ -n "$at" ] || fail "the input line's place was not logged"
  xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
  sleep 0.5
}
auditHolds() { grep -qF "$1" "$audit" 2>/dev/null; }

# 1. A password prompt answered from the input line.
typeLine 'read -s -p "Password: " pw; echo "$pw" > "$HOME/pw.txt"'
sleep 1
clickInputLine
keepPicture program-input-secret-empty "$window"
xdotool type --delay 30 "hunter2-e2e-secret"
keepPicture program-input-secret-typed "$window"
xdotool key Return
waitFor 20 test -s "$HOME/pw.txt" || fail "the password did not reach read -s"
[ "$(cat "$HOME/pw.txt")" = "hunter2-e2e-secret" ] || fail "read -s got: $(cat "$HOME/pw.txt")"
waitFor 30 commandsEnded || fail "the read -s line did not end"
sleep 1.5  # the history's autosave
grep -qF hunter2 "$history" 2>/dev/null && fail "the password is in history.json"
auditHolds hunter2 && fail "the password is in the audit log"
xdotool key Up
sleep 0.3
xdotool key Return
waitFor 10 bash -c "[ \"\$(grep -c 'read -s' '$audit')\" -ge 2 ]" || fail "Up did not recall the read -s line"
sleep 1
clickInputLine
xdotool type --delay 30 "again-e2e-secret"
xdotool key Return
waitFor 30 commandsEnded || fail "the recalled read -s line did not end"
[ "$(cat "$HOME/pw.txt")" = "again-e2e-secret" ] || fail "the recalled read -s got: $(cat "$HOME/pw.txt")"

# 2. A plain-language answer to a program goes to the program, never the model.
typeLine 'read -p "continue? " a; echo "$a" > "$HOME/answer.txt"'
sleep 1
clickInputLine
xdotool type --delay 30 "yes please go ahead"
xdotool key Return
waitFor 20 test -s "$HOME/answer.txt" || fail "the answer did not reach read -p"
[ "$(cat "$HOME/answer.txt")" = "yes please go ahead" ] || fail "read -p got: $(cat "$HOME/answer.txt")"
sleep 1
grep -qsF 'yes please' "$work/model-requests" && fail "the answer reached the model: $(cat "$work/model-requests")"
auditHolds "yes please" && fail "the answer is in the audit log"

# 3. Exit statuses after the answer stay on their own commands.
waitFor 30 commandsEnded || fail "the read -p line did not end"
typeLine 'false'
waitFor 30 commandsEnded || fail "false did not end"
typeLine 'true'
waitFor 30 commandsEnded || fail "true did not end"
python3 - "$audit" <<'PY' || fail "an exit is filed under the wrong command: $(cat "$audit")"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]).read().splitlines() if l.strip()]
command = {d["id"]: d["command"] for d in lines if d.get("kind") == "decision"}
exits = {command.get(d["id"]): d.get("exit") for d in lines if d.get("kind") == "exit"}
assert exits.get('read -p "continue? " a; echo "$a" > "$HOME/answer.txt"') == 0, exits
assert exits.get("false") == 1, exits
assert exits.get("true") == 0, exits
PY

# 5. A very long line, pasted, runs whole: the field cuts nothing.
long=$(head -c 40000 /dev/zero | tr '\0' x)
"$clipboard" "echo $long | wc -c > \"\$HOME/count.txt\"" >"$work/clipboard.log" 2>&1 &
pids+=($!)
waitFor 20 grep -qs ready "$work/clipboard.log" || fail "the clipboard helper did not start"
xdotool key ctrl+v
sleep 1
xdotool key Return
waitFor 120 test -s "$HOME/count.txt" || fail "the long line did not run"
[ "$(tr -d ' ' < "$HOME/count.txt")" = "40001" ] || fail "the long line ran cut: $(cat "$HOME/count.txt")"

# 4. Escape pressed in the pane, then a line from the input line runs as typed.
waitFor 60 commandsEnded || fail "the long line did not end"
xdotool mousemove --window "$window" 200 120 click 1
sleep 0.5
xdotool key Escape
sleep 0.5
clickInputLine
xdotool type --delay 15 'echo after-escape > "$HOME/escape.txt"'
xdotool key Return
waitFor 20 test -s "$HOME/escape.txt" || fail "the line after an Escape in the pane did not run"
[ "$(cat "$HOME/escape.txt")" = "after-escape" ] || fail "the line after an Escape ran as: $(cat "$HOME/escape.txt")"

# 9. Quitting, from the keys or by closing the window from the window
# manager, while sleep 300 runs asks; Escape keeps both
# running; a termination signal or "Quit anyway" still ends korvex.
closeWindow() {  # openbox's Close, as its title bar's button does (a window-manager close request)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key alt+F4
}
otherDialog() { xdotool search --onlyvisible --classname korvex | grep -vx "$window" | tail -n1; }
korvexEnded() { ! pgrep -P "$runner" -x korvex >/dev/null; }
descendants() {
  local c
  for c in $(pgrep -P "$1"); do echo "$c" && descendants "$c"; done
}
paneSleep() {  # the sleep under this korvex (other tests may run sleeps of their own)
  local p
  for p in $(descendants "$runner"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = sleep ] && echo "$p" && return 0
  done
  return 1
}
endedCleanly() {
  local rc=0
  wait "$runner" 2>/dev/null || rc=$?
  ((rc == 0)) || fail "korvex ended with status $rc"
}
askedAndCancelled() {  # what was done, then the command that quits
  local what=$1 dialog
  shift
  "$@"
  waitFor 20 confirmationShown || fail "$what over a running program did not ask"
  dialog=$(otherDialog)
  keepPicture "asked-after-${what// /-}" "$dialog"
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  xdotool key Escape
  waitFor 20 bash -c "((\$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) == 1))" ||
    fail "the question after $what did not close"
  sleep 0.5
  kill -0 "$runner" 2>/dev/null || fail "korvex quit though the question after $what was cancelled"
  kill -0 "$sleeper" 2>/dev/null || fail "sleep 300 was ended though the question after $what was cancelled"
}
waitFor 60 commandsEnded || fail "the line after the Escape did not end"
typeLine 'sleep 300'
waitFor 20 paneSleep >/dev/null || fail "sleep 300 did not start"
sleeper=$(paneSleep)
askedAndCancelled "quit" xdotool key ctrl+shift+q
askedAndCancelled "closing the window" closeWindow
for pid in $(pgrep -P "$runner" -x korvex); do kill -TERM "$pid"; done
waitFor 20 korvexEnded || fail "SIGTERM did not end korvex while sleep 300 ran"
endedCleanly
waitFor 10 bash -c "! kill -0 $sleeper 2>/dev/null" || fail "sleep 300 outlived korvex"

startKorvex
typeUntil 'sleep 300' paneSleep || fail "the restarted shell never ran sleep 300"
sleeper=$(paneSleep)
closeWindow
waitFor 20 confirmationShown || fail "closing the window after a restart did not ask"
xdotool windowactivate --sync "$(otherDialog)" >/dev/null 2>&1 || true
xdotool key Tab space
waitFor 20 korvexEnded || fail "Quit anyway on the close question did not end korvex"
endedCleanly
waitFor 10 bash -c "! kill -0 $sleeper 2>/dev/null" || fail "sleep 300 outlived the quit"
echo "PASS"
