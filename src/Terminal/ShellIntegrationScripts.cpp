/*
 * Holds the shell code that forms the sending end of the mark protocol; classifyMark in
 * ShellMarks.cpp is the receiving end, so the order of the fields must change in both places
 * together. Around a prompt the order is the same in the three shells: D for the finished command,
 * the directory, A for the prompt, then L for the state of the new line. The bash and fish texts
 * and the perl program hold placeholders that ShellIntegration::scriptText fills in before the
 * text is written, while the zsh text is used as it stands, since zsh can count waiting keys by
 * itself.
 */
#include "Terminal/ShellIntegrationScripts.hpp"

// The integration scripts, written out at every shell start. Each one first
// takes the nonce out of the environment (zsh and bash before any file of
// the user runs) and then reports prompts, command starts and finishes, the
// line state and the directory as OSC 133 and OSC 7 sequences.

namespace korvex::shell_scripts {

// A command yields C with nonce, sequence and hash, then D with status, nonce and the same
// sequence, which ties the finish to its start. The first prompt's D carries 0, because no preexec
// has counted yet. The hash is FNV-1a over code points with the length mixed in last. Past 1024
// characters only the two ends are read: for 2000 characters these are 1 to 512 and 1489 to 2000.
// __korvex_await remembers that L reported waiting keys, so that a later redraw or line start can
// settle the line with 0 or 1.
const std::string_view zsh = R"KORVEX(# Korvex shell integration (zsh) — auto-generated, safe to delete.
typeset -g __korvex_nonce="${KORVEX_NONCE-}"; unset KORVEX_NONCE
typeset -gi __korvex_seq=0

# Hand the user's own start-up folder back for everything that follows. zsh
# reads .zlogin itself after this file, from the restored ZDOTDIR, so it is
# not sourced here (it would run twice).
typeset -g KORVEX_REAL_ZDOTDIR="${KORVEX_USER_ZDOTDIR:-$HOME}"
export ZDOTDIR="$KORVEX_REAL_ZDOTDIR"
[[ -f "${ZDOTDIR:-$HOME}/.zshenv" ]] && source "${ZDOTDIR:-$HOME}/.zshenv"
[[ -o login && -f "${ZDOTDIR:-$HOME}/.zprofile" ]] && source "${ZDOTDIR:-$HOME}/.zprofile"
[[ -f "${ZDOTDIR:-$HOME}/.zshrc" ]] && source "${ZDOTDIR:-$HOME}/.zshrc"

# The directory is percent-encoded byte by byte, so "#", "%" and spaces
# survive the trip through a file URL.
__korvex_urlencode() {
  emulate -L zsh
  local LC_ALL=C
  local s=$1 c
  __korvex_enc=
  [[ -n $s ]] && for c in "${(@s::)s}"; do
    case $c in
      ([A-Za-z0-9/._~-]) __korvex_enc+=$c ;;
      (*) __korvex_enc+="%${(l:2::0:)$(( [##16] #c ))}" ;;
    esac
  done
}

__korvex_osc7() {
  emulate -L zsh
  local host=${HOST-}
  [[ -n $host ]] || host=$(hostname 2>/dev/null)
  __korvex_urlencode "$PWD"
  printf '\e]7;file://%s%s\a' "$host" "$__korvex_enc"
}

# The identity of a command line; the application computes the same value
# over the text it wrote. Code points need a UTF-8 locale whatever the user
# has (or lacks), hence the local LC_ALL.
__korvex_hash() {
  emulate -L zsh
  local LC_ALL=C.UTF-8
  local s=$1 part c
  local -i n=${#s} cap=512 h=2166136261
  if (( n <= cap * 2 )); then
    part=$s
  else
    part="${s[1,cap]}${s[n-cap+1,n]}"
  fi
  (( n )) && for c in "${(@s::)part}"; do
    (( h = ( (h ^ #c) * 16777619 ) & 0xFFFFFFFF ))
  done
  (( h = ( (h ^ (n & 0xFFFFFFFF)) * 16777619 ) & 0xFFFFFFFF ))
  printf '%08x' $h
}

__korvex_preexec() {
  __korvex_await=0
  (( ++__korvex_seq ))
  printf '\e]133;C;%s;%s;%s\a' "$__korvex_nonce" "$__korvex_seq" "$(__korvex_hash "$1")"
}

__korvex_precmd() {
  local s=$?
  printf '\e]133;D;%s;%s;%s\a' "$s" "$__korvex_nonce" "$__korvex_seq"
  __korvex_osc7
  printf '\e]133;A\a'
}

if autoload -Uz add-zsh-hook 2>/dev/null && whence add-zsh-hook >/dev/null 2>&1; then
  add-zsh-hook preexec __korvex_preexec
  add-zsh-hook precmd __korvex_precmd
  # Our finish mark runs first: a failing hook stops the ones after it.
  () {
    emulate -L zsh
    if (( ${+functions[precmd]} )); then
      functions[__korvex_user_precmd]=$functions[precmd]
      unfunction precmd
      precmd_functions+=(__korvex_user_precmd)
    fi
    precmd_functions=(__korvex_precmd ${precmd_functions:#__korvex_precmd})
  }
fi

# Line state: whether keys typed ahead wait for the line editor, and what
# the new line holds once they were read.
typeset -gi __korvex_await=0
typeset -g __korvex_last_widget=
typeset -gA __korvex_prevs_line_init __korvex_prevs_line_pre_redraw
typeset -gi __korvex_depth_line_init=0 __korvex_depth_line_pre_redraw=0 __korvex_prev_count=0

__korvex_keys_waiting() {
  (( ${PENDING:-0} + ${KEYS_QUEUED_COUNT:-0} > 0 ))
}

__korvex_line_clean() {
  [[ -z $BUFFER && -z $PREBUFFER && ( $KEYMAP == main || $KEYMAP == viins ) ]]
}

__korvex_line_init() {
  emulate -L zsh
  __korvex_last_widget=$LASTWIDGET
  # A line that starts with text (pushed with print -z or push-line) is
  # reported as keys that wait: its first redraw settles it.
  if __korvex_keys_waiting || [[ -n $BUFFER || -n $PREBUFFER ]]; then
    __korvex_await=1
    printf '\e]133;L;%s\a' "$__korvex_nonce"
  elif (( __korvex_await )); then
    __korvex_await=0
    local state=1
    if __korvex_line_clean && [[ $LASTWIDGET == send-break || $LASTWIDGET == accept-line ]]; then
      state=0
    fi
    printf '\e]133;L;%s;%s\a' "$__korvex_nonce" "$state"
  elif __korvex_line_clean; then
    # Nothing waits and the line is empty: keys typed while the last
    # command ran were that command's.
    printf '\e]133;L;%s;0\a' "$__korvex_nonce"
  fi
}

__korvex_line_pre_redraw() {
  emulate -L zsh
  local prev=$__korvex_last_widget
  __korvex_last_widget=$LASTWIDGET
  (( __korvex_await )) || return 0
  __korvex_keys_waiting && return 0
  [[ $LASTWIDGET == accept-line ]] && return 0
  __korvex_await=0
  local state=1
  if __korvex_line_clean && [[ $LASTWIDGET == undefined-key && $prev != undefined-key ]] &&
     [[ $KEYS == $'\e['* || $KEYS == $'\e]'* || $KEYS == $'\eO'* ]]; then
    state=0
  fi
  printf '\e]133;L;%s;%s\a' "$__korvex_nonce" "$state"
}

# The wrappers set no options: the widgets they call run under the user's.
__korvex_wrapped_line_init() {
  local -i d
  (( d = ++__korvex_depth_line_init ))
  {
    (( d == 1 )) && __korvex_line_init
    local prev=${__korvex_prevs_line_init[$d]-}
    if [[ -n $prev ]] && (( ${+widgets[$prev]} )); then
      zle $prev -N -- "$@"
    fi
  } always {
    (( __korvex_depth_line_init-- ))
  }
  return 0
}

__korvex_wrapped_line_pre_redraw() {
  local -i d
  (( d = ++__korvex_depth_line_pre_redraw ))
  {
    (( d == 1 )) && __korvex_line_pre_redraw
    local prev=${__korvex_prevs_line_pre_redraw[$d]-}
    if [[ -n $prev ]] && (( ${+widgets[$prev]} )); then
      zle $prev -N -- "$@"
    fi
  } always {
    (( __korvex_depth_line_pre_redraw-- ))
  }
  return 0
}

__korvex_wrap_line_hooks() {
  emulate -L zsh
  zmodload zsh/zle zsh/zleparameter 2>/dev/null || return 0
  local w widget table wrapper cur alias i known
  local -A t
  for w in line_init line_pre_redraw; do
    widget=zle-${w//_/-}
    table=__korvex_prevs_$w
    wrapper=__korvex_wrapped_$w
    cur=${widgets[$widget]-}
    [[ $cur == "user:$wrapper" ]] && continue
    if [[ -n $cur ]]; then
      t=("${(@kvP)table}")
      known=0
      for i in ${(k)t}; do
        [[ ${widgets[${t[$i]}]-} == $cur ]] && { known=1; break; }
      done
      if (( ! known )); then
        # Eight earlier bindings at most; a ninth runs unwrapped.
        (( ${#t} >= 8 )) && continue
        for (( i = ${#t}; i >= 1; i-- )); do
          t[$((i + 1))]=${t[$i]}
        done
        alias=__korvex_prev_${widget}_$(( ++__korvex_prev_count ))
        zle -A $widget $alias
        t[1]=$alias
        set -A $table "${(@kv)t}"
      fi
    fi
    zle -N $widget $wrapper
  done
}

() {
  emulate -L zsh
  precmd_functions+=(__korvex_wrap_line_hooks)
}
__korvex_wrap_line_hooks

# The keys the application sends before a line of its own when the user's
# last keys in the pane were a lone Escape: they complete an Escape the line
# editor still holds (as a prefix or a pending mode switch) and bring vi
# users back to insert mode, so the line lands as written.
__korvex_reset_keys() {
  [[ $KEYMAP == vicmd ]] && { REGION_ACTIVE=0; zle -K viins; }
  return 0
}
() {
  emulate -L zsh
  zmodload zsh/zle 2>/dev/null || return 0
  zle -N __korvex_reset_keys
  local m
  for m in emacs viins vicmd; do
    bindkey -M $m '\e[9999~' __korvex_reset_keys
    bindkey -M $m '\e\e[9999~' __korvex_reset_keys
  done
}

__korvex_osc7
printf '\e]133;A\a'
)KORVEX";

// The count of bytes waiting on the terminal, as bash and fish ask perl for
// it. "@FIONREAD@" is replaced by the platform's request number.
const std::string_view waitingKeysPerl = R"KORVEX(
    my $t = POSIX::Termios->new;
    defined $t->getattr(0) or exit 1;
    my $l = $t->getlflag;
    $t->setlflag($l & ~(POSIX::ICANON() | POSIX::ECHO()));
    $t->setattr(0, POSIX::TCSANOW());
    my $n = pack("i", 0);
    my $ok = ioctl(STDIN, @FIONREAD@, $n);
    $t->setlflag($l);
    $t->setattr(0, POSIX::TCSANOW());
    print $ok ? unpack("i", $n) : 0;)KORVEX";

// "@WAITING_KEYS@" is replaced by the program above when written.
const std::string_view bash = R"KORVEX(# Korvex shell integration (bash) — auto-generated, safe to delete.
__korvex_nonce="${KORVEX_NONCE-}"; unset KORVEX_NONCE
__korvex_armed=
__korvex_await=
__korvex_status=0
__korvex_first_prompt=1

[ -f /etc/bash.bashrc ] && . /etc/bash.bashrc
[ -f "${HOME-}/.bashrc" ] && . "${HOME-}/.bashrc"

# Fires before every simple command; only the first one of a submitted line
# reports, and nothing the prompt machinery runs ever does.
__korvex_preexec() {
  [ -n "${COMP_LINE-}" ] && return 0
  [ -z "${__korvex_armed-}" ] && return 0
  case "${BASH_COMMAND-}" in __korvex_precmd*) return 0 ;; esac
  __korvex_armed=
  __korvex_await=
  printf '\e]133;C;%s\a' "${__korvex_nonce-}"
  return 0
}
trap '__korvex_preexec' DEBUG

# Bytes waiting unread on the terminal. Canonical mode must be off (a partial
# line counts 0 otherwise) and echo too (pending input would be re-typed).
__korvex_waiting_keys() {
  [ -t 0 ] && [ -x /usr/bin/perl ] || return 1
  /usr/bin/perl -MPOSIX -e '@WAITING_KEYS@' 2>/dev/null
}

# Counted before the finish mark and reported after it, so that the
# application hears both at once: no line is written between them.
__korvex_line_report() {
  local n=$1 s
  case "$n" in '' | *[!0-9]*) return 0 ;; esac
  if [ "$n" -gt 0 ]; then
    [ -z "${__korvex_await-}" ] && __korvex_await=$n
    printf '\e]133;L;%s\a' "${__korvex_nonce-}"
  elif [ -n "${__korvex_await-}" ]; then
    s=1
    if [ "${__korvex_await-}" = 1 ] && [ -z "$(bind -s 2>/dev/null)" ]; then s=0; fi
    printf '\e]133;L;%s;%s\a' "${__korvex_nonce-}" "$s"
    __korvex_await=
  else
    # Nothing waits: keys typed while the last command ran were its own.
    printf '\e]133;L;%s;0\a' "${__korvex_nonce-}"
  fi
  return 0
}

# The directory is percent-encoded byte by byte, so "#", "%" and spaces
# survive the trip through a file URL.
__korvex_urlencode() {
  local LC_ALL=C s="$1" c h i
  __korvex_enc=
  for (( i = 0; i < ${#s}; i++ )); do
    c=${s:i:1}
    case "$c" in
      [A-Za-z0-9/._~-]) __korvex_enc+=$c ;;
      *) printf -v h '%%%02X' "'$c"; __korvex_enc+=$h ;;
    esac
  done
}

__korvex_osc7() {
  local host="${HOSTNAME-}"
  [ -n "$host" ] || host=$(hostname 2>/dev/null)
  __korvex_urlencode "$PWD"
  printf '\e]7;file://%s%s\a' "$host" "$__korvex_enc"
}

__korvex_precmd() {
  __korvex_status=$?
  __korvex_armed=
  local waiting
  waiting=$(__korvex_waiting_keys) || waiting=
  # The first prompt's finish reports the start-up files, not a command the
  # application sent: sequence 0 ties it to none.
  if [ -n "${__korvex_first_prompt-}" ]; then
    __korvex_first_prompt=
    printf '\e]133;D;%s;%s;0\a' "$__korvex_status" "${__korvex_nonce-}"
  else
    printf '\e]133;D;%s;%s\a' "$__korvex_status" "${__korvex_nonce-}"
  fi
  __korvex_osc7
  printf '\e]133;A\a'
  __korvex_line_report "$waiting"
  return "$__korvex_status"
}

# Arms the trap for the next line and hands the prompt the last status.
__korvex_rearm() {
  __korvex_armed=1
  return "${__korvex_status:-0}"
}

# Ours first, the arming last, after every entry of the user's prompt
# command. The arming is joined by a newline: an old value ending in ";" or
# in a comment must not break or swallow it. An array (bash 5.1 and later)
# gets its own elements, so the arming never lands before the user's.
if [[ "$(declare -p PROMPT_COMMAND 2>/dev/null)" == "declare -a"* ]]; then
  case " ${PROMPT_COMMAND[*]} " in
    *__korvex_precmd*) ;;
    *) PROMPT_COMMAND=(__korvex_precmd "${PROMPT_COMMAND[@]}" __korvex_rearm) ;;
  esac
else
  case "${PROMPT_COMMAND-}" in
    *__korvex_precmd*) ;;
    *)
      if [ -n "${PROMPT_COMMAND-}" ]; then
        PROMPT_COMMAND="__korvex_precmd; ${PROMPT_COMMAND}"$'\n'"__korvex_rearm"
      else
        PROMPT_COMMAND="__korvex_precmd"$'\n'"__korvex_rearm"
      fi
      ;;
  esac
fi

# The keys the application sends before a line of its own when the user's
# last keys in the pane were a lone Escape: an Escape readline still holds
# becomes part of a sequence that does nothing, and vi users are back in
# insert mode. No shell command runs for them (the DEBUG trap would fire).
if [[ $- == *i* ]]; then
  bind -m emacs '"\e[9999~": redraw-current-line' 2>/dev/null
  bind -m emacs '"\e\e[9999~": redraw-current-line' 2>/dev/null
  bind -m vi-insert '"\e[9999~": vi-insertion-mode' 2>/dev/null
  bind -m vi-command '"\e[9999~": vi-insertion-mode' 2>/dev/null
fi

__korvex_osc7
printf '\e]133;A\a'
)KORVEX";

// Unlike zsh, fish sends neither a hash nor a running number, so classifyMark reads its C as a
// start without a token and its D as a finish without a sequence. The status must be saved first
// in the postexec handler, before another command overwrites it. Keys are counted before the
// prompt mark and reported after it. Without perl, or with no terminal on standard input, the
// count is empty, the digit test fails and no L is sent. The closing D has sequence 0, which
// notePromptMarkFromFish uses to expect two prompt drawings instead of one.
const std::string_view fish = R"KORVEX(# Korvex shell integration (fish) — auto-generated, safe to delete.
set -g __korvex_nonce $KORVEX_NONCE
set -e KORVEX_NONCE

function __korvex_osc7
    printf '\e]7;file://%s%s\a' (hostname) (string escape --style=url -- $PWD)
end

function __korvex_preexec --on-event fish_preexec
    printf '\e]133;C;%s\a' $__korvex_nonce
end

function __korvex_postexec --on-event fish_postexec
    set -l s $status
    printf '\e]133;D;%s;%s\a' $s $__korvex_nonce
end

# Bytes waiting unread on the terminal (keys typed ahead, bytes a program
# pushed): the line editor's new line starts with them. Canonical mode and
# echo are off while counting, as in the bash script.
function __korvex_waiting_keys
    test -t 0; and test -x /usr/bin/perl; or return 1
    /usr/bin/perl -MPOSIX -e '@WAITING_KEYS@' 2>/dev/null
end

function __korvex_prompt --on-event fish_prompt
    set -l n (__korvex_waiting_keys)
    __korvex_osc7
    printf '\e]133;A\a'
    if string match -qr '^[0-9]+$' -- "$n"
        if test "$n" -gt 0
            printf '\e]133;L;%s\a' $__korvex_nonce
        else
            # Nothing waits: keys typed while the last command ran were its own.
            printf '\e]133;L;%s;0\a' $__korvex_nonce
        end
    end
end

# The keys the application sends before a line of its own when the user's
# last keys in the pane were a lone Escape: they complete an Escape the line
# editor still holds and bring vi users back to insert mode. Bound in every
# mode, and not as a preset, so a change of key bindings keeps them.
function __korvex_reset_keys
    if test "$fish_bind_mode" != insert; and bind --preset -M insert \e >/dev/null 2>&1
        set fish_bind_mode insert
        commandline -f repaint-mode
    end
end
for m in default insert visual replace replace_one
    bind -M $m \e\[9999~ __korvex_reset_keys
    bind -M $m \e\e\[9999~ __korvex_reset_keys
end

# Authenticates the session before the first command: sequence 0 matches
# no command the application waits for.
__korvex_osc7
printf '\e]133;D;0;%s;0\a' $__korvex_nonce
)KORVEX";

}  // namespace korvex::shell_scripts
