# Shell builtins by role (bash, zsh, fish); a builtin's entry wins over a program's.
-	op1=cmd
.	op1=code op2+=none
:	reads
[	reads
_	reads
# the expansion is shell text typed into the command line for the user; --function names code run to build it
abbr	later op2+=sh -f|--function=sh -r|--regex=none --position=none safe=-l|--list|-s|--show|-q|--query|-h|--help
alias	ruled ops=none
and	ruled op1=cmd
# an option spec may end in ! and fish script run to validate the value
argparse	ops=sh -n|--name=none -x|--exclusive=none -N|--min-args=none -X|--max-args=none safe=-h|--help
autoload	later ops=none
begin	ruled op1=cmd
bg	ruled reads
bind	ruled later ops=sh -x=sh -f=code -m|-M|--mode|--sets-mode=none -q|-u|-r=none safe=--help
bindkey	ruled later ops=none -s>ops=sh -M=none
block	ruled reads
break	reads
breakpoint	reads
builtin	ruled op1=cmd safe=-n|--names|-q|--query
bye	reads
caller	reads
case	ruled reads
cd	ruled reads
chdir	ruled reads
command	ruled op1=cmd safe=-v|-V|-s|--search|-q|--query|-a|--all
# a buffer set here can be run by the binding that sets it (commandline -f execute)
commandline	ops=sh -f|--function=none -C|--cursor=none
compadd	reads
comparguments	reads
compcall	reads
compctl	later ops=none -K|-y|-s=sh
compdescribe	reads
compfiles	reads
# -W words are expanded, command substitutions included
compgen	ruled ops=none -C|-F|-W=sh -A|-G|-o|-P|-S|-X=none
compgroups	reads
complete	ruled later ops=none -C|--do-complete|-W|-a|--arguments|-n|--condition=sh -c|--command|-p|--path|-s|--short-option|-l|--long-option|-o|--old-option|-d|--description|-w|--wraps|-A|-G|-P|-S|-X=none
compopt	reads
compquote	reads
compset	reads
comptags	reads
comptry	reads
compvalues	reads
contains	reads
continue	reads
count	reads
declare	ruled ops=none
dirs	ruled reads
disable	ruled ops=none
disown	ruled reads
echo	ruled reads
echotc	reads
echoti	reads
else	ruled op1=cmd
emit	ops=none
emulate	ops=none -c=sh -o=none
enable	ops=none -f=code
end	ruled reads
eval	ruled ops=sh
exec	ruled op1=cmd -a=none
exit	ruled reads
export	ruled ops=none
false	ruled reads
# operands pick earlier history lines that are run again; -W/-A/-p save history to the named file
fc	ruled ops=code -e=sh -W|-A|-p>ops=write
fg	ruled reads
float	ops=none
for	ruled reads
function	ruled later ops=none -d|--description|-w|--wraps|-e|--on-event|-v|--on-variable|-j|--on-job-exit|-p|--on-process-exit|-s|--on-signal|-V|--inherit-variable|-a|--argument-names=none
functions	ruled ops=none -c|--copy>later -M>later -d|--description|-t|--handlers-type|-x=none
getln	reads
getopts	reads
# hash -p FILE NAME (and zsh NAME=FILE) makes NAME run FILE from now on
hash	ruled ops=none -p>later
help	ruled reads
history	ruled ops=none -w|-a|-W|-A>ops=write -d|-n|--max=none
if	ruled op1=cmd
integer	ops=none
jobs	ruled ops=none -x>op1=cmd
kill	ruled ops=none -s|-n=none
# array subscripts in arithmetic expand $(...)
let	ruled ops=sh
limit	ruled ops=none
local	ruled ops=none
log	reads
logout	reads
mapfile	ops=none -C=sh -c|-d|-n|-O|-s|-u=none
math	reads
noglob	ruled op1=cmd
not	ruled op1=cmd
or	ruled op1=cmd
path	ruled reads
popd	ruled reads
print	ruled reads -f|-u|-v|-C|-x|-X=none
printf	ruled reads -v=none
private	ops=none
pushd	ruled reads
pushln	reads
pwd	ruled reads
r	ops=code
random	reads
# fish runs the prompt options as commands; -U sets a universal variable that outlives the session
read	ruled ops=none -p|-P|-d|-n|-N|-t|-u|-a|-A|-i=none
readarray	ops=none -C=sh -c|-d|-n|-O|-s|-u=none
readonly	ruled ops=none
realpath	ruled reads
rehash	reads
return	ruled reads
sched	later op2+=cmd
set	ruled ops=none -o=none -U|--universal>later
set_color	reads
setopt	ruled ops=none
shift	reads
shopt	ruled ops=none
source	ruled op1=code op2+=none
status	ruled reads
string	reads
suspend	reads
switch	reads
test	ruled reads
time	ruled op1=cmd
times	ruled reads
trap	ruled op1=sh op2+=none safe=-l|-p
true	ruled reads
ttyctl	reads
type	ruled reads
typeset	ruled ops=none
ulimit	ops=none
umask	ops=none
unalias	ruled ops=none
unfunction	ops=none
unhash	ops=none
unlimit	ops=none
unset	ruled ops=none
unsetopt	ruled ops=none
vared	ops=none -p|-r|-M|-m|-i|-f=none
wait	ruled reads
whence	ruled reads
where	reads
which	ruled reads
while	ruled op1=cmd
# the compiled .zwc beside the file is loaded instead of it from then on
zcompile	op1=write op2+=read safe=-t
zformat	reads
zle	ruled later ops=none -U>ops=sh safe=-l
zmodload	ops=code safe=-L|-e
zparseopts	reads
# actions in the expression are evaluated as shell code
zregexparse	ops=sh
zstyle	ops=none -e>op3+=sh -e>later
# Words of the shells' grammar: what they hold is judged where it is used.
then	ruled reads
elif	ruled reads
fi	ruled reads
until	ruled reads
do	ruled reads
done	ruled reads
esac	ruled reads
in	ruled reads
select	ruled reads
coproc	ruled reads
{	reads
}	reads
!	reads
[[	reads
]]	reads
repeat	ruled reads
foreach	ruled reads
nocorrect	ruled op1=cmd
