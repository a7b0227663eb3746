#!/usr/bin/env bash
# The input line and the shell through a day of real use, in the real korvex
# under a virtual X server with a window manager: a read prompt answered in
# the pane, then the next line runs; half a command typed into the pane
# keeps the keyboard past the idle return; a request sent while the model
# server is down stays in the line and is answered once the server is back;
# a fix whose reply carries no command tag ends its "Analyzing…" line; a
# server without embeddings has the palette offer the embedding model; a
# three-line paste shows its three lines before it runs; after `exit` a
# typed line is refused with a notice instead of vanishing.
# Usage: korvex-day.sh path/to/korvex path/to/korvex-e2e-model-server path/to/korvex-e2e-clipboard
set -euo pipefail
korvex=$1
modelServer=$2
clipboard=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
startDisplay
onboardedHome

# Every request that asks for a command is answered with one that leaves a
# mark; a fix request gets a reply without a command tag.
cat >"$work/replies" <<'R'
WHEN helping fix
The command failed because the file does not exist; nothing to run here.
---
R
KORVEX_E2E_REPLIES="$work/replies" "$modelServer" "$XDG_DATA_HOME/Korvex/config.json" e2e-model \
  "$work/model-port" "$work/model-requests" "touch \"\$HOME/answered-request\"" >"$work/model-server.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$work/model-port" || fail "the model server did not start"

# The program reaches the server through a forwarder on a port of its own:
# stopping the forwarder is a server that is down, starting it again on the
# same port is the server back.
cat >"$work/forward.py" <<'PY'
import socket, sys, threading
listen_port, target_port, port_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", listen_port))
s.listen(16)
open(port_file, "w").write("%d\n" % s.getsockname()[1])
def pipe(a, b):
    try:
        while True:
            d = a.recv(65536)
            if not d:
                break
            b.sendall(d)
    except OSError:
        pass
    finally:
        for x in (a, b):
            try:
                x.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
while True:
    c, _ = s.accept()
    t = socket.create_connection(("127.0.0.1", target_port))
    threading.Thread(target=pipe, args=(c, t), daemon=True).start()
    threading.Thread(target=pipe, args=(t, c), daemon=True).start()
PY
target=$(cat "$work/model-port")
startForwarder() {
  rm -f "$work/forward-port"
  python3 "$work/forward.py" "${1:-0}" "$target" "$work/forward-port" >>"$work/forward.log" 2>&1 &
  forwarder=$!
  pids+=($forwarder)
  waitFor 20 test -s "$work/forward-port" || fail "the forwarder did not start"
}
startForwarder
port=$(cat "$work/forward-port")
export OLLAMA_HOST="127.0.0.1:$port"

startWindowManager
startKorvex
typeUntil "echo \$\$ > \"\$HOME/typed\"" test -s "$HOME/typed" || fail "typing did not reach the shell"

# 1. A read prompt answered in the pane (the keyboard is the pane's while it
# runs), then the next line from the input line runs at once.
typeLine "read -p 'name? ' n; echo \"hi \$n\" > \"\$HOME/answered\""
sleep 1
xdotool type --delay 40 "bob"
xdotool key Return
waitFor 20 test -s "$HOME/answered" || fail "the read prompt's answer did not reach the shell"
[ "$(cat "$HOME/answered")" = "hi bob" ] || fail "the read prompt got: $(cat "$HOME/answered")"
typeLine "echo after-read > \"\$HOME/after-read\""
waitFor 20 test -s "$HOME/after-read" || fail "the line after the read prompt was not run"
[ "$(cat "$HOME/after-read")" = "after-read" ] || fail "the line after the read prompt ran as: $(cat "$HOME/after-read")"

# 3. Half a command typed into the pane; the idle return does not split it.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 3)) click 1
sleep 0.5
xdotool type --delay 40 "echo partial"
sleep 17
xdotool type --delay 40 " more > ~/whole"
xdotool key Return
waitFor 20 test -s "$HOME/whole" || fail "the line typed into the pane did not run"
[ "$(cat "$HOME/whole")" = "partial more" ] || fail "the line typed into the pane was split: $(cat "$HOME/whole")"
# With the line sent the idle return hands the keyboard back to the input line.
sleep 17

# 5. A request while the server is down stays in the line; once the server
# is back, Return sends the same request and its proposal runs.
kill -TERM "$forwarder"
wait "$forwarder" 2>/dev/null || true
typeLine "please mark that the request was answered"
sleep 3
test -e "$HOME/answered-request" && fail "a proposal ran while the server was down"
startForwarder "$port"
xdotool key Return
waitFor 60 bash -c "grep -q '/api/chat .*please mark that the request was answered' '$work/model-requests'" ||
  fail "the request kept in the line was not sent again"
sleep 2
xdotool key Return
waitFor 30 test -e "$HOME/answered-request" || fail "the request's proposal did not run once the server was back"

