#!/bin/bash
# A stand-in for the Claude Code tool, installed as ~/.local/bin/claude: it
# reads its prompt on standard input, records each run (prompt, arguments,
# its /proc stat line) under ~/fake-claude, tries the terminal as a tool
# that asks "Do you trust the files in this folder?" would, and answers by
# the prompt: the readiness check, a command that leaves a child holding its
# output, a flood of output, or a run that never ends.
here="$HOME/fake-claude"
mkdir -p "$here"
run="$here/run.$$"
prompt=$(cat)
printf '%s\n' "$prompt" >"$run.prompt"
printf '%s\n' "$@" >"$run.args"
cat "/proc/$$/stat" >"$run.stat"
if (exec 3</dev/tty) 2>/dev/null; then
  echo 'Do you trust the files in this folder? [y/N]' >/dev/tty
  echo asked >"$here/asked-on-a-terminal"
fi
answer=OK
case "$prompt" in
*"make a marker"*)
  answer='touch $HOME/answered'
  # Detached, holding the output pipe open.
  sleep 300 &
  echo $! >"$here/detached"
  ;;
*"flood the screen"*)
  head -c 20000000 /dev/zero | tr '\0' x
  exit 0
  ;;
*"never finish"*)
  echo $$ >"$here/hanging"
  sleep 600
  ;;
esac
if [[ "$*" == *stream-json* ]]; then
  printf '%s\n' '{"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}}'
  printf '{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"%s"}}}\n' "$answer"
  printf '{"type":"result","subtype":"success","result":"%s"}\n' "$answer"
else
  printf '%s\n' "$answer"
fi
