#!/usr/bin/env bash
# The real korvex under a virtual X server with a vector file it cannot use:
# the file is moved aside whole at start-up, never read through or written
# over, and nothing takes its name by the time korvex has quit.
# Usage: korvex-semantic.sh path/to/korvex
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
data="$XDG_DATA_HOME/Korvex"
mkdir -p "$data" && chmod 700 "$data"
# A header that promises 1,000 entries of 384 values, and 20 bytes after it.
printf 'SVS1\x80\x01\x00\x00\xe8\x03\x00\x00%s' 'twenty bytes of junk' > "$data/semantic-vectors.bin"
cp "$data/semantic-vectors.bin" "$work/original.bin"
mkdir -p "$XDG_CONFIG_HOME/Korvex"  # past the first-run sheet
printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
startWindowManager
startKorvex

waitFor 20 test -e "$data/semantic-vectors.bin.unreadable" || fail "the damaged vector file was not set aside"
cmp -s "$work/original.bin" "$data/semantic-vectors.bin.unreadable" || fail "the set-aside vector file changed"
quitKorvex
[ ! -e "$data/semantic-vectors.bin" ] || fail "a vector file was written without an index to hold"
cmp -s "$work/original.bin" "$data/semantic-vectors.bin.unreadable" || fail "the set-aside vector file changed at quit"
echo "end-to-end semantic index: all steps passed"