# 6. A failed command and a fix whose reply has no command tag: the turn
# ends with that reply in place of "Analyzing…"; Escape closes the fix
# conversation and the input line takes the next command.
typeLine "cat ~/no-such-file"
sleep 1
ended=$(grep -c "a turn ended with" "$work/korvex.log" || true)
typeLine "/fix"
waitFor 30 bash -c "(( \$(grep -c 'a turn ended with an explanation' '$work/korvex.log') > $ended ))" ||
  fail "the untagged fix reply did not end its turn"
xdotool key Escape
sleep 0.5
typeLine "echo after-fix > \"\$HOME/after-fix\""
waitFor 20 test -s "$HOME/after-fix" || fail "after an untagged fix reply the input line did not run a command"

# 7. The server has no embedding model (nor the call for it): the palette's
# search by meaning offers to download it. The offer is never the default
# row: Return with no match does nothing; chosen with the arrow, Return on
# it asks the server for the model.
xdotool key ctrl+shift+k
waitFor 20 bash -c "xdotool search --onlyvisible --name '^Command Palette$' >/dev/null 2>&1" ||
  fail "Ctrl+Shift+K showed no palette"
sheet=$(xdotool search --onlyvisible --name '^Command Palette$' | tail -n1)
xdotool windowactivate --sync "$sheet" >/dev/null 2>&1 || true
xdotool type --delay 40 "show hidden things"
waitFor 20 grep -qs "An embedding request failed" "$work/korvex.log" || fail "search by meaning asked nothing"
sleep 2
xdotool key Return
sleep 2
grep -q '/api/pull .*all-minilm' "$work/model-requests" && fail "Return with no match started the download"
xdotool key Down Return
waitFor 20 bash -c "grep -q '/api/pull .*all-minilm' '$work/model-requests'" ||
  fail "the palette offered no download of the embedding model"
xdotool key Escape
waitFor 20 bash -c "! xdotool search --onlyvisible --name '^Command Palette$' >/dev/null 2>&1" ||
  fail "Escape left the palette open"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5

# 8. A paste of three lines shows them as three: on the light rows of the
# window (the bars, not the terminal) three more rows of text show than for
# the same words pasted as one line.
textRows() {  # rows of pixels on a light background that hold dark text
  python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
h = struct.unpack(">25I", data[:100])
size, width, height, order, bpp, bpl, ncolors = h[0], h[4], h[5], h[7], h[11], h[12], h[19]
masks, step = h[14:17], bpp // 8
shifts = [(m & -m).bit_length() - 1 for m in masks]
pixels = data[size + 12 * ncolors:]
endian = "little" if order == 0 else "big"
def rgb(row, x):
    p = int.from_bytes(pixels[row * bpl + x * step: row * bpl + x * step + step], endian)
    return [(p & m) >> s for m, s in zip(masks, shifts)]
rows = 0
for row in range(height):
    if min(rgb(row, 2)) < 200:
        continue
    dark = sum(1 for x in range(0, width, 2) if max(rgb(row, x)) < 90)
    rows += dark >= 2
print(rows)'
}
pasteShown() {  # the text to paste: the count of text rows once it shows
  local empty rows=0 try
  empty=$(xwd -silent -id "$window" | textRows)
  "$clipboard" "$1" >"$work/clipboard.log" 2>&1 &
  local helper=$!
  waitFor 20 grep -qs ready "$work/clipboard.log" || fail "the clipboard helper did not start"
  xdotool key ctrl+v
  for ((try = 0; try < 20; try++)); do
    sleep 0.5
    rows=$(xwd -silent -id "$window" | textRows)
    ((rows > empty)) && break
  done
  sleep 0.5
  xwd -silent -id "$window" | textRows
  kill -TERM "$helper"; wait "$helper" 2>/dev/null || true
}
oneLine=$(pasteShown 'echo one > ~/p1 ; echo two > ~/p2 ; echo three > ~/p3')
xdotool key Escape
sleep 0.5
threeLines=$(pasteShown "$(printf 'echo one > ~/p1\necho two > ~/p2\necho three > ~/p3')")
((threeLines >= oneLine + 18)) ||
  fail "three pasted lines did not show as three ($threeLines rows of text, $oneLine for one line)"
before=$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l)
xdotool key Return
waitFor 20 bash -c "(( \$(xdotool search --onlyvisible --classname korvex 2>/dev/null | wc -l) > $before ))" ||
  fail "three pasted lines did not ask before running"
[ -e "$HOME/p1" ] || [ -e "$HOME/p2" ] || [ -e "$HOME/p3" ] && fail "a pasted line ran before the answer"
xdotool key Escape
sleep 1
[ -e "$HOME/p1" ] || [ -e "$HOME/p2" ] || [ -e "$HOME/p3" ] && fail "a pasted line ran though the question was cancelled"
xdotool key Escape  # the line is emptied
sleep 0.3

# 4. exit, then a typed line: a notice says the shell has ended.
typeLine "exit"
sleep 2
typeLine "ls"
waitFor 20 grep -qs "a line was not run: the pane's shell has ended" "$work/korvex.log" ||
  fail "a line typed after exit was not refused with a notice"

quitKorvex
echo "end-to-end day of use: all steps passed"
