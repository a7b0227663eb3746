# Shared by the end-to-end scripts, sourced after they set korvex and here:
# a private work folder, the pids started here (only those are stopped), a
# virtual X display, a window manager, and korvex under its own session bus.
work=$(mktemp -d)
pids=()
runner=
cleanup() {
  local pid child
  for pid in "${pids[@]}"; do
    for child in $(pgrep -P "$pid" 2>/dev/null); do kill -TERM "$child" 2>/dev/null || true; done
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${KORVEX_E2E_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -n "${window:-}" ] && xwd -silent -id "$window" 2>/dev/null | python3 "$here/xwd-count.py" 000000 "$work/failed.png" >/dev/null 2>&1
  tail -n 20 "$work/korvex.log" >&2 2>/dev/null || true
  exit 1
}
waitFor() {  # seconds, then a command that must come true
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ((SECONDS < end)); do "$@" && return 0; sleep 0.2; done
  "$@"
}

# Xvfb on a free display it chooses, and HOME and XDG folders inside work.
startDisplay() {
  mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  waitFor 20 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" \
    XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=xcb
  unset DBUS_SESSION_BUS_ADDRESS
  # libxkbcommon-x11 hands strndup atom names that end at their length, not at
  # a NUL; ASan's strict string checks read on for the NUL and abort in Qt's
  # xcb start, before any code of ours runs.
  [ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  return 0
}
# A user past the first-run set-up, with bash as the shell; after startDisplay.
onboardedHome() {
  export SHELL=/bin/bash
  mkdir -p -m 700 "$XDG_DATA_HOME/Korvex"
  mkdir -p "$XDG_CONFIG_HOME/Korvex"
  printf '%s\n' '{"version":1,"values":{"korvex.onboardingComplete":{"bool":true}}}' >"$XDG_CONFIG_HOME/Korvex/defaults.json"
}
# A session bus with an unlocked keyring of its own, outside HOME, so that
# a key in a file under HOME can only be ours.
startKeyring() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" --print-address=3 \
    3>"$work/bus-address" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  waitFor 20 test -s "$work/bus-address" || fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus-address")"
  mkdir -p "$work/keyring-home"
  env -u DISPLAY HOME="$work/keyring-home" XDG_DATA_HOME="$work/keyring-home/.local/share" \
    gnome-keyring-daemon --foreground --unlock --components=secrets <<<"" >/dev/null 2>&1 &
  pids+=($!)
  waitFor 30 bash -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"' ||
    fail "the keyring did not start"
}
# A window manager makes the window active, so its shortcuts fire.
startWindowManager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  waitFor 60 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "no window manager"
}
# korvex, started until a window of its shows.
launchKorvex() {
  dbus-run-session -- "$korvex" >>"$work/korvex.log" 2>&1 &
  runner=$!
  pids+=($runner)
  waitFor 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
}
# korvex, its window found and made active.
startKorvex() {
  launchKorvex
  window=$(xdotool search --onlyvisible --classname korvex | tail -n1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" || fail "the window is not active"
}
# The main window: the korvex window that is neither `$1` nor the crash sheet.
mainWindow() {
  local w
  for w in $(xdotool search --onlyvisible --classname korvex 2>/dev/null); do
    [ "$w" != "${1:-}" ] && [ "$(xdotool getwindowname "$w")" != "Crash report" ] && { echo "$w"; return 0; }
  done
  return 1
}
# The main window, found and made active.
activateMain() {
  waitFor 30 mainWindow >/dev/null || fail "no window"
  window=$(mainWindow)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" || fail "the window is not active"
}
# Every command the audit says ran has its exit recorded: the shell is at its
# prompt again, so keys typed now reach the input line, not the command.
commandsEnded() {
  python3 -c '
import json, sys
try:
    lines = open(sys.argv[1]).read().splitlines()
except OSError:
    sys.exit(0)
ran, ended = set(), set()
for l in lines:
    try:
        d = json.loads(l)
    except ValueError:
        continue
    if d.get("kind") == "decision" and d.get("decision") in ("Ran", "Confirmed & ran"):
        ran.add(d.get("id"))
    elif d.get("kind") == "exit":
        ended.add(d.get("id"))
sys.exit(0 if ran <= ended else 1)' "$XDG_DATA_HOME/Korvex/security-audit.jsonl"
}
# Typed into whatever holds the keyboard, then Return; a person's next line
# comes once the last one has ended (keys typed while it runs are its own).
typeLine() {
  waitFor 30 commandsEnded || true
  xdotool type --delay 15 "$1"
  xdotool key Return
}
korvexWindows() { xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l; }
confirmationShown() { (($(korvexWindows) > 1)); }  # the confirmation is a second window of korvex's
cancelConfirmation() {  # Escape on the confirmation; the cancelled line is then cleared from the input line
  local dialog
  dialog=$(xdotool search --onlyvisible --classname korvex | grep -vx "$window" | tail -n1)
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  xdotool key Escape
  waitFor 20 bash -c "((\$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) == 1))" || return 1
  clearInputLine
}
clearInputLine() {  # a line that did not run stays in the input line: cleared before the next
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key End
  xdotool key --repeat 120 --delay 10 BackSpace
}
typeUntil() {  # a line, typed again until a command comes true: the shell may still be starting
  local line=$1; shift
  for ((try = 0; try < 6; try++)); do
    typeLine "$line"
    waitFor 5 "$@" && return 0
  done
  return 1
}
colourCount() {  # RRGGBB: its pixels in the window now
  xwd -silent -id "$window" | python3 "$here/xwd-count.py" "$1"
}
quitKorvex() {
  local pid
  local rc=0
  for pid in $(pgrep -P "$runner" -x korvex); do kill -TERM "$pid"; done
  wait "$runner" 2>/dev/null || rc=$?
  ((rc == 0)) || fail "korvex ended with status $rc (a sanitizer report is in its log)"
}
# korvex on that bus (the harness's own start makes a bus without a keyring).
startKorvexWithKeyring() {
  "$korvex" >>"$work/korvex.log" 2>&1 &
  runner=$!
  pids+=($runner)
  waitFor 30 bash -c 'xdotool search --onlyvisible --classname korvex >/dev/null 2>&1' || fail "no window"
  window=$(xdotool search --onlyvisible --classname korvex | tail -n1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $window ]" || fail "the window is not active"
}
stopKorvex() {
  kill -TERM "$runner"
  local rc=0
  wait "$runner" 2>/dev/null || rc=$?
  ((rc == 0)) || fail "korvex ended with status $rc"
}
json() {  # a python expression over a JSON file, true or not
  python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))
