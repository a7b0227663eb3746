#!/usr/bin/env bash
# The real korvex under a virtual X server with Claude Code as its model
# connection, the tool being a stand-in (fake-claude.sh) that misbehaves as
# real tools have: it tries to ask on the terminal and leaves a child holding
# its output open (the proposal still comes at once, the tool ran without a
# terminal, the child is gone), floods 20 MB of output (the failure says the
# output was cut, and the tool was asked once), and never finishes (killing
# korvex takes the tool with it). The prompt is never on a command line.
# Usage: korvex-tool-faults.sh path/to/korvex path/to/korvex-e2e-model-server
set -euo pipefail
korvex=$1
modelServer=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true},"korvex.cloudConsentGiven":{"bool":true}}}' \
  >"$XDG_CONFIG_HOME/Korvex/defaults.json"
mkdir -p "$HOME/.local/bin"
cp "$here/fake-claude.sh" "$HOME/.local/bin/claude"
# A default configuration from the model server's writer, switched to the tool.
config="$XDG_DATA_HOME/Korvex/config.json"
"$modelServer" "$config" sonnet "$work/unused-port" "$work/unused-requests" x >/dev/null 2>&1 &
writer=$!
waitFor 20 test -s "$config" || fail "no configuration was written"
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
python3 - "$config" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["llm"]["providerType"] = "claude_code_cli"
c["llm"]["modelIdentifier"] = "sonnet"
json.dump(c, open(sys.argv[1], "w"))
PY
fake="$HOME/fake-claude"
runsFor() { grep -l "$1" "$fake"/run.*.prompt 2>/dev/null | wc -l; }

startWindowManager
startKorvex
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the shell"

# A tool that asks on the terminal and leaves a child holding its output:
# the answer still comes at once and runs when accepted.
typeLine "please make a marker"
waitFor 30 test -s "$fake/detached" || fail "the tool was not asked"
started=$SECONDS
# The tool is done once it has printed; the detached child ends with the run
# (2 s of grace), and the proposal shows.
sleep 5
xdotool key Return
waitFor 20 test -e "$HOME/answered" || fail "the proposal did not come, or did not run, within 20 s"
((SECONDS - started < 20)) || fail "the run waited for the detached child"
test -e "$fake/asked-on-a-terminal" && fail "the tool reached a terminal"
run=$(grep -l "make a marker" "$fake"/run.*.prompt | head -n1)
run=${run%.prompt}
read -r -a stat <<<"$(sed 's/.*) //' "$run.stat")"
# Its guard leads the session (no terminal); the tool leads its own group.
[ "${stat[2]}" = "${run##*.}" ] && [ "${stat[3]}" = "${stat[1]}" ] ||
  fail "the tool did not run in its guard's session, in a group of its own (${stat[*]:0:6})"
[ "${stat[4]}" = 0 ] || fail "the tool had a controlling terminal"
detached=$(cat "$fake/detached")
waitFor 10 bash -c "! kill -0 $detached 2>/dev/null" || fail "the tool's detached child outlived the run"
grep -qs "make a marker" "$fake"/run.*.args && fail "the prompt was on the tool's command line"
(($(runsFor "make a marker") == 1)) || fail "the tool was asked $(runsFor "make a marker") times"

# 20 MB of output is cut, and says so; the tool is asked once.
typeLine "please flood the screen"
waitFor 60 grep -qs '16 MiB' "$work/korvex.log" || fail "the cut output is not reported"
sleep 2
(($(runsFor "flood the screen") == 1)) || fail "the flooding tool was asked $(runsFor "flood the screen") times"

# A tool that never finishes goes when korvex is killed. The cut request
# stayed in the input line to be tried again: cleared first.
clearInputLine
typeLine "please never finish"
waitFor 30 test -s "$fake/hanging" || fail "the hanging tool was not asked"
hanging=$(cat "$fake/hanging")
kill -0 "$hanging" || fail "the hanging tool is not running"
app=$(pgrep -P "$runner" -x korvex || pgrep -f -P "$runner" "$korvex" | head -n1)
[ -n "$app" ] || fail "no korvex process"
kill -KILL "$app"
waitFor 10 bash -c "! kill -0 $hanging 2>/dev/null || grep -q '^State:.Z' /proc/$hanging/status" ||
  fail "the tool outlived korvex"
echo "end-to-end: all steps passed"
