#!/usr/bin/env bash
# The real korvex under a virtual X server, in the Work profile: lines whose
# danger lies in the code a program runs for them wait for "Confirm command"
# (a Python one-liner that deletes a folder tree, a network stream piped into
# a shell, a destroying subcommand of a cluster tool). Each is cancelled and
# has not run; a later safe line runs in the same shell.
# Usage: korvex-gate-code.sh path/to/korvex
# Everything is private to the run: HOME and XDG folders, the X display, the
# window manager, the session bus; only the pids started here are stopped.
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
export SHELL=/bin/bash
mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
mkdir -p "$XDG_CONFIG_HOME/Korvex"
# The Work profile asks before every destructive line (Personal runs them).
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true},"korvex.safetyProfile":{"string":"work"}}}' \
  >"$XDG_CONFIG_HOME/Korvex/defaults.json"
mkdir -p "$HOME/victim"
startWindowManager
startKorvex

xdotool key ctrl+shift+t
sleep 1
typeUntil 'touch ~/safe' test -e "$HOME/safe" || fail "a safe line did not run"

n=0
# Nothing listens on port 9 of loopback, and the cluster tool need not exist:
# the lines are cancelled before they could run.
for line in "python3 -c 'import os; os.system(\"rm -rf ~/victim\")'" \
  'nc 127.0.0.1 9 | sh' \
  'kind delete cluster'; do
  n=$((n + 1))
  typeLine "$line; touch ~/ran$n"
  waitFor 30 confirmationShown || fail "no confirmation for: $line"
  test -e "$HOME/ran$n" && fail "ran before it was confirmed: $line"
  cancelConfirmation || fail "Escape did not cancel the confirmation for: $line"
done

typeUntil 'touch ~/after' test -e "$HOME/after" || fail "a line after the cancelled ones did not run"
for k in 1 2 3; do test -e "$HOME/ran$k" && fail "cancelled line $k ran"; done
test -d "$HOME/victim" || fail "the cancelled one-liner deleted its folder"

quitKorvex
echo "end-to-end gate on code programs run: all steps passed"
