#!/usr/bin/env bash
# The real korvex under a virtual X server, its window wearing the
# application's icon: the settings window's Terminal tab checks for updates
# against a feed served here on loopback, whose signature does not verify,
# so the check is refused and says so; the crash-report switch turned off
# there is kept across a restart and the next start offers no report, and
# turned on again the report is offered.
# Usage: korvex-updates.sh path/to/korvex
set -euo pipefail
korvex=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome
defaults="$XDG_CONFIG_HOME/Korvex/defaults.json"

# A feed for a newer release whose signature is 64 zero bytes: refused.
mkdir -p "$work/feed"
printf '%s' '{"version":"99.0.0","url":"http://127.0.0.1:1/korvex.tar.gz","sha256":"'"$(printf 'a%.0s' {1..64})"'"}' \
  >"$work/feed/feed.json"
head -c 64 /dev/zero | base64 -w0 >"$work/feed/feed.json.sig"
python3 -u - "$work/feed" >"$work/feed.log" 2>&1 <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
PY
pids+=($!)
waitFor 20 grep -q '^port ' "$work/feed.log" || fail "the feed server did not start"
export KORVEX_UPDATE_FEED_URL="http://127.0.0.1:$(awk '/^port /{print $2; exit}' "$work/feed.log")/feed.json"
startWindowManager

settingsWindow() { xdotool search --onlyvisible --name '^Settings' 2>/dev/null | head -n1; }
settingsShown() { [ -n "$(settingsWindow)" ]; }
openSettings() {
  activateMain
  xdotool key ctrl+comma
  waitFor 30 settingsShown || fail "Ctrl+, did not open the settings window"
  settings=$(settingsWindow)
  xdotool windowactivate --sync "$settings" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $settings ]" || fail "the settings window is not active"
  sleep 0.5
}
checksDisabled() { grep -q "\"korvex.crashReport.checkDisabled\":{\"bool\":$1}" "$defaults"; }
crashSheetShown() { xdotool search --onlyvisible --name '^Crash report$' >/dev/null 2>&1; }
# The Terminal tab's controls from its tab: the shell, suggestions, theme,
# font size, session restore, automatic checks, then the crash-report switch;
# the install switch of a copy outside the home folder is disabled, so the
# next is "Check for Updates…".
toCrashSwitch() { for _ in 1 2 3 4 5 6 7; do xdotool key Tab; done; }

# 1. The Terminal tab: the crash-report switch off, then Check for Updates….
startKorvex
# The window carries the application's icon, which the risk badges show too.
hasIcon() { xprop -id "$window" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = '; }
waitFor 10 hasIcon || fail "the window has no icon"
typeUntil 'touch ~/ready' test -e "$HOME/ready" || fail "the shell did not start"
openSettings
xdotool key Right
toCrashSwitch
xdotool key space
waitFor 20 checksDisabled true || fail "the crash-report switch did not store its flag at once"
xdotool key Tab space
waitFor 30 grep -q 'GET /feed.json.sig' "$work/feed.log" || fail "Check for Updates… did not ask the feed"
grep -q 'GET /feed.json ' "$work/feed.log" || fail "the feed itself was not read"
waitFor 30 grep -q 'signature does not verify' "$work/korvex.log" || fail "the unsigned feed was not refused"
# The answer: a window of its own beside the main and settings windows.
alertWindow() {
  local w
  for w in $(xdotool search --onlyvisible --classname korvex 2>/dev/null); do
    [ "$w" != "$window" ] && [ "$w" != "$settings" ] && { echo "$w"; return 0; }
  done
  return 1
}
waitFor 30 alertWindow >/dev/null || fail "the refused check showed no alert"
alert=$(alertWindow)
xdotool windowactivate --sync "$alert" >/dev/null 2>&1 || true
sleep 0.5
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --classname korvex 2>/dev/null | grep -qx $alert" ||
  fail "the alert did not close"
if settingsShown; then
  xdotool windowactivate --sync "$(settingsWindow)" >/dev/null 2>&1 || true
  xdotool key Escape
  waitFor 20 bash -c '! xdotool search --onlyvisible --name "^Settings" >/dev/null 2>&1' || fail "the settings window stayed"
fi
checksDisabled true || fail "closing the window undid the crash-report switch"

# 2. A crash leaves a report; with the checks off the next start offers none.
activateMain
pid=$(xdotool getwindowpid "$window")
kill -SEGV "$pid"
waitFor 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "korvex did not end at SIGSEGV"
waitFor 10 bash -c "ls '$XDG_STATE_HOME/Korvex/crash-reports'/Korvex-*.ips >/dev/null 2>&1" || fail "the crash left no report"
waitFor 30 bash -c "! kill -0 $runner 2>/dev/null" || true
startKorvex
typeUntil 'touch ~/second' test -e "$HOME/second" || fail "the second start's shell did not run"
crashSheetShown && fail "a report was offered with the checks off"
checksDisabled true || fail "the restart lost the crash-report switch"

# 3. The window opens on the Terminal tab again; the switch back on, the next start offers the report.
openSettings
toCrashSwitch
xdotool key space
waitFor 20 checksDisabled false || fail "the crash-report switch did not turn the checks on"
xdotool key Escape
waitFor 20 bash -c '! xdotool search --onlyvisible --name "^Settings" >/dev/null 2>&1' || fail "the settings window stayed"
activateMain
quitKorvex
dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
runner=$!
pids+=($runner)
waitFor 30 crashSheetShown || fail "with the checks on again the report was not offered"
activateMain
quitKorvex
echo "end-to-end updates: all steps passed"