sys.exit(0 if eval(sys.argv[2]) else 1)' "$1" "$2" 2>/dev/null
}
# A picture of a window (the whole screen without one) kept under the build
# folder's test-output/e2e for a person to look at.
# A program, its path inside the archive, the archive: a release's tgz
# holding the program (owned by nobody in particular), with the release's
# sums file beside it.
releaseArchive() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys, tarfile
source, name, out = sys.argv[1:4]
with tarfile.open(out, "w:gz") as archive:
    info = archive.gettarinfo(source, arcname=name)
    info.mode, info.uid, info.gid, info.uname, info.gname = 0o755, 0, 0, "", ""
    with open(source, "rb") as f:
        archive.addfile(info, f)
PY
  (cd "$(dirname "$3")" && sha256sum "$(basename "$3")" >sha256sum.txt)
}
keepPicture() {  # name, then a window id
  mkdir -p "$(pwd)/test-output/e2e"
  if [ -n "${2:-}" ]; then xwd -silent -id "$2"; else xwd -silent -root; fi 2>/dev/null |
    python3 "$here/xwd-count.py" 000000 "$(pwd)/test-output/e2e/$1.png" >/dev/null 2>&1 || fail "no picture of $1"
}
settingsWindow() { xdotool search --onlyvisible --name '^Settings' 2>/dev/null | head -n1; }
settingsShown() { [ -n "$(settingsWindow)" ]; }
closedSettings() { ! settingsShown; }
openSettings() {
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key ctrl+comma
  waitFor 30 settingsShown || fail "Ctrl+, did not open the settings window"
  settings=$(settingsWindow)
  xdotool windowactivate --sync "$settings" >/dev/null 2>&1 || true
  waitFor 20 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $settings ]" || fail "the settings window is not active"
  sleep 0.5
}
