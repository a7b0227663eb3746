# Programs by role: one entry a program (README.md gives the format).
2to3	-w|--write>ops=write -o|--output-dir=write -f|--fix=none -x|--nofix=none -j|--processes=none --add-suffix=none safe=-h|--help|-l|--list-fixes
7z	op1=none op2=write -o=write -w=write -p|-t|-m|-i|-x|-v=none -sdel>op3+=delete safe=-h|--help
7z l|t|h|i|b	reads
7z x|e	op1=read -o=write -p=none -i=none -x=none -t=none
7za	op1=none op2=write -o=write -w=write -p|-t|-m|-i|-x|-v=none -sdel>op3+=delete safe=-h|--help
7za l|t|h|i|b	reads
7za x|e	op1=read -o=write -p=none -i=none -x=none -t=none
7zr	op1=none op2=write -o=write -w=write -p|-t|-m|-i|-x|-v=none -sdel>op3+=delete safe=-h|--help
7zr l|t|h|i|b	reads
7zr x|e	op1=read -o=write -p=none -i=none -x=none -t=none
[	reads
a2disconf	later ops=none
a2dismod	later ops=none
a2dissite	later ops=none
a2enconf	later ops=none
a2enmod	later ops=none
a2ensite	later ops=none
a2ping	op2=write --gs=sh --gsextra=none --extra=none safe=-h|--help
a2query	reads
aa-audit	later ops=none -d|--dir=read
aa-cleanprof	later ops=none -d|--dir=read
aa-complain	later ops=none -d|--dir=read
aa-decode	reads
aa-disable	later ops=none -d|--dir=read
aa-enforce	later ops=none -d|--dir=read
aa-genprof	later ops=none -d|--dir=read -f|--file=read
aa-logprof	later ops=none -d|--dir=read -f|--file=read -m|--logmark=none
aa-mergeprof	later ops=read -d|--dir=read
aa-remove-unknown	later ops=none safe=-n|-h
aa-status	reads
aa-teardown	later ops=none
aa-unconfined	reads
aa-update-browser	later ops=none -u=none safe=-d|-l|-h
aapt	ops=read
aapt l|list|d|dump|v|version	reads
aapt p|package	-F=write -J=write -G=write -D=write --output-text-symbols=write -M=read -S=read -A=read -I=read -P=write --custom-package=none --min-sdk-version|--target-sdk-version|--version-code|--version-name|--extra-packages|--preferred-configuration|--product|--rename-instrumentation-target-package|--rename-manifest-package|--max-res-version|-0=none
aapt a|add|r|remove	op1=write
aapt c|crunch|singleCrunch	-C=write -S=read
ab	net ops=dest -p=send -u=send -g=write -e=write -C=none -H=none -A=none -P=none -X=dest -n=none -c=none -t=none -s=none -T=none -B=none -E=read -Z=none -f|-b|-B|-m|-T|-v=none -m=none safe=-h|-V
ac	reads -f|--file=read --tw-leniency|--tw-suspicious=none
ack	ruled --pager=sh --output=code --ackrc=code --files-from=read --ignore-file|--type-add|--type-set|--type-del|--color-filename|--color-match|--color-lineno=none -A|-B|-C|--after-context|--before-context|--context=none -m|--max-count=none --type=none -g=none safe=-h|--help|--version|--help-types|--dump
aconnect	ops=none safe=-l|--list|-i|--input|-o|--output|-h|--help
acpi	reads -d|--directory=read
acpi_listen	reads -s|--socketfile=read -c|--count|-t|--time=none
act	reads
acyclic	-o=write
adb	net ops=none -s=none -t=none -H=dest -P=none -L=dest -p=read safe=--version
adb keygen	op1=write
adb sync	net ops=send
adb devices|version|help|get-state|get-serialno|get-devpath|wait-for-device	reads
adb shell|exec-out	net ops=sh -e=none
adb push	net ops=send last=dest
adb pull	net ops=dest last=write
adb install|uninstall	net
adb install-multiple|install-multi-package|sideload|root|unroot|remount|disable-verity|enable-verity|reboot|restore	later net
adb forward|reverse	net ops=dest
adb connect|disconnect|pair	net ops=dest
adb backup	later net -f=write
adb bugreport	net ops=write
adb logcat	net ops=none
add-apt-repository	later net ops=none -p|--pocket|-c|--component|-P|--ppa|-C|--cloud|-S|--sourceslist=none -U|--uri=dest safe=-h|--help|-L|--list|--dry-run
addpart	op1=write op2+=none safe=-h|--help|-V|--version
addr2line	reads -e|--exe=read -j|--section=none -b|--target=none
adduser	ruled later ops=none --home=write -c|--conf=read --shell=none --uid|--gid|--firstuid|--lastuid|--firstgid|--lastgid=none --ingroup=none --gecos|--comment=none safe=-h|--help|--version
ag	ruled op1=none --pager=sh -A|--after|-B|--before|-C|--context=none -G|--file-search-regex=none --ignore|--ignore-dir=none -m|--max-count=none --depth=none -p|--path-to-ignore=read -g=none -W|--width=none --workers=none safe=-h|--help|-V|--version|--list-file-types
age	-o|--output=write -r|--recipient=none -R|--recipients-file=read -i|--identity=read -j=none safe=-h|--help|--version
age-keygen	-o|--output=write safe=--version
agetty	later ops=none -l|--login-program=sh -o|--login-options|-I|--init-string|-H|--host|-t|--timeout|-a|--autologin|--erase-chars|--kill-chars|--delay|--nice=none -f|--issue-file|-r|--chroot|--chdir=read safe=--help|--version|--show-issue|--list-speeds
aha	reads -f|--file|-c|--css=read -i|--iso|-L|--lang|-t|--title|-y|--style=none safe=-h|--help|-?|-v|--version
aide	-c|--config=read -B|--before|-A|--after=code -r|--report=write -l|--limit|-p|--path-check|-L|--log-level|-V|--verbose|-W|--workers=none -i|--init|-u|--update>later safe=-h|--help|-v|--version|-D|--config-check|-C|--check|-n|--dry-init|-E|--compare
aircrack-ng	-w=read -l=write -j|-J|-E|-N|--new-session=write -R|--restore-session=read -e|--essid|-b|--bssid|-a|-p|-C|--combine|-d|--debug|-m|-n|-i|-f|-k|-P|--ptw-debug|-M=none safe=--help
airdecap-ng	-o=write -c=write -e=none -b=none -p=none -w=none -k=none
aireplay-ng	net ops=none -r|-y=read -b|-d|-s|-m|-n|-u|-v|-t|-f|-w|-x|-p|-a|-c|-h|-g|-e|-o|-q|-T|-k|-l|-Z|--deauth-rc|-0|--deauth|-1|--fakeauth=none safe=-H|--help
airmon-ng	later ops=none
airodump-ng	net ops=none -w|--write=write -r=read -u|--update|--berlin|-c|--channel|-C|-b|--band|-s|--cswitch|-x|--output-format|-I|--write-interval|-K|--background|-t|--encrypt|-d|--bssid|-m|--netmask|-n|--essid|--essid-regex=none safe=-H|--help
alacritty	-e|--command=cmd --config-file=code -o|--option=code --working-directory=read -T|--title=none --class|--embed=none --socket=write safe=-h|--help|-V|--version
alacritty migrate	-c|--config-file=write
alembic	ruled ops=none -c|--config=code -n|--name=none -x=none safe=-h|--help|--version
alembic init	ruled op1=write -c|--config=code -t|--template=none
alembic upgrade|downgrade|stamp	ruled ops=none -c|--config=code -n|--name=none -x=none --tag=none safe=--sql
alembic revision|merge	ruled -c|--config=code -m|--message=none --rev-id=none --head=none --branch-label=none --version-path=write --depends-on=none ops=none
alembic edit	ruled -c|--config=code ops=none
alex	-o|--outfile=write -t|--template=read safe=-?|--help|-V|--version
alien	-i|--install>later --patch=read --target|--bump|--description|--version=none safe=-h|--help|-V
alpine	net ops=dest -attach|-attachlist=send -attach_and_delete=delete -p|-P=code -f|-F|-aux|-passfile|-x=read -pinerc|-copy_abook|-copy_pinerc=write -c|-d|-I|-n|-url|-sort=none safe=-h|-v|-conf
alr	net ops=none -C|--chdir=read
alr index	later net ops=none
alr show|search|list|version|help	reads net
alr exec|run	ops=cmd
alsamixer	ops=none -c|--card=none -D|--device=none -V|--view=none safe=-h|--help
amixer	ops=none -c|--card=none -D|--device=none safe=-h|--help|-v|--version
amixer scontrols|scontents|controls|contents|info|sget|cget	reads
androguard	-o|--output=write -i|--input=read safe=-h|--help|--version
ansible	ruled net op1=none -m|--module-name=none -a|--args=sh -i|--inventory|--inventory-file=code -e|--extra-vars=none --private-key|--key-file=read -u|--user=none -M|--module-path=code --vault-password-file|--vault-pass-file=code --ssh-common-args|--ssh-extra-args|--scp-extra-args|--sftp-extra-args=sh -f|--forks=none -l|--limit=none -T|--timeout=none -B|--background=none -P|--poll=none -t|--tree=write -c|--connection=none --become-user|--task-timeout=none --become-password-file|--become-pass-file|--connection-password-file|--conn-pass-file=read --become-method=none --playbook-dir=read safe=--list-hosts|--version|-h|--help
ansible-doc	reads
ansible-galaxy	net later ops=none -p|--roles-path|--collections-path|--output-path|--init-path=write -r|--role-file|--requirements-file|--keyring|--role-skeleton|--collection-skeleton=read --token|--api-key|--role-name|--author|--branch|--format|--galaxy-tags|--platforms|--remove|--type|--timeout|--import-timeout|-s|--server=none safe=-h|--help|--version
ansible-galaxy collection list|verify	reads net
ansible-galaxy role list|info|search	reads net
ansible-galaxy search|info|list	reads net
ansible-inventory	-i|--inventory=code --output=write --vault-password-file|--vault-pass-file=code -e|--extra-vars=none -l|--limit|--host=none --playbook-dir=read safe=-h|--help|--version
ansible-lint	--fix|--write>ops=write -c|--config-file=read -x|--skip-list|-w|--warn-list|-t|--tags=none -r|--rules-dir|-M|--module-path=code --exclude=none safe=-h|--help|--version|-L|--list-rules|-T|--list-tags
ansible-playbook	ruled net ops=code -i|--inventory|--inventory-file=code -e|--extra-vars=none --private-key|--key-file=read -u|--user=none --vault-password-file|--vault-pass-file=code -M|--module-path=code --ssh-common-args|--ssh-extra-args|--scp-extra-args|--sftp-extra-args=sh -f|--forks=none -l|--limit=none -t|--tags|--skip-tags=none --start-at-task=none -c|--connection=none --become-user|--task-timeout=none --become-password-file|--become-pass-file|--connection-password-file|--conn-pass-file=read --become-method=none -T|--timeout=none safe=--list-hosts|--list-tasks|--list-tags|--syntax-check|-h|--help|--version
ansible-pull	net ops=code -U|--url=dest -d|--directory=write -C|--checkout=none -i|--inventory=code --vault-password-file|--vault-pass-file=code --private-key|--key-file=read -e|--extra-vars=none -M|--module-path=code -m|--module-name=none --ssh-common-args|--ssh-extra-args|--scp-extra-args|--sftp-extra-args=sh -s|--sleep=none -l|--limit=none -t|--tags=none safe=-h|--help|--version
ansible-vault	ruled ops=write --vault-password-file|--vault-pass-file|--new-vault-password-file=code --vault-id|--new-vault-id=code --encrypt-vault-id=none --output=write safe=-h|--help|--version
ansible-vault view	ruled --vault-password-file|--vault-pass-file=code --vault-id=code --encrypt-vault-id|--stdin-name=none
ansible-vault create|edit	ruled ops=edit --vault-password-file|--vault-pass-file=code --vault-id=code --encrypt-vault-id|--stdin-name=none
ansible-vault encrypt_string	ruled ops=none --vault-password-file|--vault-pass-file=code --vault-id=code --encrypt-vault-id|--stdin-name=none --output=write -n|--name=none
ansiweather	reads net
ant	ruled ops=none -f|-file|-buildfile=code -l|-logfile=write -lib=code -propertyfile=read -main=code -inputhandler|-logger|-listener=none -find|-s=code -nice=none safe=-h|-help|-version|-diagnostics
anytopnm	reads
apache2ctl	later ops=none safe=-t|-S|-M|-v|-V|-l|-L|-h
apache2ctl configtest|status|fullstatus|help	reads
apachectl	later ops=none safe=-t|-S|-M|-v|-V|-l|-L|-h
apachectl configtest|status|fullstatus|help	reads
apg	reads
apktool	op1=none safe=-version|--version|-h|--help
apktool d|decode	-o|--output=write -p|--frame-path=read -t|--frame-tag=none --api|-api|--api-level=none
apktool b|build	-o|--output=write -p|--frame-path=read -a|--aapt=sh --api|-api|--api-level=none
apktool if|install-framework	-p|--frame-path=write -t|--tag=none
apktool empty-framework-dir	-p|--frame-path=delete
aplay	-D|--device=none --process-id-file=write -c|--channels=none -f|--format=none -r|--rate=none -d|--duration=none -s|--samples=none -t|--file-type=none -B|--buffer-time=none -F|--period-time=none safe=-h|--help|--version|-l|--list-devices|-L|--list-pcms
apparmor_parser	later -o|--ofile=write -L|--cache-loc=write -I|--Include=read -b|--base=read -f|--subdomainfs=read -M|--features-file=read -m|--match-string|-n|--namespace-string=none --policy-features|--override-policy-abi|--kernel-features=read --config-file=read -O|--Optimize=none -j|--jobs=none safe=-h|--help|-V|--version|-N|--names|-p|--preprocess|-S|--stdout
apparmor_status	reads
apropos	ruled reads
apt	ruled ops=none -o|--option=sh -c|--config-file=code -t|--target-release=none safe=-h|--help|-v|--version
apt list|search|show|showsrc|policy|depends|rdepends	ruled reads
apt changelog	ruled reads net
apt install|reinstall|remove|purge|upgrade|full-upgrade|dist-upgrade|autoremove|autopurge|satisfy|build-dep	ruled net ops=none -o|--option=sh -c|--config-file=code -t|--target-release=none safe=-s|--simulate|--dry-run|--just-print|--no-act|--recon|-h|--help
apt update	ruled net -o|--option=sh -c|--config-file=code
apt edit-sources	ruled later ops=edit
apt source|download	ruled net ops=none -o|--option=sh -c|--config-file=code
apt clean|autoclean	ruled ops=none
apt-add-repository	later net ops=none -p|--pocket|-c|--component|-P|--ppa|-C|--cloud|-S|--sourceslist=none -U|--uri=dest safe=-h|--help|-L|--list|--dry-run
apt-cache	-o|--option=none -c|--config-file|--with-source=read -p|--pkg-cache|-s|--src-cache=write safe=-h|--help|-v|--version
apt-file	reads -c|--config-file=read -a|--architecture=none -I|--index-names=none -o|--option=none
apt-file update	net ops=none
apt-get	ruled ops=none -o|--option=sh -c|--config-file=code -t|--target-release=none safe=-h|--help|-v|--version
apt-get install|reinstall|remove|purge|upgrade|dist-upgrade|full-upgrade|autoremove|autopurge|build-dep|satisfy	ruled net ops=none -o|--option=sh -c|--config-file=code -t|--target-release=none safe=-s|--simulate|--dry-run|--just-print|--no-act|--recon|-h|--help
apt-get update	ruled net -o|--option=sh -c|--config-file=code
apt-get source|download|changelog	ruled net ops=none -o|--option=sh -c|--config-file=code
apt-get clean|autoclean|check	ruled ops=none
apt-key	later ops=none --keyring=write
apt-key list|finger|fingerprint|export|exportall	reads --keyring=read
apt-key add	later op1=read --keyring=write
apt-key adv	later net ops=none --keyring=write
apt-key update|net-update	later net ops=none --keyring=write
apt-mark	ruled later ops=none -f|--file=write safe=-h|--help|-v|--version
apt-mark showauto|showmanual|showhold|showinstall|showremove|showpurge	ruled reads
ar	op1=none op2=write --plugin=code --target|--record-libdeps=none --output=write safe=--help|--version|-V
arc	op1=none op2=write
arch	reads
arch-chroot	op1=read op2=cmd -u=none safe=-h
archivemount	op1=write op2=write -o=none safe=-h|--help|-V|--version
arduino	ops=edit --pref=none --board=none --port=none --preferences-file=read --install-boards|--install-library=none --get-pref=none safe=-h|--help|--version
arduino-builder	-build-path=write -build-cache=write -hardware=read -tools=read -libraries=read -built-in-libraries=read -fqbn=none -prefs=none -ide-version=none -warnings=none -logger=none -build-options-file=read safe=-version|-help
arecord	ops=write -D|--device=none --process-id-file=write -c|--channels=none -f|--format=none -r|--rate=none -d|--duration=none -s|--samples=none -t|--file-type=none -B|--buffer-time=none -F|--period-time=none --max-file-time=none safe=-h|--help|--version|-l|--list-devices|-L|--list-pcms
argon2	op1=none -t|-m|-k|-p|-l=none
aria2c	ruled net ops=dest -d|--dir=write -o|--out=write -i|--input-file=read -l|--log=write --save-session=write --on-download-complete|--on-download-start|--on-download-error|--on-download-stop|--on-download-pause|--on-bt-download-complete=sh --conf-path=code -T|--torrent-file=read -M|--metalink-file=read --dht-file-path|--dht-file-path6=write --rpc-listen-port|--listen-port|--dht-listen-port|--dht-entry-point|--dht-entry-point6=dest -O|--index-out=write --rpc-certificate|--rpc-private-key=read --select-file|--bt-tracker|--max-overall-download-limit|--max-download-limit|--max-overall-upload-limit|--max-upload-limit|--seed-time|--seed-ratio|--file-allocation|--log-level|--console-log-level=none --enable-rpc>net --load-cookies=read --save-cookies=write --server-stat-of=write --server-stat-if=read --all-proxy|--http-proxy|--https-proxy|--ftp-proxy=dest --http-user|--http-passwd|--ftp-user|--ftp-passwd|--rpc-secret=none --header=none -x|--max-connection-per-server|-s|--split|-j|--max-concurrent-downloads|-t|--timeout|-m|--max-tries|-c|--continue=none --private-key=read --certificate=read --ca-certificate=read --netrc-path=read safe=-h|--help|-v|--version
arjun	net -u=dest -i=read -o|-oJ|-oT=write -oB=dest -w=read --headers=none -m|-t|-d|-c|-T|--include=none
ark	-o|--destination=write --add-to=write -a|--add>last=write -f|--autofilename=none safe=-h|--help|-v|--version
arp	-i|--device=none -H|--hw-type|-t|-A|-p|--protocol=none -s|--set>later -d|--delete>later -f|--file>later safe=-h|--help|-V|--version
arp-scan	net ops=dest -I|--interface=none -W|--pcapsavefile=write -f|--file=read -O|--ouifile=read --macfile=read -t|--timeout=none -r|--retry=none -i|--interval=none -b|--backoff|-F|--format|--randomseed|-B|--bandwidth|-u|--arpsha|-w|--arptha|-o|--arpop|-H|--arphrd|-p|--arppro|-a|--arpspa|--arpspa|-S|--srcaddr|-T|--destaddr|-P|--padding=none safe=-h|--help|-V|--version
arpaname	reads
arping	net ops=dest -I|-c|-w|-W|-s|-S|-i|-C|-t|-T|-Q|-g|-m=none safe=-h|-V
arpspoof	net ops=dest -i=none -t=dest -c=none
as	-o=write --MD=write -I=read --defsym=none -a=write safe=--help|--version
ascii	reads
ascii-xfr	-r>ops=write -l=none -c=none
asciiart	reads -f|--format|-w|--width=none
asciidoctor	-o|--out-file=write -D|--destination-dir=write -B|--base-dir|-R|--source-dir=read --failure-level=none -r|--require=code -T|--template-dir=code -E|--template-engine=none -b|--backend=none -d|--doctype=none -a|--attribute=none -S|--safe-mode=none -I|--load-path=code safe=-h|--help|-V|--version
asciinema	ops=none safe=-h|--help|--version
asciinema rec	op1=write -c|--command=sh -t|--title=none -i|--idle-time-limit=none --env=none --rows|--cols=none
asciinema upload	net ops=send
asciinema play|cat	reads net -s|--speed|-i|--idle-time-limit=none
asciinema auth	net later
asciitopgm	reads
aspell	ops=none -d|--master=none -l|--lang=none -p|--personal=write --repl=write --mode=none --encoding=none --dict-dir|--word-list-path|--extra-dicts=read --add-filter-path|--filter-path=code --size|--variety|--jargon|--ignore|-W|--sug-mode|--add-filter|--rem-filter|--email-margin|--add-email-quote|--add-html-check|--add-html-skip|--add-sgml-check|--add-sgml-skip|--sgml-extension|--add-tex-command|--run-together-limit|--keyboard=none safe=-v|--version|-?|--help
aspell check|-c	ops=write -d|--master=none -l|--lang=none -p|--personal=write --repl=write --mode=none --encoding=none --dict-dir|--word-list-path|--extra-dicts=read --add-filter-path|--filter-path=code --size|--variety|--jargon|--ignore|-W|--sug-mode|--add-filter|--rem-filter|--email-margin|--add-email-quote|--add-html-check|--add-html-skip|--add-sgml-check|--add-sgml-skip|--sgml-extension|--add-tex-command|--run-together-limit|--keyboard=none
aspell list|-l|dump|config|dicts|-a|pipe|soundslike|munch|expand|help|usage|version	reads
aspell create|merge	op2=write
assimp	reads
assimp export	op2=write
assimp extract	op2=write
assimp dump	op2=write
astyle	ops=write --options=read --project=read -n|--suffix=none --stdin=read --stdout=write safe=-h|--help|-V|--version|--dry-run
at	ruled later ops=none -f=code -q|-t|-u|-o=none safe=-l|-c|-V
atktopbm	reads
atool	-X|--extract-to=write -a|--add>op1=write -F|--format=none -O|--format-option=none -o|--option=none --config=code --save-outdir=write -V|--verbosity=none safe=-S|--simulate|-l|--list|-c|--cat|--help|--version
atop	ops=none -w=write -r=read -P=none -b=none -e=none -L|-J=none safe=-V
atq	reads
atrm	ruled later ops=none
attr	ruled ops=perm -s|-r|-g=none -V=none safe=-l|-g|-h
audacious	reads
audit2allow	-M|--module-package=write -o|--output=write -i|--input=read -p|--policy=read -m|--module=none -t|--type=none safe=-h|--help
audit2why	reads -i|--input=read -p|--policy=read
auditctl	later ops=none -R=read -w|-W=none -k=none -a|-A|-d=none -F=none -S=none -p=none -e=none -f=none -b=none -r=none -C=none -t|-m|-q|--signal|--backlog_wait_time=none safe=-l|-s|-h|--help|-v
auditd	later -c=read -s=none safe=-h
audtool	ops=none
aureport	reads -if|--input=read -ts|--start|-te|--end=none
ausearch	reads -if|--input=read -ts|--start|-te|--end=none -k|--key|-m|--message|-p|--pid|-ui|-ua|-sc|-x|--executable=none
ausyscall	reads
autoconf	op1=code -o|--output=write -I|--include|-B|--prepend-include=read -W|--warnings=none -t|--trace=none safe=-h|--help|-V|--version
autoexpect	op1=cmd -f=write safe=-h
autoflake	-i|--in-place>ops=write --imports=none --exclude=none --config=read -j|--jobs=none safe=-h|--help|--version|-c|--check|--check-diff
autojump	ops=none -a|--add=read -i|--increase|-d|--decrease=none safe=-h|--help|-v|--version|-s|--stat
autopep8	-i|--in-place>ops=write --global-config=read --exclude=none --select|--ignore=none -j|--jobs=none --max-line-length|-p|--pep8-passes|--line-range|--range=none safe=-h|--help|--version|-d|--diff|--list-fixes
autopkgtest	net ops=code -o|--output-dir=write -l|--log-file=write --summary-file=write --setup-commands|--setup-commands-boot=sh -u|--user=none --copy|--test-name|--skip-test|--add-apt-source|--add-apt-release|--apt-default-release|--apt-pocket|--pin-packages=none --override-control=read --env=none --timeout=none safe=-h|--help
autorandr	ops=none -s|--save=none -l|--load=none -r|--remove=none -d|--default=none --skip-options=none safe=-h|--help|--version|--dry-run|--list|--current|--detected|--fingerprint
autossh	ruled net op1=dest op2+=sh -M=dest -i=read -F=code -o=sh -L|-R|-D=dest -l=none -p=none -J=dest -W=dest -E=write -S=write -b|-c|-e|-m|-O|-Q|-w|-B=none -I=read safe=-V
avahi-browse	reads net -d|--domain=none
avahi-resolve	reads net
avahi-resolve-address	reads net
avahi-resolve-host-name	reads net
avifenc	op2=write -o|--output=write -j|--jobs|-d|--depth|-y|--yuv|-r|--range|-s|--speed|-q|--qcolor|--qalpha|-c|--codec|-a|--advanced|--min|--max|--minalpha|--maxalpha|--tilerowslog2|--tilecolslog2|--cicp|--nclx|--crop|--irot|--imir|--clap|--pasp|--timescale|--fps|--keyframe|--duration=none --exif|--xmp|--icc=read safe=-h|--help|-V|--version
avrdude	-C=read -c=none -p=none -P=none -U=write -b=none -B=none -l|-logfile=write -x|-E|-P=none -i=none safe=-?
away	reads -f|--rcfile=read -t|--time|-m|--message=none
aws	ruled net ops=none --profile=none --region=none --endpoint-url=dest --output=none --query|--color|--cli-read-timeout|--cli-connect-timeout=none --ca-bundle=read --cli-input-json|--cli-input-yaml=read safe=--version
aws s3 ls|presign	ruled reads net
aws s3 cp	ruled net ops=send last=write --exclude|--include=none --acl|--storage-class|--sse|--content-type=none --profile|--region=none
aws s3 mv	ruled net ops=delete last=write --exclude|--include=none --profile|--region=none
aws s3 sync	ruled net ops=send last=write --delete>last=delete --exclude|--include=none --profile|--region=none
aws s3 rm|rb	ruled net ops=delete --exclude|--include=none --profile|--region=none
aws configure	ruled later ops=none
aws configure list|get|list-profiles	ruled reads
aws iam|sso-admin|identitystore|organizations|kms|cognito-idp	ruled net later ops=none
aws lambda invoke	ruled net op1=write --payload=send
aws ec2 run-instances	ruled net --user-data=send
aws ssm send-command	ruled net later --parameters=sh
axel	net ops=dest -o|--output=write -n|--num-connections=none -s|--max-speed=none -H|--header=none -U|--user-agent=none -T|--timeout|--max-redirect=none safe=-h|--help|-V|--version
az	ruled net ops=none --subscription=none -g|--resource-group=none -o|--output=none --query=none safe=-h|--help|--version
az extension	ruled net later ops=none
az ad|role|keyvault|policy	ruled net later ops=none
az storage	ruled net ops=none -f|--file=send --source=send --destination|-d=write
az vm	ruled net ops=none --custom-data|--user-data=send --scripts=sh --ssh-key-values=read
b2	ruled ops=none --build-dir=write --prefix|--exec-prefix|--libdir|--includedir|--stagedir=write -j=none -d=none -f=code safe=--help|-v|--version
b2sum	ruled reads
b3sum	reads
b4	net ops=none -o|--outdir=write -c|--config=none
b4 send	net ops=none --to|--cc=dest
babeld	later net ops=none -c=read -C|-m|-h|-H|-z|-M|-k|-A|-d|-t|-T=none -p|-g|-G=dest -S|-I|-L=write safe=-V
bacon	ops=code -e=code -r=code -I=read safe=-h|--help|--version
badblocks	ruled op1=read op2+=none -w>op1=write -n>op1=write -o|-output=write -i=read -b|-c|-e|-t|-p|-d=none safe=-V
balooctl	ops=none
balooctl status|monitor|indexSize|failed	reads
banner	reads
base32	reads
base64	ruled reads
basename	ruled reads
basenc	reads
bash	ruled op1=code op2+=none -c=sh --rcfile|--init-file=code -O|-o=none -s>ops=none safe=--help|--version|-n|--pretty-print
bat	ruled net -c=read -d=none safe=-?
batcat	ruled --pager=sh -l|--language=none -H|--highlight-line=none -r|--line-range=none --theme=none --style=none -m|--map-syntax=none --file-name=none --diff-context=none --tabs=none --wrap=none --terminal-width=none --color|--italic-text|--decorations|--paging=none safe=-h|--help|-V|--version|-L|--list-languages|--list-themes
batcat cache	ruled ops=none --source=read --target=write
batch	ruled later ops=none -f=code -q=none safe=-V
bats	ops=code -f|--filter=none -j|--jobs=none -o|--output|--gather-test-outputs-in=write --code-quote-style|--filter-status=none -F|--formatter|--report-formatter=none --filter-tags=none safe=-h|--help|-v|--version
bazel	ruled ops=none --output_base|--output_user_root=write --bazelrc=code safe=--version|-h|--help
bazel version|help|info|query|cquery|aquery	ruled reads
bazel run	ruled ops=code
bc	reads
bcftools	ops=read -o|--output=write --threads=none -O|--output-type=none -r|--regions=none -R|--regions-file=read -t|--targets=none -T|--targets-file=read -s|--samples=none -S|--samples-file=read -i|--include|-e|--exclude=none -f|--fasta-ref=read safe=-h|--help|--version
bcftools plugin|+	op1=code -o|--output=write
bchunk	op1=read op2=read op3=write safe=-h
bcomps	-o=write
bd	reads
beanstalkd	net -l=dest -p=dest -b=write -u=none -z|-s|-f=none safe=-h|-v
bear	op1=cmd -o|--output=write --config=read -l|--libear|--library|--bear-path|--wrapper|--wrapper-dir=code safe=-h|--help|--version
bedtools	reads
bedtools split	-p|--prefix=write -i=read
beep	ops=none -f|-l|-r|-d|-D=none -e|--device=write safe=-h|--help|-v|-V|--version
beet	ops=none -c|--config=code -l|--library=write -d|--directory=write safe=-h|--help
beet ls|list|stats|version|fields|help	-c|--config=code -l|--library=read
beet import	-c|--config=code -l|--library=write -d|--directory=write -m|--move>ops=delete -l|--log=write safe=-p|--pretend
beet rm|remove	ops=none -c|--config=code -l|--library=write
bfs	-exec|-execdir|-ok|-okdir=cmd -delete>ops=delete -fprint|-fprint0|-fls|-fprintf=write -name|-iname|-path|-ipath|-wholename|-iwholename|-regex|-iregex|-lname|-ilname|-type|-xtype|-size|-perm|-user|-group|-uid|-gid|-maxdepth|-mindepth|-mtime|-atime|-ctime|-mmin|-amin|-cmin|-newer|-anewer|-cnewer|-inum|-links|-fstype|-printf|-regextype|-exclude|-color|-j|-S|-context|-used|-samefile=none -files0-from|-Bnewer|-mnewer=read safe=-help|--help|-version|--version
biber	op1=read -O|--output-file=write --output-directory=write --logfile=write -g|--configfile=read --input-directory=read safe=-h|--help|-v|--version
biff	ops=none
bindfs	op1=read op2=write -o=none -u|--force-user|-g|--force-group|-p|--perms|-m|--mirror|-M|--mirror-only|--map|--create-for-user|--create-for-group|--create-with-perms|--chmod-filter|--uid-offset|--gid-offset|--forward-odirect=none safe=-h|--help|-V|--version|--fuse-version
binwalk	-C|--directory=write -f|--log=write -D|--dd=sh -r|--rm>ops=delete -m|--magic=read -R|--raw|-x|--exclude|-y|--include|-a|--finclude|-p|--fexclude|-d|--depth|-j|--size|-n|--count|-H|--high|-L|--low|-l|--length|-o|--offset|-O|--base|-K|--block|-g|--swap|-s|--status=none safe=-h|--help
bioradtopgm	reads
bird	later net -c=read -s|-P|-D=write -u|-g=none safe=-p|--help|--version
birdc	later ops=none -s=read
birdc show	reads
bison	-o|--output=write -b|--file-prefix=write --report-file=write --style|-S|--skeleton=read -p|--name-prefix|-L|--language|-D|--define|-F|--force-define|-r|--report|-M|--file-prefix-map=none safe=-h|--help|-V|--version|--print-localedir|--print-datadir
bitwise	reads
black	ops=write --config=read -l|--line-length=none -t|--target-version=none --include|--exclude|--extend-exclude|--force-exclude=none -c|--code=none -W|--workers|--stdin-filename=none safe=--check|--diff|-h|--help|--version
blastn	-out=write -query=read -db=read -subject=read -import_search_strategy=read -export_search_strategy=write -remote>net -entrez_query=none -outfmt|-evalue|-num_threads|-max_target_seqs|-word_size|-task=none safe=-h|-help|-version
blastp	-out=write -query=read -db=read -subject=read -import_search_strategy=read -export_search_strategy=write -remote>net -entrez_query=none -outfmt|-evalue|-num_threads|-max_target_seqs|-word_size|-task|-matrix=none safe=-h|-help|-version
bleachbit	ops=none -s|--shred>ops=delete -c|--clean>ops=delete -w|--wipe-free-space>ops=write --debug-log=write safe=-h|--help|-v|--version|-l|--list-cleaners|-p|--preview|--sysinfo
blender	-P|--python=code --python-expr=code --python-text=none -o|--render-output=write -E|--engine=none -f|--render-frame=none -s|--frame-start|-e|--frame-end|-j|--frame-jump=none -t|--threads=none -S|--scene=none -F|--render-format=none --addons=none --app-template=none -y|--enable-autoexec>ops=code safe=-h|--help|-v|--version
blkdiscard	ruled ops=delete -o|--offset|-l|--length|-p|--step=none safe=-h|--help|-V|--version
blkid	-o|--output=none -s|--match-tag=none -t|--match-token=none -c|--cache-file=write -n|--match-types=none -u|--usages=none -O|--offset|-S|--size=none safe=-h|--help|-V|--version
blockdev	--setra|--setfra|--setbsz=none --setro|--setrw>ops=perm --flushbufs|--rereadpt>ops=write safe=-h|--help|-V|--version
bluetoothctl	ops=none --agent|--timeout=none safe=--help|--version
bluetoothctl list|show|devices|paired-devices|info|version|help	reads
bluetoothctl pair|trust|untrust|remove|discoverable|pairable|agent|default-agent|block|unblock|system-alias	later ops=none
bluetoothd	later net -f|--configfile=read -p|--plugin|-P|--noplugin|-K|--kernel=none safe=-h|--help|-v|--version
bmaptool	ops=none safe=-h|--help|--version
bmaptool copy	net op1=read op2=write --bmap=read --bmap-sig=read
bmaptool create	op1=read -o|--output=write
bmon	reads
bmptopnm	reads
bmptoppm	reads
boltctl	reads
boltctl authorize|enroll|forget	later ops=none --policy|-U|--uuid|-t|--timeout=none
bootctl	reads --esp-path|--boot-path|--root|--image=read --install-source|--make-entry-directory|--entry-token|--efi-boot-option-description|--json=none safe=-h|--help|--version|-p|--print-esp-path|-x|--print-boot-path
bootctl install|update|remove|random-seed|set-default|set-oneshot|set-timeout|set-timeout-oneshot|unlink|cleanup|systemd-efi-options|reboot-to-firmware|kernel-install	later ops=none --esp-path|--boot-path|--root|--image=read --install-source|--make-entry-directory|--entry-token|--efi-boot-option-description|--json=none
borg	ruled net ops=none --rsh=sh --remote-path=sh --debug-profile=write --umask|--lock-wait|--remote-ratelimit|--upload-ratelimit|--remote-buffer|--upload-buffer|--debug-topic=none safe=-h|--help|-V|--version
borg create	ruled net op1=write op2+=read --rsh=sh --remote-path=sh -e|--exclude=none --exclude-from|--patterns-from=read --pattern=none --comment=none -C|--compression=none --paths-from-command|--content-from-command>op2+=cmd --stdin-name|--stdin-user|--stdin-group|--stdin-mode|--paths-delimiter|--exclude-if-present|--files-cache|--timestamp|-c|--checkpoint-interval|--chunker-params|--filter|--lock-wait|--umask=none --debug-profile=write safe=-n|--dry-run
borg extract	ruled net ops=none --rsh=sh --remote-path=sh --strip-components=none -e|--exclude=none --exclude-from|--patterns-from=read safe=-n|--dry-run
borg delete|prune|compact|rdelete	ruled net ops=delete --rsh=sh --remote-path=sh --keep-within|--keep-last|--keep-secondly|--keep-minutely|-H|--keep-hourly|-d|--keep-daily|-w|--keep-weekly|-m|--keep-monthly|-y|--keep-yearly|-a|--glob-archives|-P|--prefix=none safe=-n|--dry-run
borg init|rcreate	ruled net ops=write -e|--encryption=none --rsh=sh --remote-path=sh
borg list|info|diff|rlist|rinfo|version|help|benchmark|key	ruled reads net
borg check	ruled net --repair>ops=write --rsh=sh --remote-path=sh
borg mount	ruled net op1=read last=write --rsh=sh --remote-path=sh -o=none
borg serve	ruled net --restrict-to-path|--restrict-to-repository=read
borg export-tar	ruled net op1=read op2=write --rsh=sh
borg with-lock	ruled net op1=none op2=cmd
borg recreate|rename|upgrade|break-lock|config	ruled net ops=write --rsh=sh --remote-path=sh safe=-n|--dry-run
bosh	op1=code --preaction=sh --autorefresh|--cursorsize|--cursormovement|--header|--multilineseperator|--refresh|--uservars=none safe=-h|--help|-v|--version
boxes	op1=read op2=write -f=read -d|-p|-s|-a|-i|-k|-t|-n|-c|-e=none safe=-h|-v|-l
bpftool	later ops=none safe=-h|--help|-V|--version
bpftool prog show|list|dump	reads
bpftool map show|list|dump|lookup|getnext|peek	reads
bpftool btf show|list|dump	reads
bpftool link show|list	reads
bpftool net show|list	reads
bpftool cgroup show|list|tree	reads
bpftool perf show|list	reads
bpftool feature|version|help	reads
bpftool gen	ops=read
bpftrace	op1=code -e=code -o=write -c=sh -p=none -I|--include=read -B=none -f=none safe=-h|--help|-V|--version|-l
bpython	op1=code op2+=none --config|-p|--paste=read -L|--log-output=write -l|--log-level|-r|--reactor=none -s|--server=dest safe=-h|--help|-V|--version|--help-reactors
bpytop	reads
br	ops=none -x|--port=read
braa	net ops=dest -f=read -d|-p|-r|-t|-a=none
brctl	later ops=none
brctl show|showmacs|showstp	reads
bridge	later ops=none -b|-batch=read -n|-netns=none safe=-h|-help|-V|-Version
bridge link show|list	reads
bridge fdb show|list	reads
bridge mdb show|list	reads
bridge vlan show|list	reads
bridge vni show|list	reads
bridge monitor	reads
brightnessctl	ops=none -d|--device|-c|--class|-n|--min-value|-e|--exponent=none safe=-l|--list|-i|--info|-p|--pretend|-h|--help|-V|--version|-v
brightnessctl get|info|max	reads
brotli	-o|--output=write -S|--suffix=none -q|--quality=none -w|--lgwin=none -D|--dictionary=read -j|--rm>ops=delete safe=-h|--help|-V|--version|-t|--test
brushtopbm	reads
bshell	net
bspc	ops=none
bspc query|subscribe|wm	reads
bspwm	-c=code safe=-h|-v
bssh	net
btop	reads -p|--preset=none safe=-h|--help|-v|--version
btrbk	ops=none -c|--config=code -l|--loglevel=none safe=-h|--help|--version|-n|--dry-run
btrbk list|stats|usage|origin|diff|extents|ls|config|dryrun	reads -c|--config=read
btrbk run|snapshot|resume|prune|clean|archive	ops=delete -c|--config=code safe=-n|--dry-run
btrfs	ruled ops=none safe=--help|--version
btrfs subvolume delete	ruled ops=delete
btrfs subvolume create	ruled ops=write
btrfs subvolume snapshot	ruled last=write
btrfs subvolume list|show|get-default|find-new|sync	ruled reads
btrfs subvolume set-default	ruled later
btrfs filesystem show|df|du|usage	ruled reads
btrfs filesystem label	ruled op2=none
btrfs filesystem resize	ruled op1=none op2=write
btrfs filesystem defragment|defrag|balance|sync	ruled ops=write
btrfs filesystem mkswapfile	ruled ops=write -s|--size=none
btrfs device add|remove|delete	ruled ops=write
btrfs device scan|usage|ready	ruled reads
btrfs device stats	ruled -z|--reset>ops=write
btrfs balance|replace|quota|qgroup	ruled ops=write
btrfs scrub	ruled ops=read
btrfs check	ruled --repair>ops=write --init-csum-tree|--init-extent-tree>ops=write
btrfs rescue	ruled ops=write
btrfs restore	ruled op1=read op2=write
btrfs send	ruled -f=write -p|-c=read
btrfs receive	ruled op1=write -f=read
btrfs property get|list	ruled reads
btrfs property set	ruled ops=perm
btrfs inspect-internal|version|help	ruled reads
buku	net ops=none -e|--export=write -i|--import=read --db=write
bully	net ops=none -o|--outfile=write -b|--bssid|-c|--channel|-e|--essid|-i|--index|-p|--pin|-s|--source|-v|--verbosity|-l|--lockwait|-t|--timeout=none safe=-h|--help|-V|--version
bundle	ruled net ops=none --gemfile=code safe=-h|--help|-v|--version
bundle exec	ruled op1=cmd --gemfile=code
bundle install|update|add|lock|binstubs|cache|package|pristine|clean	ruled net ops=none --path=write --gemfile=code --binstubs=write
bundle config	ruled later ops=none
bundle list|show|info|outdated|check|version|help|platform	ruled reads
bundle init	ruled ops=none --gemfile=write
bundler	net ops=none --gemfile=code safe=-h|--help|-v|--version
bundler exec	op1=cmd --gemfile=code
bundler install|update|add|lock|binstubs|cache|package|pristine|clean	net ops=none --path=write --gemfile=code --binstubs=write
bundler config	later ops=none
bundler list|show|info|outdated|check|version|help|platform	reads
bundler init	ops=none --gemfile=write
bunzip2	ops=delete -c|--stdout>ops=read -k|--keep>ops=read safe=-h|--help|-V|--version|-t|--test|-L|--license
bup	ruled ops=none -d|--bup-dir=write safe=--help|--version
bup restore	ruled ops=none -C|--outdir=write -d|--bup-dir=read
bup on	ruled net op1=dest op2=cmd
bup ls|margin|midx|fsck|memtool|help|version	ruled reads
busctl	ops=none -H|--host=dest -M|--machine|--address|--match|--size|--json|--expect-reply|--auto-start|--allow-interactive-authorization|--timeout|--augment-creds|--watch-bind|--destination=none safe=-h|--help|--version
busctl list|status|monitor|capture|tree|introspect|get-property|help	reads
busctl call|set-property	later ops=none
busybox	ruled op1=cmd safe=--help|--list|--list-full
bvnc	net
bw	ruled net ops=none -r|--repository=code
bw apply	ruled net later ops=none -r|--repository=code
bw items|nodes|groups|metadata|hash|test|verify|stats|plot	ruled reads net -r|--repository=read
bw run	ruled net op1=none op2=sh -r|--repository=code
bw debug	ruled ops=code
bwa	reads
bwa index	-p=write -a|-b=none
bwa mem	-o=write -t|-k|-w|-d|-r|-c|-A|-B|-O|-E|-L|-U|-R|-H|-T|-h|-x|-I|-K|-D|-m=none
bwa aln|samse|sampe|bwasw	-f=write -n|-o|-e|-d|-i|-l|-k|-t|-M|-O|-E|-R|-q|-B|-a|-N|-r|-b|-w|-T|-c|-z|-s=none
# bind options take two paths (source, target); only the first is listed as a value
bwrap	op1=cmd --bind|--bind-try|--dev-bind|--dev-bind-try|--ro-bind|--ro-bind-try|--symlink|--chmod=read --remount-ro|--dir|--tmpfs|--dev|--proc|--mqueue|--overlay-src|--tmp-overlay|--ro-overlay|--overlay=read --file|--bind-data|--ro-bind-data=none --setenv|--unsetenv|--chdir|--uid|--gid|--hostname|--cap-add|--cap-drop|--seccomp|--add-seccomp-fd|--userns|--userns2|--pidns|--json-status-fd|--info-fd|--block-fd|--sync-fd|--lock-file|--args|--argv0|--perms|--size|--exec-label|--file-label|--userns-block-fd=none safe=--help|--version
byobu	ops=none safe=-h|--help|-v|--version
byobu new-session|new|new-window|neww|split-window|splitw|respawn-pane|respawnp|respawn-window|respawnw|run-shell|run|if-shell|if|pipe-pane|pipep	ops=sh -t|-s|-n|-c|-x|-y|-F|-e|-l|-p=none
byzanz-record	op1=write -e|--exec=sh -d|--duration|-x|-y|-w|-h|--delay|--display=none safe=-?|--help
bzcat	reads
bzegrep	reads
bzfgrep	reads
bzgrep	reads
bzip2	ruled ops=delete -c|--stdout>ops=read -k|--keep>ops=read safe=-h|--help|-V|--version|-t|--test|-L|--license
bzip2recover	ops=read
bzip3	op2=write -B|--batch>ops=delete -b|--block|-j|--jobs=none safe=-h|--help|-V|--version|-t|--test
cabal	ruled net ops=none safe=-h|--help|-V|--version|--numeric-version
cabal exec	ruled op1=cmd
cabal install	ruled net ops=none --installdir=write
cabal list|info|check	ruled reads net
cacaclock	reads
cacademo	reads
cacafire	reads
cacaview	reads
cadaver	net op1=dest -r|--rcfile=code -p|--proxy=dest safe=-V|--version|-h|--help
caddy	ruled net ops=none safe=-h|--help
caddy run|start	ruled net later --config=code --adapter=none --envfile=read --pidfile=write --pingback=dest
caddy reload	ruled net later --config=code --adapter=none --address=dest
caddy stop	ruled net --address=dest --config=read
caddy file-server	ruled net --root=send --listen=dest --domain=dest
caddy reverse-proxy	ruled net --from|--to=dest
caddy respond	ruled net --listen=dest --body|--header|--status=none
caddy version|list-modules|build-info|environ|validate|adapt|hash-password|help	ruled reads
caddy fmt	ruled --overwrite>ops=write
caddy trust|untrust	ruled later
caddy add-package|remove-package|upgrade	ruled later net
caffeinate	ruled op1=cmd
caffeine	reads
caffeine-indicator	reads
cage	op1=cmd -m=none safe=-h|-v
caja	reads
cal	reads
calc	ops=code -f=code -D=none
calcurse	-c|--calendar=write -D|--directory=code -C|--confdir=code -i|--import=read -x|--export=none -d|--day|-r|--range|-s|--startday|-q|--query=none --filter-*=none safe=-h|--help|-v|--version|-s|--status|-n|--next|-a|--appointment|-t|--todo
calendar	reads -f=read -A|-B|-l|-t|-W=none
calibre-server	net ops=send --port|--listen-on=dest --log|--access-log=write --pidfile=write --userdb=write --auth-mode=none --manage-users>later safe=-h|--help|--version
calibredb	ops=none --library-path|--with-library=write --username|--password=none safe=-h|--help|--version
calibredb list|search|show_metadata|list_categories|custom_columns	--library-path|--with-library=read --username|--password=none
calibredb export	ops=none --to-dir=write --library-path|--with-library=read
calibredb add	--library-path|--with-library=write
calibredb remove|remove_format|set_metadata|set_custom|add_format|embed_metadata	ops=none --library-path|--with-library=write
calligrasheets	ops=edit --export-filename=write safe=-h|--help|-v|--version
calligrastage	ops=edit --export-filename=write safe=-h|--help|-v|--version
calligrawords	ops=edit --export-filename=write safe=-h|--help|-v|--version
cam	-F|--file=write -c|--camera=none -C|--capture=none -s|--stream=none -o|--orientation=none safe=-h|--help|-l|--list|-p|--list-properties|-I|--info
cancel	ops=none -h=dest -U|-u=none
cargo	ruled net ops=none --manifest-path=code -C=read --config=code --target-dir=write -Z=none safe=-h|--help|-V|--version|--list
cargo install	ruled net ops=none --root=write --path=read --git=dest --registry|--index=dest --branch|--tag|--rev|--version=none
cargo publish|yank|owner	ruled net ops=none --registry|--index=dest --token=none
cargo login|logout	ruled net later
cargo new|init	ruled op1=write
cargo search|info|version|tree|metadata|pkgid|locate-project|verify-project|help	ruled reads
cargo clean	ruled ops=none --target-dir=delete
cargo-clippy	ops=none --manifest-path=code safe=-h|--help|-V|--version
cargo-fmt	ops=none --manifest-path=code safe=--check|-h|--help|--version
cat	ruled reads safe=--help|--version
catimg	reads
cava	-p=read safe=-h|-v
cbatticon	ops=none -c|--command-critical-level=sh -x|--command-left-click=sh -u|--update-interval|-i|--icon-type|-l|--low-level|-r|--critical-level=none safe=-h|--help|-v|--version|-p|--list-power-supplies|-t|--list-icon-types
ccache	ruled op1=cmd -o|--set-config=none -M|--max-size|-F|--max-files=none -d|--dir|--config-path|--checksum-file|--hash-file|--inspect|--extract-result=read --evict-namespace|--evict-older-than|-X|--recompress|--trim-max-size|--trim-method=none --trim-dir=delete safe=-h|--help|-V|--version|-s|--show-stats|-p|--show-config|-k|--get-config|--show-compression
ccomps	-o=write -X=none
cdecl	-o=write
cdparanoia	op1=none op2=write -d|--force-cdrom-device|-k|--force-cooked-device|-g|--force-generic-device=read -t|--toc-offset=none -S|--force-read-speed|-O|--sample-offset=none -l|--log-summary|-L|--log-debug=write safe=-h|--help|-V|--version|-Q|--query|-s|--search-for-drive|-A|--analyze-drive
cdrdao	ops=read --device|--driver|--speed|--blank-mode|--buffers=none
cdrdao read-cd|read-toc|read-cddb	ops=write --datafile=write --device|--driver=none
cdrdao show-toc|toc-info|toc-size|scanbus|disk-info|msinfo|drive-info|show-data	reads
cdrecord	ops=read safe=-version|-checkdrive|-scanbus|-prcap|-inq|-atip|-toc|-msinfo
cec-client	ops=none -f|--log-file=write -sf|--short-log-file=write -d|--log-level|-t|--type|-p|--port|-b|--base|-o|--osd-name=none safe=-h|--help|-l|--list-devices|-i|--info
cec-ctl	ops=none -d|--device=read --store-pin=write safe=-h|--help
ceph	ruled net ops=none -c|--conf=read -k|--keyring=read -n|--name|--id|--user=none -o|--out-file=write -i|--in-file=read -m=dest safe=-h|--help|-v|--version
ceph status|-s|health|df|version|versions|report|quorum_status|mon_status|fsid|-w	ruled reads net
ceph auth|config|config-key	ruled net later ops=none -o|--out-file=write -i|--in-file=read
cephadm	later net ops=none safe=-h|--help
cephadm ls|check-host|version|list-networks|inspect-image|logs|help	reads
cephadm shell|enter	net op1=cmd -m|--mount=read -c|--config=read -k|--keyring=read -e|--env|--fsid|-n|--name=none
certbot	later net ops=none --config-dir|--work-dir|--logs-dir=write -w|--webroot-path=write --pre-hook|--post-hook|--deploy-hook|--renew-hook|--manual-auth-hook|--manual-cleanup-hook=sh -c|--config=read --cert-path|--key-path|--fullchain-path|--chain-path=write --csr=read -d|--domains|-m|--email|--cert-name|-a|--authenticator|-i|--installer|--preferred-challenges|--configurator|--checkpoints=none --server=dest safe=-h|--help|--version
certbot certificates|plugins	reads --config-dir|--work-dir|--logs-dir=read
certtool	--outfile=write --infile=read --load-privkey|--load-pubkey|--load-certificate|--load-ca-certificate|--load-ca-privkey|--load-request|--load-crl|--load-data|--template=read --password|--hash|--sec-param|--bits|--key-type|--curve|--seed|--verify-hostname|--verify-email|--verify-purpose|--verify-profile|--p12-name|--sign-params|-d|--debug=none safe=-h|--help|-v|--version
certutil	later ops=none -d=write -n|-t|-s|-k|-g|-Z|-P|-h|-v|-w|-m|-8|-c|-b|-p|-u|-y|-0|-1|--keyUsage|-5|--nsCertType|-6|--extKeyUsage|-7|--extSAN|--email|--new-n|--dump-ext-val|--keyAttrFlags|--keyOpFlagsOn|--keyOpFlagsOff|--source-prefix|--upgrade-id|--upgrade-token-name|--extGeneric=none -i|-f|-z|-q|--source-dir=read -o=write safe=-L|-K|-V|-H
cewl	net op1=dest -w|--write=write --meta_file|--email_file|--meta-temp-dir=write -g|--groups|--exclude|--allowed=none -d|--depth|-m|--min_word_length|-x|--max_word_length|-c|--count=none --auth_user|--auth_pass|--auth_type=none --proxy_host=dest --proxy_port|--proxy_username|--proxy_password=none -H|--header|-u|--ua=none safe=-h|--help
cfdisk	ruled op1=write -L|--color=none safe=-h|--help|-V|--version|-r|--read-only
cfssl	ops=read -ca|-ca-key|-config|-csr|-cert|-key=read -hostname|-profile|-label=none
cfssl serve	net -address=dest -port=dest -ca|-ca-key|-config|-db-config=read
cfssl certinfo|info|version|print-defaults	reads
cgclassify	ops=none -g=none
cgcreate	ops=none -t|-a|-g|-f|-d|-s=none
cgexec	ruled op1=cmd -g=none
chafa	reads
chage	ruled later ops=none -d|--lastday|-E|--expiredate|-I|--inactive|-m|--mindays|-M|--maxdays|-W|--warndays=none -R|--root|-P|--prefix=read safe=-l|--list|-h|--help
chat	net ops=none -f=read -r=write -T|-U|-t=none
chattr	op1=none op2+=perm -v|-p=none safe=-h
chcat	op1=none op2+=perm -l>later safe=-L|-h|--help
chcon	ops=perm -u|--user|-r|--role|-t|--type|-l|--range=none --reference=read safe=--help|--version
chcpu	later ops=none -e|--enable|-d|--disable|-c|--configure|-g|--deconfigure|-p|--dispatch=none safe=-h|--help|-V|--version
chdman	ops=none -o|--output=write -i|--input=read -op|--outputparent=write -ip|--inputparent=read -c|--compression|-hs|--hunksize|-np|--numprocessors=none
chdman info|verify|listtemplates	reads -i|--input=read
check-dfsg-status	reads
check-support-status	--status-db=write --list=read --semaphore|--type=none
checkinstall	later op1=cmd --pakdir=write --pkgname|--pkgversion|--pkgrelease|--pkglicense|--pkggroup|--pkgarch|--pkgsource|--maintainer|--provides|--requires|--conflicts|--replaces|-A|--arch=none --install|--type|--spec|--dpkgflags|--rpmflags|--docdir|--umask|--exclude|--include|--pkgaltsource=none -d|--debug=none safe=-h|--help
checksec	--update|--upgrade>later --file|--dir|--fortify-file|--libcfile=read --proc|--fortify-proc|--output|--format=none safe=--help|--version
chfn	later ops=none -f|--full-name|-r|--room|-w|--work-phone|-h|--home-phone|-o|--other=none -R|--root=read safe=-u|--help
chgrp	ruled ops=perm --reference=read safe=--help|--version
chkfont	reads
chkrootkit	-r=read -p=code -e=none safe=-h|-V|-l
chmem	later ops=none -z|--zone=none safe=-h|--help|-V|--version
chmod	ruled ops=perm --reference=read safe=--help|--version
chntpw	ops=write -u=none safe=-h|-l
choom	op1=cmd -p|--pid=none -n|--adjust=none safe=-h|--help|-V|--version
chown	ruled ops=perm --reference=read --from=none safe=--help|--version
chpasswd	ruled later -c|--crypt-method|-s|--sha-rounds=none -R|--root|-P|--prefix=read safe=-h|--help
chroma	reads
chromium	net ops=dest --user-data-dir|--disk-cache-dir=write --remote-debugging-port=dest --load-extension=code --proxy-server=dest --print-to-pdf|--screenshot|--log-file=write --renderer-cmd-prefix|--gpu-launcher|--utility-cmd-prefix|--browser-subprocess-path=sh safe=--version|-h|--help
chronic	ruled op1=cmd
chronyc	later ops=none -h=dest -p=none -f=read safe=--help|-v|--version
chronyc tracking|sources|sourcestats|activity|ntpdata|clients|serverstats|smoothing|rtcdata|selectdata|manual|authdata|waitsync|sourcename|help	reads net
chroot	ruled op1=read op2=cmd --userspec|--groups=none safe=--help|--version
chrt	ruled op1=none op2=cmd -T|--sched-runtime|-P|--sched-period|-D|--sched-deadline=none safe=-h|--help|-V|--version|-m|--max
chsh	ruled later ops=none -s|--shell=none -R|--root=read safe=-h|--help
chvt	ops=none
ci	ruled ops=delete -l|-u>ops=write -m|-t|-n|-N|-s|-w|-k|-d|-x|-z|-r=none
circo	-o=write -T|-K|-G|-N|-E|-l=none safe=-V|-?
cjxl	op2=write -d|--distance|-q|--quality|-e|--effort|-j|--lossless_jpeg|--num_threads|-x|--dec-hints|--resampling|-p|--progressive_dc|--brotli_effort|-m|--modular=none safe=-h|--help|-V|--version
cksum	ruled reads
clamdscan	ops=read -l|--log=write --move|--copy=write --remove>ops=delete --config-file=read -p|--ping=none -f|--file-list=read safe=-h|--help|-V|--version
clamscan	ops=read -l|--log=write --move|--copy=write --remove>ops=delete -d|--database=read -f|--file-list=read --exclude|--include|--exclude-dir|--include-dir=none --max-filesize|--max-scansize|--max-files|--max-recursion=none --tempdir=write safe=-h|--help|-V|--version
clang	-o=write -MF=write -MT|-MQ=none -I|-isystem|-iquote|-idirafter|-L|-include|--sysroot|-isysroot|-imacros|-include-pch|-iprefix|-cxx-isystem|-isystem-after|-iwithprefix|-iwithprefixbefore|-iwithsysroot|--config=read -dsym-dir=write -D|-U=none -l=none -x=none -Xclang|-Xlinker|-Xassembler|-Xpreprocessor|-mllvm|-Xarch_host=none -fplugin|-fpass-plugin|-load|-B|--gcc-toolchain=code --serialize-diagnostics=write -target|--target|-std|-march|-mtune=none safe=-###|--help|--target-help|-dumpspecs|--version|-dumpversion|-print-search-dirs|-print-targets
clang++	-o=write -MF=write -MT|-MQ=none -I|-isystem|-iquote|-idirafter|-L|-include|--sysroot|-isysroot|-imacros|-include-pch|-iprefix|-cxx-isystem|-isystem-after|-iwithprefix|-iwithprefixbefore|-iwithsysroot|--config=read -dsym-dir=write -D|-U=none -l=none -x=none -Xclang|-Xlinker|-Xassembler|-Xpreprocessor|-mllvm|-Xarch_host=none -fplugin|-fpass-plugin|-load|-B|--gcc-toolchain=code --serialize-diagnostics=write -target|--target|-std|-march|-mtune=none safe=-###|--help|--target-help|-dumpspecs|--version|-dumpversion|-print-search-dirs|-print-targets
clang-check	ops=read -p=read --extra-arg|--extra-arg-before|--ast-dump-filter=none --fix-what-you-can|--fixit>ops=write --analyzer-output-path=write safe=--help|--help-list|--version
clang-format	-i>ops=write --style|--fallback-style|--assume-filename|--lines|--offset|--length|--cursor|--qualifier-alignment|--ferror-limit=none --files=read safe=--help|--version|--dry-run|-n|--dump-config
clang-tidy	ops=read -p=read --fix|--fix-errors|--fix-notes>ops=write --checks|--config|--header-filter|--line-filter|--format-style=none --config-file=read --export-fixes|--store-check-profile=write --warnings-as-errors=none --extra-arg|--extra-arg-before=none --load=code --vfsoverlay=read safe=--help|--version|--list-checks|--dump-config|--explain-config|--verify-config
clangd	--compile-commands-dir|--project-root|--resource-dir=read --query-driver=sh --remote-index-address=dest --input-mirror-file=write --log|--path-mappings|-j|--background-index-priority|--completion-style|--fallback-style|--header-insertion|--limit-references|--limit-results|--pch-storage|--offset-encoding=none safe=--help|--help-list|--version
clear	ruled reads
clementine	reads
cloc	--out|--report-file=write --sql=write --extract-with|--vcs=sh --diff-list-file=read --stdin-name|--max-file-size=none --force-lang-def|--read-lang-def|--exclude-list-file|--list-file|--config=read --write-lang-def|--write-lang-def-incl-dup=write --exclude-dir|--exclude-ext|--exclude-lang|--include-ext|--include-lang|--match-f|--not-match-f|--match-d|--not-match-d|--force-lang|--script-lang|--diff-timeout|--timeout=none safe=--help|--version|--show-lang|--show-ext
cloud-init	later ops=none -f|--files=read safe=-h|--help|--version
cloud-init status|query|analyze|schema|help	reads
cloud-init collect-logs	-t|--tarfile=write
cluster	-o=write
clusterdb	net ops=none -h|--host=dest -p|--port|-U|--username|-d|--dbname|-t|--table|--maintenance-db=none safe=-?|--help|-V|--version
cmake	ruled -S=code -B=write -P=code -C=code -D|-G|-T|-A|-U|--preset|--log-level|--trace-source|--debug-find-pkg|--debug-find-var|--trace-format|--profiling-format|--list-presets=none --toolchain=code --graphviz|--trace-redirect|--profiling-output|--system-information|--install-prefix=write --build|--install|--open=read --prefix=write -j|--parallel|-t|--target|--config|--component=none --version|-version|--help-full|--help-manual|--help-manual-list|--help-command|--help-command-list|--help-commands|--help-module|--help-module-list|--help-modules|--help-policy|--help-policy-list|--help-policies|--help-property|--help-property-list|--help-properties|--help-variable|--help-variable-list|--help-variables>ops=write safe=-h|-H|--help|-help|-usage|-N
cmake -E	ruled ops=write
cmake -E rm|remove|remove_directory	ruled ops=delete
cmake -E rename	ruled ops=delete last=write
cmake -E copy|copy_directory|copy_if_different|copy_directory_if_different|create_symlink|create_hardlink	ruled last=write
cmake -E chdir	ruled op1=read op2=cmd
cmake -E time|env	ruled op1=cmd
cmake -E tar	ruled op1=none op2=write
cmake -E capabilities|echo|echo_append|environment|sha256sum|sha512sum|sha1sum|md5sum|cat|compare_files|true|false|sleep	ruled reads
cmark	reads
cmatrix	reads
cmp	ruled reads
cmus	--listen=dest --passwd=none safe=--help|--version|--plugins
cmus-remote	-C|--raw>ops=code --server=dest --passwd|-v|--volume|-k|--seek=none -f|--file=read safe=--help|--version
cmuwmtopbm	reads
co	ops=write -p>ops=read
cockpit-bridge	later net ops=none safe=--help|--packages|--version
codespell	-w|--write-changes>ops=write -I|--ignore-words|-D|--dictionary|-x|--exclude-file|--config|--toml=read --ignore-regex|--uri-ignore-words-list=none -L|--ignore-words-list|-S|--skip|-i|--interactive|-q|--quiet-level|-C|--context|-A|--after-context|-B|--before-context|--builtin|--regex|--uri-regex=none safe=-h|--help|--version
coffee	op1=code op2+=none -o|--output=write -r|--require=code --nodejs=none safe=-h|--help|-v|--version|-p|--print|-n|--nodes|--tokens|--ast
col	reads
cola	ops=none -r|--repo=read -s|--status-filter=none safe=-h|--help|--version
colcrt	reads
collectd	later net -C=code -P=write safe=-h|-t
colordiff	ruled reads
colrm	reads
column	ruled reads
combine	reads
comm	ruled reads
compose	ruled ops=edit --action=none safe=--norun
composer	ruled net ops=none -d|--working-dir=read safe=-h|--help|-V|--version
composer exec	ruled op1=cmd -d|--working-dir=read
composer config	ruled later ops=none -d|--working-dir=read
composer show|info|search|outdated|licenses|validate|diagnose|depends|why|why-not|prohibits|fund|check-platform-reqs|audit|status|about|list|help	ruled reads net
composer self-update|selfupdate	ruled later net
compress	ruled ops=delete -c>ops=read -b=none safe=-V|-h
compseq	-outfile=write -sequence|-infile=read -word|-frame=none safe=-help|-version
compsize	reads
con2fbmap	ops=none
conky	-c|--config=code -t|--text=code -X|--display|-f|--font|-w|--window-id|-i|-u|--interval|-p|--pause|-x|-y|-a|--alignment=none safe=-h|--help|-v|--version|-C|--print-config
conntrack	later ops=none -s|--src|--orig-src|-d|--dst|--orig-dst|-r|--reply-src|-q|--reply-dst|-p|--proto|--sport|--orig-port-src|--dport|--orig-port-dst|-m|--mark|-t|--timeout|-u|--status|-w|--zone|-f|--family|-o|--output|-c|--secmark|-l|--label|--label-add|--label-del|-e|--event-mask|-b|--buffer-size=none -R|--load-file=read safe=-L|--dump|-G|--get|-E|--event|-S|--stats|-C|--count|-h|--help|-V|--version
convert	ruled last=write -write=write -limit|-resize|-density|-quality|-geometry|-crop|-rotate|-size|-depth|-type|-colorspace|-background|-fill|-font|-pointsize|-gravity|-extent|-format|-compress|-define=none safe=-version|-help|--version|--help
convmv	-f|-t|--map=none --exec=sh --notest>ops=delete safe=-h|--help|--list
copyq	ops=none
copyq eval|-e|source	ops=code
copyq action	ops=sh
coredumpctl	-o|--output=write --debugger=sh -A|--debugger-arguments=sh -F|--field|-S|--since|-U|--until|-n|--json=none -D|--directory|--file|--root|--image=read safe=-h|--help|--version
coredumpctl list|info	reads
coreutils	ruled op1=cmd safe=--help|--version|--list
cp	ruled last=write -t|--target-directory=write -S|--suffix=none safe=--help|--version
cpan	ruled net later ops=none -j=code -g|-a=write -M=dest safe=-h|-v|-V|-l|-D|-O|-x|-L|-A|-X|-J|-n
cpio	ruled -F|--file|-O=write -I=read -E|--pattern-file=read -D|--directory=write -H|--format|-R|--owner|-M|--message|-C|--io-size|--block-size|-W|--warning=none --rsh-command=sh -p|--pass-through>op1=write safe=--help|--version|--usage
cppcheck	--output-file|--plist-output|--cppcheck-build-dir=write --addon=code --rule-file|--suppressions-list|--project|--file-list|--library|-I|--includes-file|--exclude-file|--exitcode-suppressions|--config-exclude-file|--include=read --config-exclude|-l|--max-ctu-depth|--rule|--error-exitcode|--disable=none -i|-D|-U|-j|--template|--enable|--std|--platform|--suppress|--max-configs|--language=none safe=-h|--help|--version|--errorlist|--doc
cpufreq-aperf	reads
cpufreq-info	reads
cpufreq-set	later -c|--cpu|-d|--min|-u|--max|-g|--governor|-f|--freq=none safe=-h|--help
cpuid	reads -f|--file=read
cpulimit	ruled op1=cmd -l|--limit|-p|--pid|-e|--exe|-P|--path|-c|--cpu=none safe=-h|--help
cpupower	later ops=none -c|--cpu=none safe=-h|--help|-v|--version
cpupower frequency-info|idle-info|info|monitor	reads
createdb	ruled net ops=none -h|--host=dest -p|--port|-U|--username|-O|--owner|-T|--template|-E|--encoding|-D|--tablespace|-l|--locale|--lc-collate|--lc-ctype|--maintenance-db|-S|--strategy=none safe=-?|--help|-V|--version
createuser	later net ops=none -h|--host=dest -p|--port|-U|--username|-g|--role|--member-of|-c|--connection-limit|-a|--with-admin|-m|--with-member|-v|--valid-until=none safe=-?|--help|-V|--version
criu	ops=none -D|--images-dir|-o|--log-file|--pidfile=write --config|--action-script|-L|--libdir=code --prev-images-dir|-r|--root|--cgroup-props-file=read -t|--tree|-W|--work-dir|--external|--cgroup-props|--cgroup-root|--cgroup-yard|--inherit-fd|--timeout|--ghost-limit|--cpu-cap|--pre-dump-mode|--close|--enable-fs|--cgroup-dump-controller=none safe=-h|--help|-V|--version
criu restore	-D|--images-dir=read -o|--log-file=write --action-script|--config|-L|--libdir=code -W|--work-dir=none
criu check	reads
cron	later -L=none safe=-h
cronic	op1=cmd
crontab	ruled op1=code -u=none later safe=-l
crunch	op1=none op2=none op3=none -o=write -t|-c|-b|-d|-e|-s|-z|-l|-p=none -f|-q=read
cryfs	op1=write op2=write -c|--config|--logfile=write -o|--fuse-option=none --unmount-idle|--cipher|--blocksize=none safe=-h|--help|--version|--show-ciphers
cryptsetup	ruled ops=none -d|--key-file=read --header=write --header-backup-file=write -c|--cipher|-s|--key-size|-h|--hash|-i|--iter-time|--pbkdf|-M|--type|-S|--key-slot|-l|--keyfile-size|--keyfile-offset|-o|--offset|-b|--size|-p|--skip|--label|--subsystem|--uuid|--sector-size=none --master-key-file|--volume-key-file=read safe=--help|--version|--usage
cryptsetup luksFormat|erase|luksErase|reencrypt|convert|repair|resize|format	ruled op1=write -d|--key-file=read --header=write -c|--cipher|-s|--key-size|-h|--hash|-i|--iter-time|--pbkdf|-M|--type|-S|--key-slot=none
cryptsetup open|luksOpen|plainOpen|loopaesOpen|tcryptOpen|bitlkOpen|fvault2Open|refresh|close|luksClose	ruled ops=none -d|--key-file=read --header=read -M|--type|-S|--key-slot=none
cryptsetup luksAddKey|luksRemoveKey|luksChangeKey|luksKillSlot|luksConvertKey|token|luksSuspend|luksResume|config	ruled later op1=write op2+=read -d|--key-file=read -S|--key-slot=none
cryptsetup luksHeaderBackup	ruled op1=read --header-backup-file=write
cryptsetup luksHeaderRestore	ruled op1=write --header-backup-file=read
cryptsetup status|luksDump|isLuks|luksUUID|benchmark|tcryptDump|bitlkDump|fvault2Dump	ruled reads
crystal	op1=code op2+=none -o=write safe=--help|--version|-h|-v
crystal build	-o|--output=write -D|--define=none
crystal eval|i	ops=code
crystal run	op1=code op2+=none
cs	ops=code -o|--output=write -O|--logfile=write safe=--help
csc	-o|-output-file|-emit-inline-file|-emit-types-file|-emit-import-library=write -X|-extend|-R|-require-extension=code -cc|-cxx|-compiler=sh -I|-include-path|-consult-inline-file|-consult-types-file=read -D|-feature|-K|-keyword-style|-L|-C|-cflags|-ldflags|-unit|-uses=none safe=-h|-help|-version
csplit	op1=read op2+=none -f|--prefix=write -b|--suffix-format|-n|--digits=none safe=--help|--version
csv2tsv	-o|--out-file=write --input-encoding|--output-encoding=none safe=-h|--help|-V|--version
csvclean	ops=read safe=-n|--dry-run|-h|--help|-V|--version
csvcut	reads
csvformat	reads
csvgrep	reads
csvlook	reads
csvpy	reads
csvsort	reads
csvsql	--db=write --query|--tables|--before-insert|--after-insert|-i|--dialect|--prefix|--chunk-size=none safe=-h|--help|-V|--version
csvstat	reads
csvtool	-o=write -t|-u|-z=none
csvtool call	op1=sh
ctest	ops=none --test-dir=read -S|-SP|-SR=code -D|-R|-E|-L|-LE|-I|-j|--parallel|--timeout|--repeat|-C|--build-config=none -O|--output-log|--output-junit=write safe=--help|--version|-N|--show-only
ctr	ruled ops=none -a|--address=read -n|--namespace=none safe=-h|--help|-v|--version
ctr run	ruled net op1=none op2=none op3=cmd --mount|--env|--label|--runtime|--snapshotter|--user|--cwd|--net-host=none --env-file=read
ctr images|i|containers|c|tasks|t|snapshots|content|namespaces|ns|plugins|leases	ruled ops=none
ctr tasks exec	ruled op1=none op2=cmd --exec-id|--user|--cwd|--env=none
ctr images pull|push	ruled net ops=none
ctr images import	ruled op1=read
ctr images export	ruled op1=write
ctr images ls|list|check	ruled reads
ctr containers ls|list|info	ruled reads
ctrlaltdel	later ops=none safe=-h|--help|-V|--version
cu	net ops=dest -l|--line=read -z|--system=dest -s|--speed|-E|--escape|-c|--phone|-a|-p|--port|-x|--debug=none -I|--config=read safe=--help|-v|--version
cups-config	reads
cupsaccept	ops=none -h=dest -U|-r=none
cupsctl	later ops=none -h=dest -U=none
cupsd	later net -c=read -s=read safe=-h|-t
cupsdisable	ops=none -h=dest -U|-r=none
cupsenable	ops=none -h=dest -U|-r=none
cupsreject	ops=none -h=dest -U|-r=none
cupstestppd	reads
curl	ruled net ops=dest -o|--output=write -T|--upload-file=send -d|--data|--data-binary|--data-raw|--data-urlencode|-F|--form=send -K|--config=code -c|--cookie-jar=write -D|--dump-header=write --trace|--trace-ascii|--etag-save|--libcurl|--stderr|--output-dir|--hsts|--alt-svc=write --etag-compare|--netrc-file|--cacert|--capath|--crlfile|--proxy-cacert|--proxy-capath=read -H|--header=none -u|--user=none -X|--request=none -A|--user-agent=none -e|--referer=none -x|--proxy=dest safe=-h|--help|-V|--version
cut	ruled reads
cvs	net ops=none -d=dest -e=sh -b=code -T=write -z|-s|--allow-root=none safe=-H|--help|-v|--version|-n
cwebp	op1=read -o=write -d=write -q|-alpha_q|-preset|-z|-m|-segments|-size|-psnr|-sns|-f|-sharpness|-resize|-crop|-metadata|-mt|-alpha_method|-alpha_filter|-hint|-pass|-near_lossless|-map|-partition_limit|-qrange=none safe=-h|-help|-H|-longhelp|-version
daemon	op1=cmd -X|--command=sh -C|--config=code -o|--output|-O|--stdout|-E|--stderr|-l|--errlog|-b|--dbglog|-F|--pidfile|-P|--pidfiles=write -D|--chdir|-R|--chroot=read -n|--name|-u|--user|-a|--acceptable|-A|--attempts|-L|--delay|-M|--limit|-e|--env|-m|--umask|--signal=none safe=-h|--help|-V|--version|--running|--list
daemonize	ruled op1=cmd -c=read -e|-o|-p|-l=write -u|-E=none
daps	ops=none -d|--docconfig=code --config=code -m|--main=read --builddir=write safe=-h|--help|--version
dash	ruled op1=code op2+=none -c=sh -s>ops=none -o=none
datamash	reads
# -s takes a date and also sets the clock
date	ruled -f|--file=read -r|--reference=read -d|--date|-I|--iso-8601|--rfc-3339=none -s|--set=none -s|--set>later safe=--help|--version
dbclient	net op1=dest op2+=sh -i=read -L|-R|-B=dest -l|-p|-W|-c|-m|-K|-I|-b=none -J=sh -o=sh safe=-h|-V
dbus-daemon	ruled --config-file=code --address=dest safe=--version|--help|--introspect
dc	ops=code -e|--expression=code -f|--file=code safe=-h|--help|-V|--version
# operands are KEY=VALUE words: if= is read, of= is written
dcfldd	ops=write safe=--help|--version
dconf	ruled ops=none
dconf read|list|dump|watch|help	ruled reads
dconf write|load|update	ruled later ops=none
dconf reset	ruled ops=none
dconf compile	ruled op1=write op2=read
# operands are KEY=VALUE words: if= is read, of= is written
dd	ruled ops=write safe=--help|--version
ddcutil	ops=none -d|--dis|--display|-b|--bus|-u|--usb|-g|--mfg|-l|--model|-n|--sn|-e|--edid|--mccs=none safe=-h|--help|-V|--version
ddcutil detect|capabilities|getvcp|interrogate|environment|usbenv|probe|vcpinfo|version|help	reads
ddcutil loadvcp	op1=read
ddcutil dumpvcp	op1=write
ddgr	net ops=none --url-handler=sh -n|--num|-r|--reg|-t|--time|-w|--site=none -p|--proxy=dest safe=-h|--help|-v|--version
ddrescue	op1=read op2=write op3=write -i|--input-position|-o|--output-position|-s|--size|-b|--sector-size|-c|--cluster-size|-r|--retry-passes|-K|--skip-size|-a|--min-read-rate|-e|--max-bad-areas=none -m|--domain-mapfile|-H|--test-mode=read --log-events|--log-rates|--log-reads=write safe=-h|--help|-V|--version
debchange	ops=none -c|--changelog|--news=write -v|--newversion|-D|--distribution|-u|--urgency|-l|--local|--closes|--package|--vendor|--allow-lower-version|--check-dirname-level|--check-dirname-regex|--release-heuristic=none safe=-h|--help|--version
debman	reads net -p|--package=none -f|--filename=read
debootstrap	net op1=none op2=write op3=dest op4=code --variant|--arch|--include|--exclude|--components|--merged-usr=none --keyring|--unpack-tarball|--private-key|--certificate=read --cache-dir|--make-tarball|--second-stage-target=write --extractor|--extra-suites=none --inrelease-path=read safe=-h|--help|--version|--print-debs
deborphan	reads
debsecan	net --config|--status=read --history|--whitelist=write --mailto=dest --source=dest --suite|--format|--line-length=none safe=--help|--version
debugfs	op1=read -w>op1=write -f|-R=code -z=write -b|-s=none -d=read safe=-V
debuginfod-find	reads net
debuild	ops=none -r|--rootcmd|-p|--dpkg-buildpackage-hook|--clean-hook|--dpkg-source-hook|--build-hook|--binary-hook|--dpkg-genchanges-hook|--final-clean-hook|--lintian-hook|--signing-hook|--post-dpkg-buildpackage-hook=sh --username|--check-dirname-level|--check-dirname-regex=none -e|--preserve-envvar|--set-envvar|--prepend-path=none safe=-h|--help|--version
decode-dimms	reads
delpart	op1=write op2=none safe=-h|--help|-V|--version
deluge	net -c|--config=write -l|--logfile=write -u|--ui|-a|--args|-L|--loglevel=none safe=-h|--help|-V|--version
deluge-console	net ops=none -c|--config=write -l|--logfile=write -d|--daemon=dest -p|--port|-U|--username|-P|--password|-L|--loglevel=none safe=-h|--help|-V|--version
deluged	net later -c|--config=write -l|--logfile=write -P|--pidfile=write -i|--interface|-u|--ui-interface|-p|--port=dest -U|--user|-g|--group|-L|--loglevel=none safe=-h|--help|-V|--version
deluser	ruled later ops=none --backup-to=write --backup-suffix=none -c|--conf=read safe=-h|--help|--version
depmod	later ops=none -b|--basedir|-C|--config|-F|--filesyms|-E|--symvers=read -o|--outdir=write safe=-h|--help|-V|--version|-n|--show|--dry-run
detox	ops=delete -f=read -s=none safe=-h|-V|-n|--dry-run|-L
dex	ops=code -c|--create=write -t|--target-directory=write -e|--environment|-s|--search-paths|--term=none safe=-h|--help|-V|--version|-d|--dry-run
dexdump	-o=write
df	ruled reads
dfc	reads
dget	net ops=dest --path=read safe=-h|--help|--version
dhclient	later net ops=none -cf=code -lf|-pf=write -sf=code -e|-p|-H|-4o6|-D|--dad-wait-time|--prefix-len-hint|-F|-V|-C|-I|--decline-wait-time|--address-prefix-len=none -s|-g=dest -df=write safe=--version
dhcpcd	later net ops=none -f|--config|-c|--script=code -h|--hostname|-i|--vendorclassid|-l|--leasetime|-m|--metric|-o|--option|-O|--nooption|-s|--inform|-t|--timeout|-u|--userclass|-v|--vendor|-y|--reboot|-z|--allowinterfaces|-I|--clientid|-Q|--require|-S|--static|-X|--blacklist|-Z|--denyinterfaces|-e|--env|-F|--fqdn|-r|--request|-C|--nohook|-W|--whitelist|--inform6|--waitip=none -j|--logfile=write safe=--help|--version|-U|--dumplease
dhcpig	net ops=none
dialog	reads
dict	reads net
diff	ruled reads
diff3	--diff-program=sh safe=--help|-v|--version
diffimg	op3=write
diffoscope	--html|--html-dir|--text|--markdown|--restructured-text|--json|--profile=write --exclude|--exclude-command|--max-report-size|--max-diff-block-lines|--max-page-size|--timeout|--tool-prefix-binutils=none safe=-h|--help|--version|--list-tools|--list-missing-tools|--list-debian-substvars
diffstat	-o|-e=write -p|-S|-D|-w|-f|-n|-N=none
dig	ruled reads net -f|-k=read -b|-c|-p|-q|-t|-x|-y=none
dijkstra	reads
dillo	net ops=dest -x|--xid|-g|--geometry=none safe=-h|--help|-v|--version
dir	ruled reads
dirb	net op1=dest op2+=read -o=write -a|-c|-H|-P|-u|-X|-z=none -p=dest -x|-E=read -N=none
dircolors	reads
direnv	ruled ops=none
direnv allow|permit|grant	ruled later ops=read
direnv deny|revoke|block|status|version|help|dump|stdlib|hook|prune	ruled reads
direnv edit	ruled later ops=edit
direnv exec	ruled op1=code op2=cmd
dirname	ruled reads
dirsearch	net -u|--url=dest -l|--urls-file|--raw=read -w|--wordlists=read -o|--output|--log=write -e|--extensions|-t|--threads|-H|--header|--format|--cookie|--user-agent|--auth|--auth-type|-x|--exclude-status|-i|--include-status=none --proxy=dest --config=read safe=-h|--help|--version
distcc	ruled net op1=cmd safe=--help|--version|--show-hosts|-j
distccd	net later --allow|--listen|-p|--port=dest --log-file|--pid-file=write --user|-j|--jobs|-N|--nice|--log-level=none safe=--help|--version
distrobox	ruled ops=none safe=-h|--help|-V|--version
distrobox enter	ruled op1=cmd -n|--name|-a|--additional-flags=none safe=-d|--dry-run
distrobox create	ruled net ops=none -i|--image|-n|--name|-a|--additional-flags|-ap|--additional-packages|--volume|--platform|-c|--clone=none -H|--home=write --init-hooks|--pre-init-hooks=sh safe=-d|--dry-run
distrobox export	ruled ops=none -a|--app|-b|--bin|-el|--export-label|-ef|--extra-flags=none -ep|--export-path=write -s|--service=none -s|--service>later
distrobox assemble	ruled ops=none --file=code safe=-d|--dry-run
distrobox list|ls	ruled reads
distrobox host-exec	ruled op1=cmd
distrobox ephemeral	ruled op1=cmd -i|--image|-n|--name|-a|--additional-flags|-ap|--additional-packages=none
distrobox upgrade|rm|stop	ruled ops=none
distrobox-create	net ops=none -i|--image|-n|--name|-a|--additional-flags|-ap|--additional-packages|--volume|--platform|-c|--clone=none -H|--home=write --init-hooks|--pre-init-hooks=sh safe=-d|--dry-run|-h|--help|-V|--version
distrobox-enter	ruled op1=cmd -n|--name|-a|--additional-flags=none safe=-d|--dry-run|-h|--help|-V|--version
distrobox-export	ops=none -a|--app|-b|--bin|-el|--export-label|-ef|--extra-flags=none -ep|--export-path=write -s|--service=none -s|--service>later safe=-h|--help|-V|--version
distrobox-host-exec	op1=cmd safe=-h|--help|-V|--version
distrobox-list	reads
distrobox-rm	ops=none safe=-h|--help|-V|--version
distrobox-stop	ops=none safe=-h|--help|-V|--version
distrobox-upgrade	net ops=none safe=-h|--help|-V|--version
django-admin	ops=none --settings|--pythonpath=code safe=-h|--help|--version
django-admin shell	-c|--command=code --settings|--pythonpath=code
django-admin runserver|testserver	net ops=dest --settings|--pythonpath=code
django-admin startproject|startapp	op2=write --template=read --settings=code
django-admin createsuperuser|changepassword	later ops=none --settings|--pythonpath=code
django-admin dumpdata	ops=none -o|--output=write --settings|--pythonpath=code
django-admin loaddata	--settings|--pythonpath=code
django-admin check|diffsettings|showmigrations|sqlmigrate|version|help	reads
djxl	op2=write --num_threads|--bits_per_sample|--display_nits|--color_space|--downsampling=none safe=-h|--help|-V|--version
dkms	later ops=none -c=code --config|--archive=read -m|-v|-k|-a|--arch|--kernelsourcedir|--directive|--templatekernel|-j=none --dkmstree|--sourcetree|--installtree=write safe=-V|--version|-h|--help
dkms status	reads
dlv	ops=none --init=code --listen=dest --output=write --build-flags|--log-output=none safe=-h|--help
dlv exec	op1=cmd --init=code --listen=dest
dlv debug|test|run	op1=read op2+=none --init=code --listen=dest --output=write --build-flags=none
dlv connect	net op1=dest --init=code
dlv version|help	reads
dm-tool	ops=none
dm-tool list-seats	reads
dmenu	reads
dmesg	-F|--file=read -f|--facility|-l|--level|-s|--buffer-size|--since|--until|--time-format=none -n|--console-level=none -n|--console-level>later -D|--console-off|-E|--console-on|-C|--clear|-c|--read-clear>later safe=-h|--help|-V|--version
dmidecode	--dump-bin=write --from-dump|-d|--dev-mem=read -s|--string|-t|--type|-H|--handle|--oem-string=none safe=-h|--help|-V|--version
dmypy	ops=read --status-file|--log-file=write
dnf	ruled net ops=none -c|--config=code --installroot|--downloaddir=write --setopt|--repofrompath|--releasever|--enablerepo|--disablerepo|--repo=none safe=-h|--help|--version
dnf install|remove|erase|upgrade|update|downgrade|reinstall|autoremove|distro-sync|swap|builddep	ruled net ops=none -c|--config=code --installroot|--downloaddir=write --setopt|--repofrompath|--releasever|--enablerepo|--disablerepo|--repo=none safe=--assumeno|-h|--help
dnf group|module|history|mark|config-manager|copr	ruled later net ops=none -c|--config=code --installroot|--downloaddir=write --setopt|--repofrompath|--releasever|--enablerepo|--disablerepo|--repo=none safe=--assumeno|-h|--help
dnf list|info|search|provides|whatprovides|repoquery|repolist|check-update|deplist|check|alias|help|updateinfo	ruled reads net
dnf download	ruled net ops=none --destdir=write
dnf makecache|clean	ruled net ops=none
dnf shell	ruled later net ops=code
dnsdomainname	reads
dnsmap	net op1=dest -w=read -r|-c=write -d|-i=none
dnsmasq	later net -C|--conf-file|-7|--conf-dir=code --conf-script|-6|--dhcp-script=sh --dhcp-luascript=code -x|--pid-file|-l|--dhcp-leasefile|-8|--log-facility|--dumpfile=write -H|--addn-hosts|--hostsdir|-r|--resolv-file|--dhcp-hostsfile|--dhcp-optsfile|--dhcp-hostsdir|--dhcp-optsdir|--servers-file=read --tftp-root=send -u|--user|-g|--group|-i|--interface|-a|--listen-address|-p|--port|-A|--address|-S|--server|-F|--dhcp-range|--dhcp-host|--dhcp-option|-M|--dhcp-boot|--dhcp-scriptuser=none safe=--help|-v|--version|--test
dnsrecon	net -d|--domain|-r|--range|-n|--name_server=dest -D|--dictionary=read -x|--xml|-c|--csv|-j|--json|--db=write -t|--type|--threads|--lifetime=none safe=-h|--help
dnstracer	reads net
dnswalk	reads net
doas	ruled op1=cmd -u=none -a=none safe=-C
docker	ruled net ops=none -H|--host=dest --config=code -c|--context|-l|--log-level=none --tlscacert|--tlscert|--tlskey=read safe=-v|--version|-h|--help
docker run|create	ruled net op1=none op2=cmd -v|--volume|--mount=none --env-file|--label-file=read --cidfile=write --entrypoint|--health-cmd=sh -e|--env|--name|-p|--publish|--network|--net|-u|--user|-w|--workdir|-h|--hostname|-l|--label|-m|--memory|--cpus|--restart|--add-host|--device|--cap-add|--cap-drop|--security-opt|--ulimit|--dns|--platform|--pull|--log-driver|--log-opt|--gpus|--ipc|--pid|--userns|--tmpfs|--stop-signal|--expose|-a|--attach|--link|--mac-address|--ip|--shm-size|--storage-opt|--sysctl|--runtime|--isolation|--group-add|--volumes-from|--detach-keys|--cgroupns|--uts|--stop-timeout|--blkio-weight|--blkio-weight-device|--cgroup-parent|--cpu-count|--cpu-percent|--cpu-period|--cpu-quota|--cpu-rt-period|--cpu-rt-runtime|--cpu-shares|--cpuset-cpus|--cpuset-mems|--device-cgroup-rule|--device-read-bps|--device-read-iops|--device-write-bps|--device-write-iops|--dns-option|--dns-search|--domainname|--ip6|--kernel-memory|--link-local-ip|--memory-reservation|--memory-swap|--memory-swappiness|--network-alias|--oom-score-adj|--pids-limit|--volume-driver=none
docker exec	ruled net op1=none op2=cmd -e|--env|-u|--user|-w|--workdir|--detach-keys=none --env-file=read
docker build	ruled net op1=read -f|--file=code -t|--tag|--build-arg|--target|--platform|--label|--network|--secret|--ssh|--cache-from|--cache-to|--progress=none -o|--output|--iidfile=write
docker buildx	ruled net ops=read -f|--file=code -t|--tag|--build-arg|--target|--platform|--label|--network|--secret|--ssh|--cache-from|--cache-to|--progress|--builder=none -o|--output|--iidfile|--metadata-file=write
docker ps|images|inspect|logs|version|info|top|stats|port|diff|history|events|search	ruled reads net
docker pull|push|tag|start|stop|restart|kill|pause|unpause|rm|rmi|rename|wait|attach|commit|network|volume|system|image|container|context|login|logout|update	ruled net ops=none
docker cp	ruled net last=write
docker save|export	ruled net ops=none -o|--output=write
docker load|import	ruled net ops=read -i|--input=read
docker compose	ruled net ops=none -f|--file=code --env-file=read -p|--project-name|--profile=none --project-directory=read
docker plugin|swarm|secret|config|service|node|stack	ruled net later ops=none
docker-compose	ruled net ops=none -f|--file=code --env-file=read -p|--project-name|--profile=none --project-directory=read -H|--host=dest safe=-h|--help|-v|--version
docker-compose run|exec	ruled net op1=none op2=cmd -e|-u|-w|--user|--workdir|--name|-l|--label|-p|--publish|--index=none --entrypoint=sh -v|--volume=none -f|--file=code
docker-compose config|ps|logs|images|top|port|version|ls	ruled reads
dockerd	later net -H|--host=dest --config-file=code --data-root|--exec-root|-p|--pidfile=write --log-level|-G|--group=none safe=-h|--help|-v|--version|--validate
dolphin	reads
dos2unix	ruled ops=write -c|--convmode|-D|--display-enc=none -n|--newfile>ops=write safe=-h|--help|-V|--version|-i|--info
dosbox	op1=code -c|-conf=code -editconf|-opencaptures=sh -lang=read -scaler|-forcescaler|-machine|-t|-size|-freesize|-label=none safe=-version|-h|-help|-printconf
dot	-o=write -T|-K|-G|-N|-E|-l=none safe=-V|-?
dotty	ops=edit
doxygen	op1=code -g|-u|-l>op1=write -w=none safe=-h|--help|-v|--version|-x|-x_noenv
dphys-swapfile	later ops=none
dpigs	reads
dpkg	ruled later ops=read --admindir|--instdir|--root=write --log=write --pre-invoke|--post-invoke|--status-logger=sh --abort-after|--path-exclude|--path-include|--status-fd=none -D|--debug|--force|--refuse|--ignore-depends=none safe=--help|--version|-l|--list|-s|--status|-L|--listfiles|-S|--search|-p|--print-avail|-C|--audit|--get-selections|--print-architecture|--print-foreign-architectures|--compare-versions|-V|--verify|-c|--contents|-I|--info|-f|--field|--dry-run|--no-act|--simulate
dpkg-buildpackage	ops=none -r|--root-command|-p|--sign-command|--check-command|--hook-init|--hook-preclean|--hook-source|--hook-build|--hook-binary|--hook-buildinfo|--hook-changes|--hook-postclean|--hook-check|--hook-sign|--hook-done=sh -R|--rules-file=code --buildinfo-file|--changes-file=write --sign-keyfile|--admindir=read -T|--rules-target|--check-option|--buildinfo-option|--changes-option|--source-option|--sign-backend|-k|--sign-keyid|--sign-key|-a|--host-arch|-t|--host-type|--target-arch|--target-type|-P|--build-profiles|-m|--source-by|--build-by|-e|--release-by|--changed-by|-z|--compression-level|-Z|--compression|--build=none safe=-?|--help|--version
dpkg-deb	ops=read -b|--build|-x|--extract|-X|--vextract|-R|--raw-extract|-e|--control>last=write safe=--help|--version|-c|--contents|-I|--info|-f|--field|-W|--show
dpkg-query	ruled reads
dpkg-reconfigure	later ops=none -f|--frontend|-p|--priority=none safe=-h|--help
dracut	later op1=write op2=none -c|--conf|--confdir=code -a|--add|--force-add|-o|--omit|-d|--drivers|--add-drivers|--force-drivers|--omit-drivers|-m|--modules|--kver|--filesystems|-I|--install|--install-optional|--kernel-cmdline|--fscks|--prefix|--mount|--add-device|--hostonly-mode|--hostonly-nics|--persistent-policy|--compress|--squash-compressor|-L|--stdlog=none -i|--include|-k|--kmoddir|--fwdir|--libdirs|-r|--sysroot|--add-fstab|--sshkey=read --tmpdir=write --logfile=write safe=-h|--help|--version|--list-modules|--print-cmdline
drawing	ops=edit
drill	ruled net -k|-c|-f|-i=read -w|-q=write -I|-V|-b|-d|-o|-y|-p=none safe=-h|-v
drm_info	reads
dropbearconvert	op1=none op2=none op3=read op4=write
dropbearkey	-f=write -t|-s|-C=none
dropdb	ruled net op1=none -h|--host=dest -p|--port|-U|--username|--maintenance-db=none safe=-?|--help|-V|--version
dropuser	ruled later net ops=none -h|--host=dest -p|--port|-U|--username=none safe=-?|--help|-V|--version
dstat	ops=none --output=write -C|-D|-I|-N|-S=none safe=-h|--help|-V|--version|--list
dtc	-o|--out=write -d|--out-dependency=write -i|--include=read -O|--out-format|-I|--in-format|-V|--out-version|-b|--boot-cpu|-R|--reserve|-S|--space|-a|--align|-p|--pad|-W|--warning|-E|--error|-H|--phandle=none safe=-h|--help|-v|--version
dtrx	ops=read safe=-h|--help|--version|-l|-t|--list|--table
du	ruled reads
dub	net ops=none --root=read safe=-h|--help|--version
dub run|build|test	ops=code --root=read
dub add-local|add-path|add-override|remove-local|remove-path|remove-override	later ops=read
dub list|search|describe	reads net
duc	ops=none -d|--database=write
duc index	ops=read -d|--database=write -e|--exclude|--fs-exclude|--fs-include|-m|--max-depth=none safe=--dry-run
duc ls|info|graph|ui|gui|xml|json|cgi	-d|--database=read -o|--output=write
duf	reads
dump.exfat	reads
dumpcap	net ops=none -w=write -i|-f|-c|-a|-b|-B|-s|-y=none safe=-h|-v|-D|-L|-d|-S|-M
dumpe2fs	reads -o=none
dune	ops=none --root=read --build-dir=write safe=--help|--version
dune exec	op1=cmd --root=read
dune install|uninstall	later ops=none --prefix|--libdir|--bindir=write
dunst	-conf|-config=code safe=-h|-help|-v|-version|-print
dunstctl	ops=none
dunstify	ops=none
duperemove	ops=read -d>ops=write --hashfile|--write-hashes=write --read-hashes=read -b|--io-threads|--cpu-threads|--hash-threads|--hash|--dedupe-options|--lookup-extents|--exclude=none safe=--help|--version
duplicity	ruled net op1=send op2=write --archive-dir|--log-file=write --ssh-options|--rsync-options|--gpg-options|--scp-command|--sftp-command|--gpg-binary=sh --encrypt-secret-keyring=read --par2-options|--log-fd|--num-retries|--max-blocksize|--backend-retry-delay|--s3-region-name|--s3-endpoint-url|--imap-mailbox|--imap-full-address|--file-prefix|--exclude-older-than|--exclude-if-present|--progress-rate|--par2-redundancy|--par2-volumes=none --exclude|--include|--name|--encrypt-key|--sign-key|--hidden-encrypt-key|--full-if-older-than|--volsize|-t|--time|--file-to-restore|--exclude-regexp|--include-regexp=none --exclude-filelist|--include-filelist=read safe=-h|--help|--version|--dry-run
duplicity restore	ruled net op1=dest op2=write
duplicity remove-older-than|remove-all-but-n-full|remove-all-inc-of-but-n-full	ruled net op1=none op2=delete
duplicity cleanup	ruled net op1=delete
duplicity list-current-files|collection-status|verify	ruled reads net
duplicity full|incremental|incr|backup	ruled net op1=send op2=dest
dwebp	op1=read -o=write -crop|-resize|-scale|-dither|-alpha_dither|-mt=none safe=-h|-help|-version
e2freefrag	reads
e2fsck	ops=write -b|-B|-C|-E=none -j|-l|-L=read -z=write safe=-n
e2image	op1=read op2=write -o|-O|-b|-B=none -I>op1=write safe=-n
e2label	op1=write op2=none
e2undo	op1=read op2=write -z=write -o=none safe=-h|-n
e4defrag	ops=write safe=-c
ebook-convert	op1=read op2=write safe=-h|--help|--version|--list-recipes
echo	ruled reads
ecpg	-o=write -I=read -D|-c|-C|-r=none safe=--help|--version|-?
ed	ruled ops=edit -p|--prompt=none -s|--quiet|--silent>ops=write safe=-h|--help|-V|--version
edgepaint	-o=write
edid-decode	op2=write -o|--output-format|--diagonal|--std|--dmt|--vic|--hdmi-vic|--cvt|--gtf=none safe=-h|--help
edit	ruled ops=edit --action=none safe=--norun
edquota	later ops=none -p|--prototype|-F|--format=none -f|--filesystem=read
efibootdump	reads
efibootmgr	later -b|--bootnum|-o|--bootorder|-n|--bootnext|-t|--timeout|-L|--label|-l|--loader|-d|--disk|-p|--part|-e|--edd30|-E|--edd-device|-i|--iface|-m|--mirror-below-4G|-M|--mirror-above-4G=none -@=read safe=-h|--help|-V|--version
efivar	ops=none -n|--name|-t|--attributes=none -w|--write|-a|--append>later -f|--fromfile=read -e|--export=write -i|--import=read safe=-l|--list|-L|--list-guids|-p|--print|-h|--help|--usage
eglinfo	reads
egrep	ruled reads
einfo	reads net
eject	ops=none -c|--changerslot|-x|--cdspeed=none safe=-h|--help|-V|--version|-n|--noop
electrum	net ops=none -w|--wallet=write -D|--dir=write -s|--server|-p|--proxy=dest -g|--gui|-f|--fee|-F|--fromaddr|-c|--changeaddr|-L|--lang=none
elink	reads net
elinks	net ops=dest -config-dir|-config-file|-eval=code -remote|-base-session|-session-ring|-dump-width|-dump-charset=none safe=-help|-version|-h|--help|--version
elixir	op1=code op2+=none -e|--eval|-r|-pr|-pa|-pz=code -S=cmd --erl|--sname|--name|--cookie=none safe=-h|--help|-v|--version
elm	ops=none safe=--help|--version
elm make	ops=read --output|--docs=write
elm install|publish	net ops=none
elm reactor	net --port=dest
elvish	op1=code op2+=none -c>op1=sh -rc=code -log=write -deprecation-level=none safe=-help|-version|-buildinfo|-compileonly
enca	ops=read -x|--convert-to=none -x|--convert-to>ops=write -c|--auto-convert>ops=write -L|--language|-n|--name|-C|--try-converters=none -E|--external-converter-program=sh safe=-h|--help|-v|--version|-l|--list
encfs	op1=write op2=write --extpass=sh -o|-i|--idle=none -c|--config=read safe=-h|--help|--version
engrampa	ops=read -a|--add-to|-e|--extract-to|--default-dir=write safe=-h|--help|--version
enscript	-o|--output|-p=write -I|--filter=sh -M|--media|-T|--tabsize|-f|--font|-F|--header-font|-b|--header|-t|--title|-E|--highlight|-L|--lines-per-page|-X|--encoding|-P|--printer|-N|--newline|-s|--baselineskip|--style|-a|--pages|-A|--file-align|-d|-i|--indent|-n|--copies|-S|--statusdict|-U|--nup|--footer|--download-font|--filter-stdin|--columns=none safe=-h|--help|-V|--version|--list-media|--help-highlight
entr	ruled op1=cmd -s>op1=sh
env	ruled op1=cmd -u|--unset|-a|--argv0=none -C|--chdir=read -S|--split-string=sh safe=--help|--version
envsubst	reads
eog	reads
eqn	reads
erl	ops=none -eval|-s|-run|-S|-pa|-pz|-boot|-config|-args_file=code -sname|-name|-setcookie|-env|-mode=none safe=-version
errno	reads
esbuild	ops=read --outfile|--outdir|--metafile=write --serve=dest --servedir=send --tsconfig=read safe=--help|--version|-h
escp2topbm	reads
esearch	reads net
eslint	ops=read --fix>ops=write -c|--config|--rulesdir|--plugin=code --resolve-plugins-relative-to|--ignore-path=read -o|--output-file|--cache-location=write --ext|--parser|--format|-f|--rule|--global|--env|--parser-options|--max-warnings=none safe=-h|--help|-v|--version|--print-config
espeak	ops=none -f=read -w=write -v|-s|-p|-a|-g|-k|-l|-b|-d|--voice|--punct|--split=none --path=read --compile|--compile-debug=none safe=-h|--help|--version|--voices
espeak-ng	ops=none -f=read -w=write -v|-s|-p|-a|-g|-k|-l|-b|-d|--voice|--punct|--split=none --path=read --compile|--compile-debug=none safe=-h|--help|--version|--voices
etcd	net later --data-dir|--wal-dir|--log-outputs=write --listen-client-urls|--listen-peer-urls|--advertise-client-urls|--initial-advertise-peer-urls|--initial-cluster=dest --config-file|--cert-file|--key-file|--trusted-ca-file|--peer-cert-file|--peer-key-file|--peer-trusted-ca-file=read --name|--initial-cluster-token|--initial-cluster-state=none safe=-h|--help|--version
etcdctl	ruled net ops=none --endpoints=dest --cacert|--cert|--key=read --user|--password=none safe=-h|--help|--version
etcdctl get|watch|endpoint|version|check	ruled reads net
etcdctl member list	ruled reads net
etcdctl user|role|auth	ruled net later ops=none
etcdctl snapshot save	ruled net op1=write
etcdctl snapshot restore	ruled op1=read --data-dir|--wal-dir=write
etcdctl snapshot status	ruled reads
etckeeper	later ops=none
ethtool	ops=none -s|--change|-K|--features|--offload|-G|--set-ring|-A|--pause|-C|--coalesce|-L|--set-channels|-E|--change-eeprom|-f|--flash|-W|--set-dump|-X|--set-rxfh-indir|--rxfh|-N|-U|--config-nfc|--config-ntuple|--set-eee|--set-priv-flags|--set-fec|--set-phy-tunable|--set-tunable|--reset|--set-module|-p|--identify|-t|--test|-r|--negotiate>later --debug=none safe=-h|--help|--version
eu-readelf	reads
evince	reads
evtest	reads
exa	ruled reads
exfatlabel	op1=write op2=none
exif	-o|--output=write -n|--insert-thumbnail=read -t|--tag|--ifd|--set-value|-w|--width=none safe=-h|--help|-v|--version|--usage
exiftool	ops=read -o=write -w|-textOut|-W|-tagOut=write -@=read -config=code -if=code -tagsFromFile=read -overwrite_original|-overwrite_original_in_place>ops=write -delete_original>ops=delete -p=read -api|-charset|-c|-d|-ext|-x|-lang|-sep|-fileOrder|-progress|-srcfile|-listItem|-csvDelim|-userParam=none safe=-ver|-help
exiqgrep	-E=sh -C=read -f|-r|-s|-o|-y|-G=none safe=-h
exiv2	ops=read safe=-h|--help|-V|--version
exiv2 pr|print	reads
exiv2 rm|delete|insert|in|adjust|ad|modify|mo|fixiso|fi|fixcom|fc	ops=write -m=read -M|-k|-K|-i|-d|-a|-Y|-O|-D|-p|-c|-P=none
exiv2 ex|extract	ops=read -l=write -i|-e|-p|-P=none
exiv2 mv|rename	ops=delete -r|-t|-T|-F|-Y|-O|-D|-a=none
expand	ruled reads
expect	ruled op1=code op2+=none -c|-f=code safe=-v
expr	reads
extrace	op1=cmd -p=none -o=write
extrepo	later net ops=none --url|--mirror=dest --offlinedata=read
extrepo search|list	reads
extundelete	op1=read -o|--output-dir=write --restore-file|--restore-files|--restore-directory|--after|--before|-j|-b|-B|--inode|--restore-inode|--superblock|--journal|--block|-B=none -j=read safe=-h|--help|-v|--version
eyuvtoppm	reads
f3fix	op1=write --first-sec|--last-sec|--fs-type|--boot=none safe=-h|--help|-V|--version
f3probe	op1=write --time-ops|--min-memory|--reset-type=none safe=-h|--help|-V|--version
f3read	reads
f3write	op1=write -s|--start-at|-e|--end-at|-w|--max-write-rate=none safe=-h|--help|-V|--version
factor	reads
fail2ban-client	later ops=none -c|--conf|-s|--socket=read -p|--pidfile|--logtarget=write --pname|--loglevel|--syslogsocket|--timeout|--str2sec=none safe=-h|--help|-V|--version|-d|--dp|--dump-pretty|-t|--test
fail2ban-client status|ping|version|get|banned|help	reads
faillock	--dir=read --user=none --reset>later safe=-h|--help
faker	-o=write -l|--lang|-r|--repeat|-s|--sep|--seed=none -i|--include=code safe=-h|--help|--version
faketime	ruled op1=none op2=cmd -p=none --date-prog=sh safe=-h|--help|-v|--version
fallocate	ruled ops=write -o|--offset|-l|--length=none safe=-h|--help|-V|--version
false	ruled reads
fancontrol	op1=read
fastboot	ops=none -s|-S|-i|-c|-b|--base|--kernel-offset|--ramdisk-offset|--tags-offset|-n|--page-size|--slot|--header-version|--os-version|--os-patch-level=none -p=read -w>later safe=-h|--help|--version
fastboot devices|getvar|help	reads
fastboot flash|flashall|flashing|update|erase|format|oem|boot|set_active|reboot|wipe|stage	later ops=read
fastboot fetch|get_staged	op2=write
fastd	later net -c|--config=code --config-peer|--config-peer-dir=read --pid-file|--status-socket=write --on-up|--on-down|--on-pre-up|--on-post-down|--on-connect|--on-establish|--on-disestablish|--on-verify=sh --log-level|-i|--interface|-b|--bind|-m|--mode|--mtu|--secret|--method|-u|--user|-g|--group|-M|-p|--protocol|--syslog-level|--syslog-ident=none safe=-h|--help|-v|--version|--generate-key|--show-key|--verify-config
fatlabel	op1=write op2=none
fatrace	-o|--output=write -s|--seconds|-p|--ignore-pid|-f|--filter|-C|--command=none safe=-h|--help
fbgrab	op1=write -d|-f=read -C|-c|-s|-w|-h|-b=none
fbi	reads -l|--list=read -t|--timeout=none
fbset	ops=none -fb|-db=read -xres|-yres|-vxres|-vyres|-depth|-nonstd|-pixclock|-left|-right|-upper|-lower|-hslen|-vslen|-accel|-hsync|-vsync|-rgba|-g|--geometry|-t|--timings=none safe=-i|--info|-s|--show|-h|--help|-V|--version|--test
# fc re-runs history lines the gate cannot see (the shell builtin runs first)
fc	ruled ops=code -e=sh -W|-A|-p>ops=write
fc-cache	ops=read -y|--sysroot=read -r|--really-force>ops=delete safe=-h|--help|-V|--version
fc-list	reads
fc-match	reads
fc-pattern	reads
fc-scan	reads
fcrackzip	reads
fd	ruled op1=none -x|--exec|-X|--exec-batch=cmd -E|--exclude|-e|--extension|-t|--type|-d|--max-depth|--min-depth|--exact-depth|-S|--size|--changed-within|--changed-before|-o|--owner|-j|--threads|--max-results|-c|--color|--path-separator|--format|--batch-size|--newer|--changed-after|--change-newer-than|--change-older-than|--older=none --ignore-file|--base-directory|--search-path=read safe=-h|--help|-V|--version
fdfind	ruled op1=none -x|--exec|-X|--exec-batch=cmd -E|--exclude|-e|--extension|-t|--type|-d|--max-depth|--min-depth|--exact-depth|-S|--size|--changed-within|--changed-before|-o|--owner|-j|--threads|--max-results|-c|--color|--path-separator|--format|--batch-size|--newer|--changed-after|--change-newer-than|--change-older-than|--older=none --ignore-file|--base-directory|--search-path=read safe=-h|--help|-V|--version
fdisk	ruled op1=write -b|--sector-size|-L|--color|-u|--units|-c|--compatibility|-w|--wipe|-W|--wipe-partitions|-t|--type|-o|--output|-C|--cylinders|-H|--heads|-S|--sectors|--lock=none safe=-h|--help|-V|--version|-l|--list|-x|--list-details
fdp	-o=write -T|-K|-G|-N|-E|-l=none safe=-V|-?
fdroid	net ops=none safe=-h|--help|--version
fdroidcl	net ops=none
fdroidcl search|show|list|devices	reads net
fdroidcl install|uninstall|upgrade	net ops=none
fdupes	ops=read -d|--delete>ops=delete -G|--minsize|-L|--maxsize|-o|--order=none -l|--log=write safe=-h|--help|-v|--version
feh	-A|--action|--action1|--action2|--action3|--action4|--action5|--action6|--action7|--action8|--action9|--info=sh -o|--output|-O|--output-only|-j|--output-dir=write --edit>ops=write -f|--filelist|-b|--bg=read -L|--customlist|-g|--geometry|-D|--slideshow-delay|-R|--reload|-S|--sort|-y|--thumb-width|-E|--thumb-height|-W|--limit-width|-H|--limit-height|--zoom|--zoom-step|--title|-e|--font|-C|--fontpath|-M|--menu-font|-B|--image-bg|-K|--caption-path|-T|--theme|-a|--alpha|-J|--thumb-redraw|--index-info|--cache-size|--conversion-timeout|--class|--on-last-slide|--max-dimension|--min-dimension|--scroll-step|--window-id|--xinerama-index=none safe=-h|--help|-v|--version
ffe	-o|--output=write -c|--configuration=code -s|--structure|-p|--print|-f|--field-list|-e|--expression|-r|--replace=none safe=-?|--help|-V|--version
ffmpeg	ops=write -i=read -f|-c|-codec|-c:v|-c:a|-vcodec|-acodec|-b|-b:v|-b:a|-r|-s|-ss|-sseof|-t|-to|-vf|-af|-filter_complex|-lavfi|-map|-map_metadata|-map_chapters|-ar|-ac|-aspect|-crf|-preset|-pix_fmt|-q|-q:v|-q:a|-qscale|-threads|-loglevel|-v|-metadata|-frames|-frames:v|-vframes|-aframes|-g|-profile|-profile:v|-level|-tune|-movflags|-bsf|-bsf:v|-bsf:a|-tag|-filter|-filter:v|-filter:a|-disposition|-fps_mode|-vsync|-stream_loop|-itsoffset|-maxrate|-bufsize|-sample_fmt|-channel_layout|-hwaccel|-hwaccel_device|-fs|-timestamp|-protocol_whitelist|-framerate|-video_size|-segment_time|-hls_time|-f:v|-x264-params|-x265-params|-async|-strict|-max_muxing_queue_size|-probesize|-analyzeduration|-scodec|-atag|-vtag|-streamid|-timecode|-target|-apad|-aq|-canvas_size|-cpucount|-cpuflags|-dc|-filter_complex_threads|-filter_threads|-force_key_frames|-guess_layout_max|-init_hw_device|-filter_hw_device|-itsscale|-max_alloc|-muxdelay|-muxpreload|-readrate|-sws_flags|-thread_queue_size|-timelimit|-stats_period|-absf|-sbsf|-vbsf|-abort_on|-adrift_threshold|-dts_error_threshold|-frame_drop_threshold|-muxing_queue_data_threshold|-vstats_version|-isync|-dframes|-dump_attachment=none -filter_script|-filter_complex_script=read -passlogfile|-vstats_file|-progress|-sdp_file=write -attach=read safe=-h|--help|-version|-formats|-codecs|-encoders|-decoders|-filters|-pix_fmts|-protocols|-muxers|-demuxers|-devices|-bsfs|-layouts|-sample_fmts|-buildconf|-L
ffplay	reads -i=read -f|-vf|-af|-ss|-t|-x|-y|-loglevel|-v|-window_title|-showmode=none
ffprobe	-o=write -i=read -show_entries|-select_streams|-of|-print_format|-output_format|-v|-loglevel|-f|-read_intervals|-show_optional_fields=none safe=-h|-?|-help|--help|-version|-buildconf|-formats|-demuxers|-muxers|-devices|-codecs|-decoders|-encoders|-bsfs|-protocols|-filters|-pix_fmts|-sample_fmts|-layouts|-L
fftest	reads
ffuf	net -u=dest -w=read -o|-od|-debug-log=write -d=send -input-cmd=sh -H|-X|-b|-mc|-fc|-fs|-fw|-fl|-mr|-fr|-t|-p|-recursion-depth|-e|-of|-mode|-maxtime|-timeout|-ml|-mw|-ms|-acc|-input-num|-request-proto=none -x|-replay-proxy=dest -request=read safe=-h|-V
fgconsole	reads
fgrep	ruled reads
fiascotopnm	-o|--output=write -f|--config=read -m|--magnify|-s|--smoothing|-F|--fps=none
figlist	reads
file	ruled reads
file-rename	op1=code op2+=delete -e|-E=code -u|--unicode=none safe=-n|--nono|-h|--help|-V|--version|-m|--man
filefrag	reads
finch	net -c|--config=write safe=-h|--help|-v|--version
fincore	reads
find	ruled -exec|-execdir|-ok|-okdir=cmd -delete>ops=delete -fprint|-fprint0|-fls|-fprintf=write -files0-from|-newer|-anewer|-cnewer|-samefile=read -name|-iname|-path|-ipath|-wholename|-iwholename|-regex|-iregex|-lname|-ilname|-type|-xtype|-size|-perm|-user|-group|-uid|-gid|-maxdepth|-mindepth|-mtime|-atime|-ctime|-mmin|-amin|-cmin|-inum|-links|-fstype|-printf|-regextype|-used|-context|-D|-O=none safe=-help|--help|-version|--version
findfs	reads
findmnt	reads
finger	reads net
fio	ops=code --output|--write_bw_log|--write_lat_log|--write_iops_log|--write_hist_log|--filename|--directory=write --trigger|--trigger-remote=sh --client|--server=dest --daemonize=write --remote-config|--inflate-log=read --trigger-file|--name|--rw|--size|--bs|--numjobs|--runtime|--iodepth|--ioengine|--direct|--output-format=none safe=-h|--help|--version|--cmdhelp|--enghelp|--showcmd|--parse-only
firefox	net ops=dest -P|-profile|--profile=write -CreateProfile=none --screenshot=write --new-tab|--new-window|--search|--private-window=dest --remote-debugging-port=dest safe=-h|--help|-v|--version
firejail	ruled op1=cmd --profile|--include=code --private|--output|--output-stderr|--trace|--build|--dbus-log=write --whitelist|--blacklist|--noblacklist|--nowhitelist|--read-only|--read-write|--noexec|--tmpfs|--bind|--mkdir|--mkfile|--chroot|--hosts-file|--netfilter|--private-home|--private-bin|--private-etc|--private-lib|--private-opt|--private-srv=read --put=send --get|--ls|--cat|--net|--ip|--iprange|--dns|--name|--join|--join-network|--join-filesystem|--join-or-start|--hostname|--seccomp|--seccomp.drop|--seccomp.keep|--caps.drop|--caps.keep|--timeout|--env|--rmenv|--nice|--cpu|--interface|--mac|--mtu|--netmask|--netns|--defaultgw|--veth-name|--protocol|--rlimit-as|--rlimit-cpu|--rlimit-fsize|--rlimit-nofile|--rlimit-nproc|--rlimit-sigpending|--bandwidth|--shutdown|--apparmor|--keep-fd|--ignore|--restrict-namespaces|--xephyr-screen|--dbus-user|--dbus-system|--dbus-user.talk|--dbus-user.own|--dbus-user.see|--dbus-user.call|--dbus-user.broadcast|--dbus-system.talk|--dbus-system.own|--dbus-system.see|--dbus-system.call|--dbus-system.broadcast|--oom|--seccomp-error-action=none safe=--help|--version|--list|--tree|--top|--debug-caps|--debug-syscalls|--debug-protocols|--debug-errnos|--apparmor.print|--caps.print|--cpu.print|--dns.print|--fs.print|--net.print|--netfilter.print|--profile.print|--protocol.print|--seccomp.print
firewall-cmd	ruled later ops=none safe=-h|--help|-V|--version|--state|--list-all|--list-all-zones|--list-services|--list-ports|--get-zones|--get-services|--get-active-zones|--get-default-zone|--get-zone-of-interface|--get-zone-of-source|--query-service|--query-port|--list-rich-rules|--get-log-denied|--query-panic|--check-config|--get-policies|--list-interfaces|--list-sources|--info-zone|--info-service|--info-policy|--list-forward-ports|--list-protocols|--query-masquerade|--get-icmptypes|--list-icmp-blocks|--get-ipset-types|--get-ipsets|--info-ipset|--query-interface|--query-source|--query-rich-rule|--query-forward-port|--list-source-ports|--query-source-port|--query-protocol|--query-icmp-block
fish	ruled op1=code op2+=none -c|--command|-C|--init-command=sh -o|--debug-output|-p|--profile|--profile-startup=write -d|--debug|-f|--features=none safe=-h|--help|-v|--version|-n|--no-execute|--print-debug-categories
fitstopnm	reads
fixfiles	later ops=perm -R|-C|-N|-T=none safe=-h
fixfiles check|verify	reads
flac	ops=read -o|--output-name|--output-prefix=write --delete-input-file>ops=delete -T|--tag|-S|--seekpoint|-b|--blocksize|-q|--qlp-coeff-precision|-r|--rice-partition-order|-A|--apodization|--endian|--channels|--bps|--sample-rate|--sign|--skip|--until|--cuesheet|--input-size|--serial-number|--cue=none --tag-from-file|--picture=read safe=-h|--help|-v|--version|-t|--test
flake8	--output-file=write --install-hook=none --install-hook>later --builtins|--filename|--stdin-display-name|--enable-extensions=none --config|--append-config=read --format|--select|--ignore|--extend-ignore|--extend-select|--max-line-length|--exclude|--extend-exclude|--per-file-ignores|-j|--jobs|--max-complexity=none safe=-h|--help|--version
flameshot	ops=none -p|--path=write -d|--delay=none safe=-h|--help|-v|--version
flash	op1=code
flashrom	-w|--write=read -w|--write|-E|--erase|--wp-enable|--wp-disable>later -r|--read|-o|--output=write -v|--verify|-l|--layout|--fmap-file=read -p|--programmer|-c|--chip|-i|--include|--wp-range|--wp-region=none safe=-h|--help|-R|--version|-L|--list-supported|--wp-status|--wp-list|--flash-name|--flash-size
flask	ops=none -A|--app=code -e|--env-file=read safe=--help|--version
flask run	net -h|--host|-p|--port=dest --cert|--key|--extra-files=read -A|--app=code
flask shell	ops=code -A|--app=code
flask routes	-A|--app=code
flatpak	ruled net ops=none safe=-h|--help|--version
flatpak install|update|upgrade|uninstall|remove	ruled net ops=none --from=read
flatpak remote-add|remote-modify|remote-delete|override|permission-set|permission-remove|permission-reset|repair|mask|pin	ruled later net ops=none --from=read
flatpak run	ruled op1=code op2+=none --command=sh --filesystem|--persist=write --cwd=read --app-path|--usr-path=code --installation|--runtime-version|--unshare|--nosocket|--nodevice|--allow|--disallow|--nofilesystem|--add-policy|--remove-policy|--usb|--nousb|--unset-env|--env-fd|--no-talk-name|--system-own-name|--system-talk-name|--system-no-talk-name|--a11y-own-name|--parent-pid|--instance-id-fd=none --env|--branch|--arch|--runtime|--socket|--device|--share|--talk-name|--own-name=none
flatpak list|info|search|remotes|remote-ls|remote-info|history|ps|documents|permissions|permission-show|config	ruled reads
flatpak enter	ruled op1=none op2=cmd
flatpak build-bundle|build-export|build|build-init|build-finish|build-import-bundle|build-sign|build-update-repo	ruled ops=write
flatpak-builder	net op1=write op2=code --repo|--state-dir=write --install>later --gpg-homedir=read --gpg-sign|--arch|--default-branch|--from-git|--from-git-branch|--stop-at|--build-shell|--jobs|-s|--subject|-b|--body|--token-type|--collection-id|--add-tag|--remove-tag|--installation=none --install-deps-from|--mirror-screenshots-url|--extra-sources-url=dest --extra-sources=read safe=-h|--help|--version|--show-manifest|--show-deps
flex	-o|--outfile|--header-file|--backup-file=write -P|--prefix|--yyclass=none -S|--skel=read safe=-h|--help|-V|--version
flite	op2=write -t=none -f=read -o=write -voice|--setf|--seti=none safe=-h|--help|--version|-lv
flock	ruled op1=write op2=cmd -c|--command=sh -w|--timeout|-E|--conflict-exit-code=none safe=-h|--help|-V|--version
flow	op1=read --output-dir=write
fls	reads
fluidsynth	ops=read -F|--fast-render=write -f|--load-config=code -o|-a|--audio-driver|-m|--midi-driver|-r|--sample-rate|-g|--gain|-z|--audio-bufsize|-c|--audio-bufcount|-p|--portname|-C|--chorus|-R|--reverb|-T|--audio-file-type|-E|--audio-file-endian|-O|--audio-file-format|-K|--midi-channels|-L|--audio-channels=none safe=-h|--help|-V|--version
fmt	ruled reads
fmtutil	ops=none --cnffile=read --fmtdir=write safe=--help|--version|--listcfg|--showhyphen
fmtutil-sys	later ops=none --cnffile=read --fmtdir=write safe=--help|--version|--listcfg|--showhyphen
fmtutil-user	ops=none --cnffile=read --fmtdir=write safe=--help|--version|--listcfg|--showhyphen
fold	ruled reads
fonttools	op1=none -o|--output|--output-file|-d=write safe=-h|--help
foot	op1=cmd -c|--config|-o|--override=code -D|--working-directory=read -p|--print-pid=write -T|--title|-a|--app-id|-w|--window-size-pixels|-W|--window-size-chars|-f|--font|-t|--term|-d|--log-level|-l|--log-colorize=none safe=-h|--help|-v|--version|-C|--check-config
footclient	op1=cmd -s|--server-socket|-D|--working-directory=read -o|--override=code -T|--title|-a|--app-id|-w|--window-size-pixels|-W|--window-size-chars|-t|--term|-d|--log-level=none safe=-h|--help|-v|--version
foreman	ops=none -f|--procfile=code -e|--env|-d|--root=read safe=-h|--help|-v|--version
foreman start	ops=none -f|--procfile=code -e|--env|-d|--root=read -p|--port=dest -m|--formation=none
foreman run	op1=cmd -f|--procfile=code -e|--env|-d|--root=read
foreman export	later op1=none op2=write -f|--procfile=code -a|--app|-u|--user|-t|--template=none -l|--log|-r|--run=write
foreman check	reads
foremost	ops=read -o=write -c|-i=read -t|-s|-k|-b=none safe=-h|-V
fossil	ruled net ops=none -R|--repository|--chdir=read -U|--user=none safe=--help|--version|-help
fossil clone	ruled net op1=dest op2=write
fossil push|pull|sync	ruled net ops=dest
fossil status|changes|timeline|diff|info|help|version|branch|tag|annotate|blame|finfo|ls|extras|search|dbstat	ruled reads
fossil ui|server|http	ruled net ops=send -P|--port=dest
fossil clean	ruled ops=delete safe=-n|--dry-run
fossil settings|set|unset|hook	ruled later ops=none
fossil open	ruled op1=read op2=write
fossil init|new	ruled op1=write
fping	reads net -f|--file=read -c|--count|-C|--vcount|-i|--interval|-p|--period|-t|--timeout|-r|--retry|-b|--size|-I|--iface|-S|--src|-g|--generate|-O|--tos|-H|--ttl|-B|--backoff|-Q|--squiet|-x|--reachable=none
fprintd-delete	later ops=none -f|--finger=none
fprintd-enroll	later ops=none -f|--finger=none
fprintd-list	reads
fprintd-verify	reads -f|--finger=none
fpsync	op1=read op2=write -E>op2=delete -n|-f|-s|-m|-r|-a|-D=none -T=sh -o|-O=sh -w|-M=dest -d|-t=write safe=-h|-l|-p
free	reads
freeramdisk	ops=delete
freshclam	net --config-file=read --datadir|-l|--log=write --on-update-execute|--on-error-execute|--on-outdated-execute=sh -u|--user|-c|--checks|-a|--local-address|--update-db=none -p|--pid=write --daemon-notify=read safe=-h|--help|-V|--version|--list-mirrors
fsadm	ops=write safe=-h|--help|-n|--dry-run
fsck	ops=write -t=none safe=-N|-?|--help|--version
fscrypt	ops=none
fscrypt status	reads
fscrypt encrypt	ops=perm --source|--user|--name|--key|--policy|--protector=none
fscrypt setup|metadata	later ops=none
fstopgm	reads
fstrim	ops=none -o|--offset|-l|--length|-m|--minimum|-I|--listed-in=none safe=-h|--help|-V|--version|-n|--dry-run
fswatch	ops=read -e|--exclude|-i|--include|-l|--latency|-m|--monitor|--event|--format|-t|--format-time|--batch-marker=none --filter-from=read safe=-h|--help|--version|-M|--list-monitors
fswebcam	ops=write -c|--config=code --exec=sh -d|--device|--overlay|--underlay=read --save|--pid|--log=write -i|--input|-t|--tuner|-f|--frequency|-D|--delay|-s|--set|--fps|-r|--resolution|-F|--frames|-S|--skip|--title|--subtitle|--info|--timestamp|--font|-p|--palette|--jpeg|--png|-l|--loop|--offset|--flip|--crop|--scale|--rotate|--swapchannels|--banner-colour|--line-colour|--text-colour=none safe=-h|--help|--version|--list-inputs|--list-controls
funzip	reads
fuser	ruled -n|--namespace=none safe=-V|--version|-l|--list-signals
fusermount	ops=write -o=none -u>ops=none safe=-h|-V|--help|--version
fuzzel	-T|--terminal|--launch-prefix=sh --config=code safe=-h|--help|-v|--version|--check-config
fwupdmgr	later net ops=none safe=-h|--help|--version
fwupdmgr get-devices|get-updates|get-upgrades|get-history|get-remotes|get-releases|get-topology|security|get-details|get-results|get-approved-firmware|get-blocked-firmware|get-plugins|get-bios-setting|get-bios-settings|check-reboot-needed|verify-update	reads net
fwupdmgr refresh	net
fwupdtool	later ops=none safe=-h|--help|--version
fwupdtool get-devices|get-details|get-topology|get-plugins|get-updates|get-history|security|get-remotes|hwids|esp-list|get-bios-setting|get-firmware-types	reads
fzf	--preview|--bind|--execute=sh --listen=dest --history=write -q|--query|-f|--filter|-d|--delimiter|-n|--nth|--with-nth|--height|--layout|--prompt|--header|--color|--tiebreak|--expect|--preview-window|--border|--margin|--padding|--info|--pointer|--marker|--tabstop|--history-size|--jump-labels|--scheme|--walker|--walker-root|--walker-skip=none safe=-h|--help|--version|--man
g++	-o=write -MF|-dumpdir|-dumpbase=write -MT|-MQ=none -I|-isystem|-iquote|-idirafter|-L|-include|-imacros|--sysroot=read -D|-U|-l|-x|-Xlinker|-Xassembler|-Xpreprocessor|-std|-march|-mtune=none -B|-fplugin|-specs=code -wrapper=sh safe=-###|--help|--target-help|-dumpspecs|--version|-dumpversion|-dumpmachine|-print-search-dirs|-print-file-name|-print-prog-name|-print-libgcc-file-name|-print-multiarch
gacutil	later ops=read -root|-gacdir=write -package=none safe=-l
gallery-dl	net ops=dest -d|--destination|-D|--directory|--write-log|--write-unsupported|--download-archive=write -f|--filename|-u|--username|-p|--password|--source-address|--user-agent|--clear-cache|-r|--limit-rate|-R|--retries|--http-timeout|--sleep|--sleep-request|--sleep-extractor|--filesize-min|--filesize-max|--chunk-size|-A|--abort|-T|--terminate|--range|--chapter-range|-P|--postprocessor=none -c|--config|--config-yaml|--config-toml|-o|--option|-X|--extractors|--filter|--chapter-filter|-O|--postprocessor-option=code --exec|--exec-after=sh -i|--input-file|--cookies|--cookies-from-browser=read --proxy=dest safe=-h|--help|--version|--list-modules|--list-extractors|-g|--get-urls|-G|--resolve-urls|-j|--dump-json|-s|--simulate|-K|--list-keywords|-E|--extractor-info
gammastep	ops=none -c=read -l|-t|-b|-m|-O|-g=none safe=-h|-V|-p
gawk	ruled op1=code op2+=read -f|--file|-i|--include|-l|--load|-e|--source|-E|--exec=code -v|--assign|-F|--field-separator|-W=none safe=--help|--version|-V
gbp	net ops=none safe=--help|--version
gbp buildpackage	--git-builder|--git-cleaner|--git-postbuild|--git-postexport|--git-prebuild|--git-posttag|--git-postclone|--git-hooks=sh --git-export-dir=write
gbp clone	net op1=dest op2=write --postclone=sh
gbp pull|push	net
gbp config	reads
gc	ruled reads
gcal	-f|--resource-file=code safe=-h|--help|-V|--version
gcalcli	net ops=none --config-folder=read safe=-h|--help|--version
gcalcli remind	net op1=none op2=sh
gcalcli import	net ops=read
gcalcli agenda|calw|calm|list|search|updates|conflicts	reads net
gcc	-o=write -MF|-dumpdir|-dumpbase=write -MT|-MQ=none -I|-isystem|-iquote|-idirafter|-L|-include|-imacros|--sysroot=read -D|-U|-l|-x|-Xlinker|-Xassembler|-Xpreprocessor|-std|-march|-mtune=none -B|-fplugin|-specs=code -wrapper=sh safe=-###|--help|--target-help|-dumpspecs|--version|-dumpversion|-dumpmachine|-print-search-dirs|-print-file-name|-print-prog-name|-print-libgcc-file-name|-print-multiarch
gcov	-o|--object-directory|--object-file=read -s|--source-prefix=none safe=-h|--help|-v|--version
gdal2tiles.py	op1=read op2=write -p|--profile|-r|--resampling|-s|--s_srs|-z|--zoom|-e|--resume|-a|--srcnodata|-w|--webviewer|-t|--title|-c|--copyright|-g|--googlekey|-b|--bingkey|--processes|--xyz|--tilesize=none safe=-h|--help|--version
gdal_contour	last=write safe=--help|--version
gdal_translate	last=write safe=--help|--version|--formats
# --config takes two words, so operand positions cannot be trusted
gdaladdo	ops=write safe=--help|--version
# -te/-tr take several words, so operand positions cannot be trusted
gdalbuildvrt	ops=write -input_file_list=read safe=--help|--version
gdaldem	op1=none op2=read op3+=write -of|-b|-co|-alg|-z|-s|-az|-alt=none safe=--help|--version
gdalinfo	reads
gdalwarp	last=write -cutline=read safe=--help|--version|--formats
gdb	ruled op1=read -x|--command|-ix|--init-command=code -ex|--eval-command|-iex|--init-eval-command=code --args>op1=cmd --write>op1=write -p|--pid|-b|-l|--interpreter=none --tty|--data-directory|-D=read -c|--core|-cd|--cd|-d|--directory|-s|--symbols|-e|--exec|-se=read safe=--help|--version|--configuration
gdbus	ops=none safe=--help
gdbus introspect|monitor|wait|help	reads
gdbus call	later ops=none
gdc	-o=write -MF=write -I|-J|-L|--sysroot=read -D|-l|-x|-Xlinker=none -B|-fplugin|-specs=code -wrapper=sh safe=-###|--help|--target-help|-dumpspecs|--version|-dumpversion
gdebi	later ops=read -o|--option=sh --root=write safe=-h|--help|--version|--apt-line
gdisk	ruled op1=write safe=-h|--help|-l
gdu	-o|--output-file|-l|--log-file=write -m|--max-cores=none -f|--input-file|-X|--ignore-from=read -i|--ignore-dirs|-I|--ignore-dirs-pattern=none safe=-h|--help|-v|--version
gedit	ruled ops=edit safe=-h|--help|-V|--version
gem	ruled net ops=none safe=-h|--help|-v|--version
gem install|update|uninstall	ruled net ops=none -i|--install-dir|-n|--bindir=write -s|--source=dest
gem cleanup|pristine|sources|signin|signout|owner|yank|cert|rdoc	ruled later net ops=none -i|--install-dir|-n|--bindir=write -s|--source=dest
gem push	ruled net ops=send
gem list|search|query|info|specification|contents|dependency|environment|which|help|outdated|stale|check|fetch	ruled reads net
gem build	ruled op1=code
gem unpack	ruled --target=write
gemtopbm	reads
gemtopnm	reads
genfstab	reads -t|-f=none
genisoimage	-o|-jigdo-jigdo|-jigdo-template|-log-file=write -b|-c|-e|-B|-V|-A|-P|-p|-sysid|-volset|-abstract|-biblio|-copyright|-x|-m|-exclude|-G|-input-charset|-output-charset=none -path-list|-exclude-list|-hide-list|-sort=read safe=-help|-version|-print-size
ges-launch-1.0	ops=none -o|--outputuri|-s|--save|--save-only=write -l|--load=read -f|--format|-t|--track-types=none safe=-h|--help|--help-all
get-edid	reads
getcap	reads
getconf	reads
getenforce	reads
getent	reads -s|--service=none
getfacl	ruled reads
getfattr	reads -n|--name|-e|--encoding|-m|--match=none
getopt	reads
getsebool	reads
gettext	reads
gfortran	-o|-J=write -MF=write -I|-L|--sysroot=read -D|-U|-l|-x|-Xlinker|-std|-march|-mtune=none -B|-fplugin|-specs=code -wrapper=sh safe=-###|--help|--target-help|-dumpspecs|--version|-dumpversion|-dumpmachine|-print-search-dirs
gh	ruled net ops=none -R|--repo=dest safe=--help|--version
gh auth	ruled later net ops=none
gh auth status|token	ruled reads net
gh repo clone	ruled net op1=dest op2=write
gh repo delete	ruled net ops=delete
gh repo create	ruled net ops=none --source=send
gh release create|upload	ruled net op1=none op2+=send -F|--notes-file=read
gh release download	ruled net -D|--dir|-O|--output=write
gh gist create	ruled net ops=send
gh api	ruled net op1=dest -f|-F|--field|--raw-field|--input=send -H|--header|-X|--method|-q|--jq|-t|--template|--hostname|-p|--preview|--cache=none
gh extension|alias	ruled later net ops=none
gh secret|variable	ruled later net ops=none -b|--body|-f|--env-file=send
gh ssh-key|gpg-key	ruled later net ops=send
gh config	ruled later ops=none
gh config get|list	ruled reads
ghc	ops=read -o|-outputdir|-odir|-hidir|-stubdir|-dumpdir=write -e=code -i=read -pgmc|-pgma|-pgml|-pgmP|-pgmF|-pgmL|-pgms|-pgmlo|-pgmlc|-pgmi=sh -package|-package-db|-x=none safe=--help|--version|--numeric-version|--info|--supported-extensions|--print-libdir
ghci	ops=code -ghci-script=code -i=read safe=--help|--version
ghdl	ops=read -o|--workdir=write -P=read safe=--help|--version|-h|-v
gif2webp	op1=read -o=write -q|-m|-f|-kmin|-kmax|-metadata=none safe=-h|-help|-version
gifdiff	reads
gifsicle	-o|--output=write -b|--batch>ops=write --transform-colormap=sh --resize|--scale|--colors|--crop|--delay|--rotate|--resize-width|--resize-height|--logical-screen|--resize-fit|--resize-touch|--disposal|--comment|--name|--position|--use-colormap=none safe=-h|--help|--version|-I|--info
giftopnm	--alphaout=write -image=none
gimp	ops=edit -b|--batch=code --batch-interpreter|--session=none -g|--gimprc|--system-gimprc=read safe=-h|--help|-v|--version|--dump-gimprc
gio	ruled ops=none safe=--help|--version
gio cat|info|list|tree|monitor|help|version	ruled reads
gio copy	ruled last=write
gio move	ruled ops=delete last=write
gio remove|trash	ruled ops=delete
gio mkdir	ruled ops=write
gio save	ruled op1=write
gio set	ruled op1=perm
gio rename	ruled op1=delete
gio open	ruled ops=read
gio launch	ruled op1=code
gio mount	ruled ops=none
gist	ruled ops=read -in=read -ps|-cgm=write -display|-geometry=none
git	ruled -C=read -c=sh --git-dir=read --work-tree=read --exec-path=read --namespace=none --config-env=none ops=none safe=--version|--help|-h
git status|blame|branch|remote|tag|describe|shortlog|ls-files|ls-tree|rev-parse|rev-list|cat-file|show-ref|for-each-ref|name-rev|merge-base|cherry|count-objects|fsck|verify-commit|verify-tag|verify-pack|check-ignore|check-attr|check-ref-format|show-branch|annotate|var|version|help|count|root|brv|summary|effort|authors|info|contrib|commits-since|show-tree|show-merged-branches|show-unmerged-branches|locked|local-commits|missing|delta|guilt|standup	ruled reads
git log|diff|show|whatchanged|range-diff|diff-tree|diff-files|diff-index	ruled --output=write -S|-G|--grep|--author|--committer|--since|--until|--after|--before|-n|--max-count|--format|--pretty|--skip=none
git grep	ruled --open-files-in-pager=sh -e=none -f=read
git push	ruled net ops=dest --receive-pack|--exec=sh -o|--push-option=none
git fetch|pull	ruled net ops=dest --upload-pack=sh -o|--server-option|--depth|--shallow-since|--shallow-exclude=none
git ls-remote	ruled net ops=dest --upload-pack=sh
git clone	ruled net op1=dest op2=write --template=code -c|--config=sh -u|--upload-pack=sh --separate-git-dir=write -o|--origin|-b|--branch|--depth|--shallow-since|--shallow-exclude|--filter=none --reference|--reference-if-able=read
git config	ruled -f|--file=write --blob=read safe=-l|--list|--get|--get-all|--get-regexp|--get-urlmatch
git init	ruled op1=write --template=code --separate-git-dir=write -b|--initial-branch|--object-format=none
git clean	ruled ops=delete -e|--exclude=none safe=-n|--dry-run
git rm	ruled ops=delete --pathspec-from-file=read safe=-n|--dry-run
git mv	ruled ops=delete last=write safe=-n|--dry-run
git checkout|restore	ruled ops=write -b|-B|--orphan|-s|--source=none --pathspec-from-file=read
git switch	ruled ops=none -c|-C|--create|--force-create|--orphan=none
git reset|stash|cherry-pick|revert|gc|prune|repack|reflog|notes|replace|update-ref|symbolic-ref|update-index	ruled ops=none
git commit	ruled -F|--file=read --template=read -m|--message|-C|-c|--reuse-message|--reedit-message|--author|--date|--fixup|--squash|--trailer=none --pathspec-from-file=read
git merge	ruled -m=none -F|--file=read -s|--strategy|-X|--strategy-option=none
git rebase	ruled -x|--exec=sh --onto|-s|--strategy|-X|--strategy-option=none
git apply|am	ruled -p|--directory|--exclude|--include|-C=none
git worktree	ruled reads
git worktree add	ruled op1=write -b|-B=none
git worktree remove	ruled ops=delete
git submodule	ruled net ops=none
git submodule foreach	ruled op1=sh
git submodule add	ruled net op1=dest op2=write -b|--branch|--name|--depth=none --reference=read
git submodule deinit	ruled ops=delete
git bisect	ruled ops=none
git bisect run	ruled op1=cmd
git filter-branch	ruled --tree-filter|--index-filter|--msg-filter|--env-filter|--commit-filter|--parent-filter|--tag-name-filter|--setup=sh -d=write --subdirectory-filter=none ops=none
git difftool|mergetool	ruled -x|--extcmd=sh -t|--tool=none
git format-patch	ruled -o|--output-directory=write --output=write
git archive	ruled -o|--output=write --remote=dest --remote>net --exec=sh --prefix|--format=none --add-file=read
git bundle	ruled reads
git bundle create	ruled op1=write
git send-email	ruled net ops=send --to|--cc|--bcc=dest --smtp-server=dest --sendmail-cmd|--to-cmd|--cc-cmd|--header-cmd=sh --from|--in-reply-to|--subject|--smtp-server-port|--smtp-user|--smtp-encryption=none
git daemon	ruled net ops=send --base-path=send --listen|--port=dest --user|--group|--interpolated-path=none --pid-file=write --access-hook=sh
git instaweb	ruled net -d|--httpd=sh -b|--browser=sh -p|--port=dest
git shell	ruled -c=sh
git hook	ruled reads
git hook run	ruled op1=code
git maintenance	ruled ops=none
git maintenance start|register|unregister|stop	ruled later --scheduler=none
git credential	ruled reads
git credential approve|reject	ruled later
git lfs	ruled net ops=none
git lfs install|uninstall	ruled later
git annex	ruled net ops=none
git flow	ruled ops=none
git alias	ruled later op2=sh
git abort|archive-file|coauthor|create-branch|delete-branch|delete-merged-branches|delete-squashed-branches|delete-tag|fresh-branch|graft|merge-into|psykorebase|rename-branch|rename-remote|rename-tag|squash|stamp|undo|clear|clear-soft|sync|reauthor|setup|utimes	ruled ops=none
git changelog	ruled op1=write -t|--tag|-f|--final-tag|-s|--start-tag|--start-commit=none safe=-l|--list|-x|--stdout|-h|--help
git cp	ruled last=write
git delete-submodule	ruled ops=delete
git obliterate	ruled ops=delete
git force-clone	ruled net op1=dest op2=write -b|--branch=none
git fork|pr|mr|pull-request|browse|browse-ci	ruled net ops=none
git feature	ruled ops=none -r|--remote|--from=none
git ignore	ruled ops=none -g|--global>later
git ignore-io	ruled net ops=none -a|--append|-r|--replace=none
git lock|unlock	ruled ops=none
git magic	ruled -m=none -p>net
git merge-repo	ruled op1=dest op3=write
git paste	ruled net ops=none
git rebase-patch	ruled op1=read
git release	ruled net ops=none -r|--remote|-m|--semver|--prefix|-u=none
git repl	ruled ops=none
git reset-file	ruled op1=write
git scp|rscp	ruled net op1=dest op2+=send
git sed	ruled op1=none op2=none -f=none -c>net
git touch	ruled op1=write
git bulk	ruled ops=none -w|--removeworkspace|--addcurrent=none
git secret	ruled ops=none
git filter-repo	ruled ops=none
git cola|imerge|gui	ruled ops=none
git-abort	ops=none
git-alias	later op2=sh
git-annex	net ops=none
git-annex version|info|status|list|whereis|find|log|help	reads
git-annex drop|dropunused|unannex|uninit|forget	ops=delete
git-annex move	net ops=delete
git-annex assistant|webapp	net later
git-annex initremote|enableremote|configremote|config|numcopies|trust|untrust|dead	later
git-archive-file	ops=none
git-authors	ops=none safe=-l|--list
git-browse	net ops=none
git-browse-ci	net ops=none
git-brv	reads
git-bulk	ops=none -w|--removeworkspace|--addcurrent=none safe=--listall
git-changelog	op1=write -t|--tag|-f|--final-tag|-s|--start-tag|--start-commit=none safe=-l|--list|-x|--stdout|-h|--help
# removes untracked files, ignored ones included; there is no operand to name
git-clear	ops=delete
git-clear-soft	ops=delete
git-coauthor	ops=none
git-cola	ops=none
git-commits-since	reads
git-contrib	reads
git-count	reads
git-cp	last=write
git-create-branch	ops=none -r|--remote|--from=none
git-delete-branch	net ops=none
git-delete-merged-branches	ops=none
git-delete-squashed-branches	ops=none
git-delete-submodule	ops=delete
git-delete-tag	net ops=none
git-delta	reads
git-effort	reads --above=none
git-extras	ops=none
git-extras update	net later
git-extras version|help	reads
git-feature	ops=none -r|--remote|--from|-a|--alias=none
git-filter-repo	ops=none --path|--path-glob|--path-regex|--path-rename|--refs|--replace-refs|--subdirectory-filter|--to-subdirectory-filter|--mailmap|--replace-message=none --replace-text=read --paths-from-file=read --filename-callback|--message-callback|--name-callback|--email-callback|--refname-callback|--blob-callback|--commit-callback|--tag-callback|--reset-callback=code --source=read --target=write safe=--analyze|--dry-run|-h|--help|--version
git-flow	ops=none
git-force-clone	net op1=dest op2=write -b|--branch=none
git-fork	net ops=none
git-fresh-branch	ops=none
git-graft	ops=none
git-guilt	reads
git-ignore	ops=none -g|--global>later
git-ignore-io	net ops=none -a|--append|-r|--replace|-s|--search=none
git-imerge	ops=none
git-info	reads
git-lfs	net ops=none safe=-h|--help|--version
git-lfs install|uninstall|update	later
git-lfs ls-files|status|env|locks|logs|version|ext|fsck	reads
git-lfs fetch|pull|push|clone|lock|unlock	net ops=none
git-lfs prune	ops=none safe=-d|--dry-run
git-lfs migrate	ops=none --include|--exclude|--include-ref|--exclude-ref|--above=none
git-local-commits	reads
git-lock	ops=none
git-locked	reads
git-magic	-m=none -p>net
git-merge-into	ops=none
git-merge-repo	op1=dest op3=write
git-missing	reads
git-mr	net ops=none
git-obliterate	ops=delete
git-paste	net ops=none
git-pr	net ops=none
git-psykorebase	ops=none
git-pull-request	net ops=none
git-reauthor	ops=none -e|--correct-email|-n|--correct-name|-o|--old-email|-t|--type=none
git-rebase-patch	op1=read
git-release	net ops=none -r|-m|--semver|--prefix|-u=none
git-rename-branch	net ops=none
git-rename-remote	ops=none
git-rename-tag	net ops=none
# each input line is a git command or, after !, a shell command
git-repl	ops=none
git-reset-file	op1=write
git-root	reads
git-rscp	net op1=dest op2+=write
git-scp	net op1=dest op2+=send
git-secret	ops=none
git-secret init|tell|removeperson|killperson	later
git-secret reveal	ops=write -p=none
git-secret hide	-d>ops=delete
git-secret list|whoknows|cat|changes|usage	reads
git-secret clean	ops=delete
git-sed	op1=none op2=none -f=none
git-setup	op1=write
git-show-merged-branches	reads
git-show-tree	reads
git-show-unmerged-branches	reads
git-squash	ops=none
git-stamp	ops=none
git-standup	reads -a|-w|-d|-m|-D|-n|-F=none
git-summary	reads
git-sync	ops=none
git-touch	op1=write
git-undo	ops=none
git-unlock	ops=none
git-utimes	ops=none
gita	ops=none
gita shell	ops=sh
gita ls|ll|info|context|group|stat|diff|log|st	reads
gita add|rm|clone|freeze	ops=none
gita fetch|pull|push	net ops=none
gitk	--argscmd=sh --select-commit=none
gitlint	-C|--config=read --extra-path=code --target=read --msg-filename=read --commits=none safe=-h|--help|--version
gitlint install-hook|uninstall-hook	later
gitlint generate-config	ops=write
gitsome	net ops=none
gladtex	ops=read -o=write -d=write
glances	-C|--config=read --export-csv-file|--export-json-file|--export-graph-path=write -c|--client=dest -B|--bind=dest -p|--port=dest -w|--webserver>net -s|--server>net --browser>net -t|--time=none safe=-h|--help|-V|--version
glib-compile-resources	ops=read --target=write --dependency-file=write --sourcedir=read --c-name=none safe=-h|--help
glxgears	reads
gml2gv	ops=read -o=write
gnatmake	ops=read -o=write -D=write --GCC|--GNATBIND|--GNATLINK=sh -P=read -X=none
gnatprep	op1=read op2=write op3=read -D=none
gnome-calculator	reads
gnome-extensions	ruled reads
gnome-extensions install	ruled later op1=code
gnome-extensions enable	ruled later ops=none
gnome-extensions disable|uninstall|reset	ruled ops=none
gnome-extensions pack	ruled op1=read -o|--out-dir=write --extra-source=read --schema=read --podir=read --gettext-domain=none
gnome-screenshot	-f|--file=write -d|--delay|-e|--border-effect=none
gnome-software	ops=none --install=none --local-filename=read --install|--local-filename>later --search|--details|--mode=none
gnome-terminal	op1=cmd -e|--command=sh --working-directory|--load-config=read -t|--title|--profile|--geometry|--role|--zoom|--class|--name|--display|--fd=none
gnucash	ops=edit
gnucash-cli	ops=write -Q|--quotes=none -Q|--quotes>net -R|--report|--name|--namespace=none -o|--output-file=write safe=-h|--help|-v|--version
go	ruled ops=none safe=-h|--help
go build	ruled ops=read -o|-pkgdir=write -toolexec=sh -ldflags|-gcflags|-asmflags|-gccgoflags|-tags|-mod|-buildmode|-compiler|-installsuffix|-p=none -modfile|-overlay=read safe=-n
go run	ruled op1=code op2+=none -exec|-toolexec=sh -ldflags|-gcflags|-tags|-mod=none safe=-n
go test	ruled ops=code -exec|-toolexec=sh -o|-coverprofile|-cpuprofile|-memprofile|-blockprofile|-mutexprofile|-trace|-outputdir=write -run|-bench|-count|-timeout|-tags|-ldflags|-gcflags|-p|-parallel=none
go generate	ruled ops=code -run=none safe=-n
go vet	ruled ops=read -vettool=code
go install	ruled net ops=none -ldflags|-gcflags|-tags=none
go get	ruled net later ops=none -ldflags|-gcflags|-tags=none
go mod	ruled net ops=none
go mod init	ruled op1=none
go mod vendor	ruled -o=write
go env	ruled ops=none -w|-u>later
go clean	ruled ops=none
go fmt	ruled ops=write
go version|doc|list|help	ruled reads
go tool	ruled ops=none
go work	ruled ops=none
goaccess	ops=read -f|--log-file=read -o|--output=write -p|--config-file=read --port|--addr|--ws-url=dest --real-time-html>net --db-path=write --pid-file=write --debug-file|--invalid-requests|--unknown-ua=write --fifo-in|--fifo-out=write --log-format|--date-format|--time-format=none safe=-h|--help|-V|--version
gobuster	net ops=none -u|--url|-d|--domain|--proxy=dest -w|--wordlist=read -o|--output=write -c|--cookies|-U|--username|-P|--password|-a|--useragent|-H|--headers|-t|--threads|-x|--extensions|-s|--status-codes|-b|--status-codes-blacklist=none safe=-h|--help
gocr	ops=read -i=read -o|-e=write -p=write -f|-l|-d|-s|-c|-C|-m|-a|-u|-n=none
gocryptfs	op1=read op2=write -init>op1=write -extpass=sh -passfile=read -config=read -ctlsock=write -ko|-o|-scryptn|-masterkey=none safe=-h|--help|-version|-info -cpuprofile|-memprofile|-trace=write
godoc	-http=dest -http>net -goroot=read -index_files=write -url=none
gofmt	ops=read -w>ops=write -r=none -cpuprofile=write
goimports	ops=read -w>ops=write -local|-format-only=none -srcdir=read -cpuprofile|-memprofile|-trace=write
goobook	net ops=none -c|--config=read
googler	net ops=none --url-handler=sh --proxy=dest -w|--site|-n|--count|-s|--start|-c|--tld|-l|--lang|-g|--geoloc|-t|--time|--from|--to|-e|--exclude=none safe=-h|--help|-v|--version
gopass	ruled reads
gopass insert|edit|generate|create|new|cp|copy|mv|move|rm|delete|remove|fsck|unclip|otp	ruled ops=none -e|--editor=sh
gopass sync|git	ruled net ops=none
gopass clone	ruled net op1=dest op2=none
gopass init|setup|recipients|mounts|config|alias|templates	ruled later ops=none
gopass show|ls|list|find|search|grep|audit|version|help	ruled reads
gouldtoppm	reads
gource	ops=read -o|--output-ppm-stream|--output-custom-log|--save-config=write --load-config=read --user-image-dir|--default-user-image|--logo|--background-image=read --log-format|-s|--seconds-per-day|--git-branch|--hide|--title|--date-format=none
gox	ops=none -output=write -osarch|-os|-arch|-ldflags|-gcflags|-tags|-parallel=none
gpasswd	ruled later ops=none -a|--add|-d|--delete|-A|--administrators|-M|--members=none -Q|--root=read safe=-h|--help
gpg	ruled ops=read -o|--output=write --keyserver=dest --photo-viewer=sh --exec-path=read --options=code --homedir=read --passphrase-file=read --keyring|--secret-keyring|--primary-keyring|--status-file|--logger-file|--log-file|--attribute-file=write -r|--recipient|-u|--local-user|--default-key|-R|--hidden-recipient|--trusted-key|--encrypt-to|--default-recipient|--passphrase|--cipher-algo|--digest-algo|--compress-algo|-z|--trust-model|--status-fd|--command-fd|--passphrase-fd|--logger-fd|--list-options|--verify-options|--import-options|--export-options|--keyserver-options|--auto-key-locate|--pinentry-mode|--set-filename|--comment=none --import|--recv-keys|--receive-keys|--fetch-keys|--refresh-keys|--gen-key|--generate-key|--full-gen-key>later --full-generate-key|--quick-gen-key|--quick-generate-key|--edit-key|--sign-key|--lsign-key|--quick-sign-key|--quick-lsign-key>later --delete-keys|--delete-secret-keys|--delete-secret-and-public-key|--import-ownertrust|--update-trustdb|--quick-add-key|--quick-add-uid|--quick-revoke-uid>later --quick-revoke-sig|--quick-set-expire|--quick-set-primary-uid|--change-passphrase|--passwd|--tofu-policy>later --send-keys|--recv-keys|--receive-keys|--refresh-keys|--search-keys|--fetch-keys|--locate-keys|--locate-external-keys>net safe=--list-keys|-k|--list-public-keys|--list-secret-keys|-K|--list-sigs|--check-sigs|--fingerprint|--version|--help|-h|--dump-options|--list-config
gpg-zip	ops=read -o|--output=write --gpg|--tar=sh --gpg-args|--tar-args|-r|--recipient|-u|--local-user=none safe=--list-archive|-h|--help|--version
gpg2	ruled ops=read -o|--output=write --keyserver=dest --photo-viewer=sh --exec-path=read --options=code --homedir=read --passphrase-file=read --keyring|--secret-keyring|--primary-keyring|--status-file|--logger-file|--log-file|--attribute-file=write -r|--recipient|-u|--local-user|--default-key|-R|--hidden-recipient|--trusted-key|--encrypt-to|--default-recipient|--passphrase|--cipher-algo|--digest-algo|--compress-algo|-z|--trust-model|--status-fd|--command-fd|--passphrase-fd|--logger-fd|--list-options|--verify-options|--import-options|--export-options|--keyserver-options|--auto-key-locate|--pinentry-mode|--set-filename|--comment=none --import|--recv-keys|--receive-keys|--fetch-keys|--refresh-keys|--gen-key|--generate-key|--full-gen-key>later --full-generate-key|--quick-gen-key|--quick-generate-key|--edit-key|--sign-key|--lsign-key|--quick-sign-key|--quick-lsign-key>later --delete-keys|--delete-secret-keys|--delete-secret-and-public-key|--import-ownertrust|--update-trustdb|--quick-add-key|--quick-add-uid|--quick-revoke-uid>later --quick-revoke-sig|--quick-set-expire|--quick-set-primary-uid|--change-passphrase|--passwd|--tofu-policy>later --send-keys|--recv-keys|--receive-keys|--refresh-keys|--search-keys|--fetch-keys|--locate-keys|--locate-external-keys>net safe=--list-keys|-k|--list-public-keys|--list-secret-keys|-K|--list-sigs|--check-sigs|--fingerprint|--version|--help|-h|--dump-options|--list-config
gpgconf	ops=none -o|--output=write --change-options|--runtime|--apply-defaults|--apply-profile>later --apply-profile=read --homedir=read safe=--list-components|--list-options|--list-config|--check-programs|--list-dirs|--check-options|--check-config|--version|--help
gpgv	ops=read -o|--output=write --keyring=read --homedir=read --log-file=write --status-fd|--logger-fd|--weak-digest=none
gphoto2	ops=none --filename=write --hook-script=sh --upload-file=read --debug-logfile=write --folder|-f|--set-config|--set-config-index|--set-config-value|--port|--camera|--speed|-p|--get-file|--get-thumbnail|--get-raw-data|-d|--delete-file|-F|--frames|-I|--interval|--get-config|--capture-tethered=none safe=-h|--help|-v|--version|--list-cameras|--auto-detect|--list-ports|--summary|--list-config
gpm	ops=none -m=read -S=sh -t|-i|-l|-o|-p|-r|-V|-M|-a|-B|-d|-g=none
gprbuild	ops=read -P=read -o=write -X|--RTS=none --db=read
gprof	reads
grabc	reads
gradle	ruled ops=code -b|--build-file|-c|--settings-file|-I|--init-script|-p|--project-dir=code -g|--gradle-user-home=read --project-cache-dir=write -D|-P|--system-prop|--project-prop|-x|--exclude-task|--max-workers|--priority|--console=none safe=-h|--help|-v|--version
# grap programs may run shell commands with sh
grap	ops=code
graphml2gv	ops=read -o=write
grep	ruled reads -e|--regexp=none -f|--file=read -m|--max-count|-A|-B|-C|--context|--label|--include|--exclude|--exclude-dir|-d|--directories|-D|--devices|--binary-files=none --exclude-from=read safe=--help|-V|--version
grim	op1=write -o|-g|-t|-q|-l|-s=none
groff	ops=read -U>ops=code -M|-m|-F|-I=read -P|-T|-d|-f|-n|-o|-r|-w|-W|-L|-K|-D=none safe=-h|--help|-v|--version
gron	reads
groupadd	later ops=none -g|--gid|-K|--key|-p|--password=none -R|--root|-P|--prefix=read safe=-h|--help
groupdel	later ops=none -R|--root|-P|--prefix=read safe=-h|--help
groupmod	later ops=none -g|--gid|-n|--new-name|-p|--password=none -R|--root|-P|--prefix=read safe=-h|--help
groups	ruled reads
growpart	op1=write op2=none --fudge=none safe=-N|--dry-run|-h|--help
grub-bios-setup	later op1=write -d|--directory|-b|--boot-image|-c|--core-image|-m|--device-map=read
grub-editenv	later op1=write op2+=none
grub-file	reads
grub-install	later ops=write --boot-directory|--efi-directory|--root-directory=write -d|--directory|--pubkey|--disk-module=read --target|--bootloader-id|--modules|--install-modules|--locales|--fonts|--themes|--compress|--core-compress|--label-font|--label-color|--label-bgcolor|--product-version=none safe=-h|--help|-V|--version
# runs the /etc/grub.d scripts; -o is where the boot menu is written
grub-mkconfig	-o|--output=write -o|--output>later safe=-h|--help|-V|--version
grub-mkrescue	ops=read -o|--output=write --xorriso=sh -d|--directory|--rom-directory=read --modules|--install-modules|--locales|--fonts|--themes|--compress|--product-name|--product-version=none
grub-mount	op1=read op2=write
grub-probe	reads -m|--device-map|-d|--device=read -t|--target=none
grub-reboot	later ops=none --boot-directory=write
grub-script-check	reads
grub-set-default	later ops=none --boot-directory=write
grunt	ops=code --gruntfile=code -b|--base=read safe=-h|--help|-V|--version
# input files are PostScript programs
gs	ops=code -o|-sOutputFile=write -c|-f=code -I=read -sDEVICE|-sPAPERSIZE|-dDEVICEWIDTHPOINTS|-dDEVICEHEIGHTPOINTS=none safe=-h|--help|-v|--version
gsettings	ruled reads --schemadir=read
gsettings set|reset|reset-recursively	ruled later ops=none
gst-device-monitor-1.0	reads
gst-discoverer-1.0	reads
gst-inspect-1.0	reads
# the pipeline can read and write any file and reach any host
gst-launch-1.0	ops=code
gst-play-1.0	reads
gst-transcoder-1.0	op1=read op2=write
gst-typefind-1.0	reads
# the packaged gsutil backs up, restores (-r) and reboots phones at the given addresses; the subcommands are the cloud storage tool of the same name
gsutil	ruled net ops=dest -o|-h|-p=none -r>later
gsutil ls|cat|du|stat|hash|version|help|signurl	ruled net ops=none
gsutil cp	ruled net ops=send last=write
gsutil mv	ruled net ops=delete last=write
gsutil rsync	ruled net op1=send op2=write -x|-j=none
gsutil rm|rb	ruled net ops=delete
gsutil mb	ruled net ops=none
gsutil acl|iam|defacl|hmac|kms|retention|ubla|pap|notification|cors|lifecycle	ruled net later ops=none
gsutil config	ruled later -o=write
gt	ops=read -o=write
gtk-launch	op1=code op2+=read
guake	-e=sh -n=read -r|-m|-t|-l|-S|--select-terminal|--tab-index|--bgcolor|--fgcolor|--bgimg|--type|--dest=none
guetzli	op1=read op2=write --quality|--memlimit=none
gulp	ops=code --gulpfile|--require=code --cwd=read safe=-h|--help|-v|--version|-T|--tasks|--tasks-simple
gunicorn	net op1=code -b|--bind=dest -c|--config=code -p|--pid|--log-file|--access-logfile|--error-logfile=write --chdir=read --pythonpath=code -u|--user|-g|--group|-w|--workers|-k|--worker-class|-t|--timeout|-n|--name|--threads|--log-level|--umask=none --certfile|--keyfile|--ca-certs=read safe=-h|--help|-v|--version
gunzip	ops=delete -c|--stdout|-k|--keep>ops=read -S|--suffix=none safe=-l|--list|-t|--test|-h|--help|-V|--version
gv2gml	ops=read -o=write
gv2gxl	ops=read -o=write
gvcolor	reads
gvgen	-o=write
gvmap	ops=read -o=write
gvpack	ops=read -o=write
gxl2gv	ops=read -o=write
gzexe	ops=write
gzip	ruled ops=delete -c|--stdout|-k|--keep>ops=read -S|--suffix=none safe=-l|--list|-t|--test|-h|--help|-V|--version
hakyll-init	op1=write
halt	ruled later ops=none safe=--help
haproxy	net -f=code -p=write -L|-N|-m|-n|-C=none -sf|-st=none -S=dest safe=-c|-v|-vv|-h
hardinfo	reads -f|--report-format|-l|--load-module=none
hardlink	ops=write -x|--exclude|-i|--include|-s|--minimum-size|-S|--maximum-size|-b|--io-size|-r|--cache-size|-y|--method=none safe=-n|--dry-run|-h|--help|-V|--version
hashcat	op1=read op2+=read -o|--outfile=write --potfile-path|--debug-file|--induction-dir|--outfile-check-dir|--session|--restore-file-path=write -r|--rules-file=read -m|--hash-type|-a|--attack-mode|-w|--workload-profile|-1|-2|-3|-4|--custom-charset1|--custom-charset2|--outfile-format|--status-timer|--runtime=none safe=-h|--help|-V|--version|-I|--backend-info|--benchmark|-b --remove>op1=write
hashid	ops=none -o|--outfile=write
haveged	-w|--write|-b|--buffer|-d|--data|-r|--run|-n|--number=none -f|--file|-p|--pidfile=write safe=-h|--help -c|--command=none
haxelib	net ops=none
haxelib list|search|info|path|config|libpath|version|help	reads
haxelib run	op1=code op2+=none
haxelib install|git|hg|dev|update|upgrade|setup|newrepo	net later ops=none
hcitool	ops=none
hcloud	ruled net ops=none
hcloud server|volume|firewall|network|floating-ip|primary-ip|load-balancer|ssh-key|certificate|image|placement-group|context	ruled net later ops=none
hcloud server ssh	ruled net op1=dest op2+=sh
hd	reads -s|-n|-e=none -f=read
hd-idle	-a|-i=none -l=write
hdparm	ops=read --Iraw=write --security-erase|--security-erase-enhanced|--trim-sector-ranges|--trim-sector-ranges-stdin|--write-sector|--make-bad-sector|--repair-sector|--dco-restore>ops=write --fwdownload|--fwdownload-mode3|--fwdownload-mode7|--set-sector-size|--security-set-pass|--security-disable|--security-unlock|--dco-freeze>ops=write safe=-h|-V
head	ruled reads -n|--lines|-c|--bytes=none safe=--help|--version
hello	reads -g|--greeting=none
help2man	op1=cmd -o|--output=write -i|--include|-I|--opt-include=read -n|--name|-s|--section|-m|--manual|-S|--source|-L|--locale|-h|--help-option|-v|--version-option=none safe=--help|--version
hexdump	ruled reads -s|-n|-e=none -f=read
hexedit	ops=edit
hexyl	reads
hg	ruled ops=none --config=sh --cwd|-R|--repository=read safe=-h|--help|--version
hg status|log|diff|annotate|blame|cat|files|grep|heads|identify|id|paths|summary|tip|version|help|manifest|parents	ruled reads
hg revert|update|up|checkout|co	ruled ops=write
hg push|outgoing	ruled net ops=dest -e|--ssh=sh --remotecmd=sh
hg pull|incoming	ruled net ops=dest -e|--ssh=sh --remotecmd=sh
hg clone	ruled net op1=dest op2=write -e|--ssh=sh --remotecmd=sh
hg remove|rm|forget|purge|strip	ruled ops=delete
hg config	ruled later
hg serve	ruled net -p|--port|-a|--address=dest -A|--accesslog|-E|--errorlog|--pid-file=write
hg init	ruled op1=write
hg archive|bundle	ruled op1=write
highlight	ops=read -o|--output=write -i|--input=read -O|--out-format|-S|--syntax|-s|--style=none -d|--outdir=write -c|--style-outfile=write --plug-in=code --config-file=read
hipstopgm	reads
hledger	ops=none -f|--file=read -o|--output-file=write
hledger add|import	-f|--file=write
hledger-ui	-f|--file=read
hledger-web	net -f|--file=write --host|--port|--socket|--base-url=dest
hlint	ops=read --report=write --refactor>ops=write -h|--hint=read
hollywood	reads
homectl	reads
homectl create|remove|update|passwd|resize|activate|deactivate|lock|unlock|lock-all|deactivate-all|authenticate|firstboot	later ops=none
homectl with	later op1=none op2=cmd
host	ruled reads net
hostapd	net later op1=read -P=write
hostid	reads
hostname	ruled later ops=none -F|--file=read safe=-h|--help|-V|--version|-a|-d|-f|-i|-I|-s|-y|--alias|--domain|--fqdn|--ip-address|--all-ip-addresses|--short|--yp
hostnamectl	ruled reads
hostnamectl set-hostname|hostname|set-icon-name|icon-name|set-chassis|chassis|set-deployment|deployment|set-location|location	ruled later ops=none
hping3	net ops=dest -p|--destport|-s|--baseport|-c|--count|-i|--interval|-a|--spoof|-t|--ttl|-d|--data=none -E|--file=send
htop	ruled -p|--pid|-u|--user|-d|--delay|-s|--sort-key=none
htpasswd	later op1=write op2+=none -n>op1=none safe=-v
htpdate	net later ops=dest safe=-q|-h -i=write -p|-s|-m|-M=none
http	ruled net ops=dest --session=write -o|--output=write -a|--auth=none --verify|--cert|--cert-key=read --proxy=dest safe=-h|--help|--version|--offline
http-server	ruled net ops=send -p|--port|-a|-P|--proxy=dest -S|--ssl|-C|--cert|-K|--key=read -c|--cors|-e|--ext=none safe=-h|--help
httpie	net ops=none
httpie cli	net later ops=none
https	ruled net ops=dest --session=write -o|--output=write -a|--auth=none --verify|--cert|--cert-key=read --proxy=dest safe=-h|--help|--version|--offline
httpx	net op1=dest -o|--download=write -c|--content|-f|--files=send -j|--json|-d|--data=send -h|--headers|--cookies|-a|--auth|-m|--method|--params|--timeout=none --proxies=dest --verify|--cert=read safe=--help
httping	net ops=dest -g|-h|-x|--divert-connect=dest -c|-i|-p|-t|-l|-s|-b|-Y|-I|--proxy-user|--header=none --proxy-password-file=read
httpry	net -r=read -b|-o|-P=write -i|-u|-f|-m|-t|-n=none
httrack	net ops=dest -O|--path=write -V=sh -P|--proxy=dest -%L=read
hub	ruled -C=read -c=sh ops=none
hub clone	ruled net op1=dest op2=write
hub push|fetch|pull-request|create|fork|release|issue|pr|gist|api|sync|delete|ci-status|browse	ruled net ops=none
hub status|log|diff|show|blame|branch|remote|tag	ruled reads
hub clean|rm	ruled ops=delete safe=-n|--dry-run
hub checkout|restore	ruled ops=write
hub config	ruled later safe=-l|--list|--get|--get-all|--get-regexp
hugo	ops=none -s|--source=read -d|--destination=write -c|--contentDir=read --config=read --cacheDir=write --logFile=write --themesDir=read
hugo server	net -p|--port|--bind|--baseURL=dest
hugo new	op1=write
hugo deploy	net
hunspell	ops=read -d=none -p=write -i=none
hw-probe	ops=none -upload>net -save=write -proxy=dest -import|-src|-hwinfo-path=read -id|-i|-email=none
hwclock	ops=none -s|--hctosys|-w|--systohc|--systz|--set|-a|--adjust>later --param-set>later -f|--rtc=read --adjfile=write --date|--epoch|--param-get|--param-set|--delay=none safe=-h|--help|-V|--version
hwinfo	--log=write --save-config=write
hwloc-ls	ops=write --of=none --input|-i=read
hydra	net ops=dest -l|-p=none -L|-P|-C|-M=read -o=write -s|-t|-m=none
hyperfine	ruled ops=sh -p|--prepare|-c|--cleanup|-s|--setup|--conclude=sh --export-csv|--export-json|--export-markdown|--export-asciidoc|--export-orgmode=write -w|--warmup|-r|--runs|-m|--min-runs|-M|--max-runs|-L|--parameter-list|-P|--parameter-scan|-S|--shell=none safe=-h|--help|-V|--version -n|--command-name=none --output=write -u|--time-unit|--style|--sort=none
i2cdetect	reads
i2cdump	reads
i2cget	reads
i2cset	ops=none later
i3	-c|--config=code safe=-C|-v|--version|-h|--help|--moreversion
i3-msg	ops=sh -t|-s|--socket=none
i3-nagbar	-b|-B|--button|--button-no-terminal=sh -m|--message|-t|--type|-f|--font=none
i386	op1=cmd
i3lock	-i|--image=read -c|--color|-p|--pointer=none
i3status	-c=read
i7z	-w=none -l|--logfile=write
ia	net ops=none
ia upload	net op1=none op2+=send
ia download	net op1=none -d|--destdir=write
ia delete	net ops=none
ia configure	later
ia search|metadata|list|tasks	net reads
ical	reads
ico	reads
icontopbm	reads
iconv	ruled ops=read -o|--output=write -f|--from-code|-t|--to-code=none safe=-l|--list|--help|--usage|-V|--version
id	ruled reads
id3tag	ops=write
id3v2	ops=write -a|--artist|-A|--album|-t|--song|-c|--comment|-g|--genre|-y|--year|-T|--track|-r|--remove-frame=none safe=-l|--list|-L|--list-genres|-f|--list-frames|-h|--help|-v|--version
ident	reads
identify	reads
idevice_id	reads
idevicebackup	op2=write
idevicebackup2	op2=write
idevicecrashreport	op1=write
idevicedate	ops=none
idevicediagnostics	ops=none
ideviceimagemounter	op1=read op2=read
ideviceinfo	reads
idevicename	ops=none
idevicepair	later ops=none
idevicescreenshot	op1=write
idevicesetlocation	ops=none
idevicesyslog	reads
iex	ruled ops=code -e|--eval=code -r|-S|--dot-iex=code --sname|--name|--cookie=none --remsh=dest safe=-h|--help|-v|--version
ifconfig	ruled later ops=none safe=-a|-s|--help|-V|--version
ifdata	reads
ifdown	ruled later ops=none -i|--interfaces=read safe=-n|--no-act|-h|--help|-V|--version
ifmetric	later ops=none
ifne	ruled op1=cmd
ifstat	reads -i|-d|-s|-t|-w=none
ifstatus	reads
iftop	-i|-f|-F|-G|-m|-L|-o=none -c=read
ifup	later ops=none -i|--interfaces=read safe=-n|--no-act|-h|--help|-V|--version
ilbmtoppm	reads
img2pdf	ops=read -o|--output=write --title|--author|--pagesize|--imgsize|--layout|--border=none safe=-h|--help|--version --from-file=read
img2sixel	ops=read -o|--outfile=write -m|--mapfile=read
img2txt	reads -W|--width|-H|--height|-f|--format=none
img2webp	ops=read -o=write
imgp	ops=read -x|--res|-o|--optimize=none -w|--overwrite>ops=write
imgtoppm	reads
impacket-rpcdump	net ops=dest -hashes|-port|-target-ip=none
impacket-secretsdump	net ops=dest -system|-sam|-security|-ntds|-bootkey|-keytab=read -outputfile|-resumefile=write -hashes|-aesKey|-target-ip|-dc-ip|-port|-exec-method|-just-dc-user|-rodcNo|-rodcKey=none
import	ruled op1=write -window|-frame|-screen|-crop|-geometry|-resize|-quality|-delay=none
imv	ops=delete --command=sh --arg-options=none
in-toto-record	ops=none -k|--key=read -n|--materials|--products=read --base-path=read -m|--metadata-directory=write safe=-h|--help|--version
in-toto-run	op1=cmd -k|--key|--signing-key=read -n|--step-name|-m|--materials|-p|--products|--base-path=read --metadata-directory=write -t|--key-type=none safe=-h|--help|--version
in-toto-sign	ops=write -k|--key=read -o|--output=write safe=-h|--help|--version
in2csv	ops=read -f|--format|-s|--schema|--sheet|-e|--encoding=none --write-sheets=none --write-sheets>ops=write
indent	ruled ops=write -o|--output-file=write -st|--standard-output>ops=read
influx	ruled net -host=dest -execute=code -path=read -port|-username|-password|-database|-format|-precision|-consistency|-pps=none
info	ruled ops=none -o|--output=write -d|--directory|-f|--file=read
init	ruled later ops=none
inkscape	ops=read -o|--export-filename=write --export-type|--export-dpi|--export-area|--actions|--export-id|--select|--pdf-page|-d|-w|-h|-b|-y=none --export-overwrite>ops=write --shell>ops=code safe=-V|--version|-?|--help|--action-list|-S|--query-all
inkview	reads
inotifywait	ops=read -o|--outfile=write -e|--event|--format|--timefmt|-t|--timeout|--exclude|--include=none --fromfile=read
inputattach	ops=none
insmod	later op1=code op2+=none
install	ruled last=write -t|--target-directory=write -m|--mode|-o|--owner|-g|--group|-S|--suffix=none safe=--help|--version
instaloader	net ops=none --dirname-pattern|--filename-pattern=write --sessionfile=write -l|--login=none
intercept	op1=read -g=none
interdiff	reads
inxi	--output-file|--export-file=write -U|--update>later -v|--verbosity|--output|--tty=none
ionice	ruled op1=cmd -c|--class|-n|--classdata|-p|--pid|-P|--pgid|-u|--uid=none
ioping	ops=read -W>ops=write -c|-i|-s|-S|-w=none
iostat	ruled reads -o|-p|-j|-g=none
ip	ruled ops=none -n|-netns=none -b|-batch=code safe=-V|-Version
ip address add|del|delete|change|replace|flush|save|restore	ruled later ops=none
ip addr add|del|delete|change|replace|flush|save|restore	ruled later ops=none
ip a add|del|delete|change|replace|flush|save|restore	ruled later ops=none
ip link add|del|delete|set|change	ruled later ops=none
ip l add|del|delete|set|change	ruled later ops=none
ip route add|del|delete|change|replace|append|prepend|flush|restore	ruled later ops=none
ip r add|del|delete|change|replace|append|prepend|flush|restore	ruled later ops=none
ip ro add|del|delete|change|replace|append|prepend|flush|restore	ruled later ops=none
ip rule add|del|delete|flush|restore	ruled later ops=none
ip ru add|del|delete|flush|restore	ruled later ops=none
ip neigh add|del|delete|change|replace|flush	ruled later ops=none
ip neighbour add|del|delete|change|replace|flush	ruled later ops=none
ip neighbor add|del|delete|change|replace|flush	ruled later ops=none
ip n add|del|delete|change|replace|flush	ruled later ops=none
ip netns add|del|delete|set|attach	ruled later ops=none
ip netns exec	ruled op1=none op2=cmd
ip tunnel	ruled later ops=none
ip tuntap	ruled later ops=none
ip xfrm	ruled later ops=none
ip vrf	ruled later ops=none
ip macsec	ruled later ops=none
ip mptcp	ruled later ops=none
ip nexthop	ruled later ops=none
ip l2tp	ruled later ops=none
ip fou	ruled later ops=none
ip gue	ruled later ops=none
ip token	ruled later ops=none
ip maddress	ruled later ops=none
ip mroute	ruled later ops=none
ip ntable	ruled later ops=none
ip sr	ruled later ops=none
ip addrlabel	ruled later ops=none
ip ioam	ruled later ops=none
ipcalc	reads
ipcmk	ops=none
ipcrm	ops=none
ipcs	reads
iperf	net -c|--client|-B|--bind=dest -s|--server>net -F|--fileinput=send -o|--output=write -p|--port|-t|--time|-i|--interval|-l|--len|-P|--parallel|-w|--window|-b|--bandwidth=none
iperf3	net -c|--client|-B|--bind=dest -s|--server>net -F|--file=send --logfile|-I|--pidfile=write -p|--port|-t|--time|-i|--interval|-l|--length|-P|--parallel|-w|--window|-b|--bitrate=none
ipmitool	later ops=none -H=dest -U|-P|-I|-L|-p=none -f=read
ipmitool sdr|sensor|fru	reads
ipmitool chassis	later ops=none
ipmitool chassis status	reads
ippeveprinter	net ops=none -c=sh -D=dest -d=write -K|-a|-P|-F=read -M|-m|-n|-r|-s|-l|-k|-i|-p|-A=none
ippfind	net -x|--exec=cmd -T|-V=none
ipptool	net ops=dest -f=read -d|-i|-n|-T=none
iproxy	net ops=dest
ipset	later ops=none -f|-file=read safe=-h|-help|-v|-version
ipset list|save	-f|-file=write
ipset test|help|version	reads
irb	op1=code -r|-I=code safe=-h|--help|-v|--version
irssi	net -c|--connect=dest -p|--port|-n|--nick|-w|--password|-h|--hostname=none --config=code --home=read
iscsiadm	later net ops=none -p|--portal=dest -T|--targetname|-m|--mode|-o|--op|-n|--name|-v|--value|-I|--interface=none
isoinfo	reads -i=read -x=none
isosize	reads
ispell	ops=edit -d=none -p=write
isutf8	reads
iverilog	ops=read -o=write -c|-f=read -s|-D|-I|-M|-N|-g|-W|-y|-Y|-T|-t|-p=none -N=write
iw	ops=none
iw reg	later ops=none
iw reg get	reads
iwconfig	later ops=none
iwctl	later net ops=none
iwlist	reads
jc	reads
jcal	reads
jdupes	ops=read -d|--delete>ops=delete -L|--link-hard|-l|--link-soft|-B|--dedupe>ops=write -X|--ext-filter|-C|--chunk-size|-o|--order|-P|--print=none safe=-h|--help|-v|--version
jekyll	ops=none -s|--source=read -d|--destination=write -p|--plugins=code --config=code
jekyll serve|s	net -H|--host|-P|--port=dest -s|--source=read -d|--destination=write -p|--plugins=code --config=code
jekyll new	op1=write
jello	op1=code -c=none
jest	ops=code -c|--config=code --rootDir=read --outputFile|--coverageDirectory=write --setupFiles=code
jhead	ops=read -te|-ci=read -cs=write -cmd=sh -ta|-da|-ts|-ds|-cl=none -de|-dc|-di|-dx|-du|-purejpg|-autorot|-norot>ops=write -ft|-mkexif|-rgt>ops=write -ta|-da|-ts|-ds|-cl|-ci|-te|-cmd>ops=write safe=-h|-V -st=write
jmeter	ops=none -t|--testfile=code -l|--logfile|-j|--jmeterlogfile|-o|--reportoutputfolder=write -p|--propfile|-q|--addprop=read -H|--proxyHost|-R|--remotestart=dest -P|--proxyPort|-J|-G|-D=none
jmtpfs	op1=write -o=none
jo	reads
joe	ops=edit
john	ops=read --wordlist|--config=read --pot|--session=write --rules|--incremental|--format|--restore=none safe=--show|--list|-h|--help
join	ruled reads -t|-1|-2|-j|-o|-a|-e|-v=none safe=--help|--version
josm	net ops=read
journalctl	ruled ops=none -u|--unit|-p|--priority|-b|--boot|-n|--lines|-S|--since|-U|--until|-o|--output|-t|--identifier|-g|--grep|--user-unit|-M|--machine|-F|--field|--vacuum-size|--vacuum-time|--vacuum-files=none -D|--directory|--file|--root=read --setup-keys>later
jp2a	ops=read --output=write --width|--height|--size|--chars|--background|--fill=none
jpegoptim	ops=write -d|--dest=write -m|--max|-S|--size|-T|--threshold=none safe=-n|--noaction|-h|--help|-V|--version
jpegtopnm	-exif=write
jpegtran	op1=read op2=write -outfile=write -copy|-crop|-rotate|-scale|-restart|-maxmemory=none -scans=read -drop=read safe=-version
jq	ruled reads -f|--from-file|-L|--slurpfile|--rawfile=read --arg|--argjson|--indent=none safe=-h|--help|-V|--version
json5	ops=read -o|--out-file=write -s|--space=none
jupyter	ops=none
jupyter notebook|lab|server|qtconsole|console	net ops=code --ip|--port=dest --notebook-dir|--ServerApp.root_dir=read
jupyter nbconvert	ops=read --output|--output-dir=write --execute>ops=code --to|--template=none
jupyter kernelspec|nbextension|labextension|serverextension|bundlerextension	later ops=none
jupyter kernelspec list|show	reads
jupyter execute|run	ops=code
jwt	reads
jxlinfo	reads
kak	ops=edit -e|-E=code -c|-s|-ui|-d|-n|-p=none -f=code
kate	ruled ops=edit -s|--start|-n|--new|-u|--use|-l|--line|-c|--column|-e|--encoding=none
kcat	net -b|--broker=dest -t|--topic|-p|--partition|-G|-K|-o|-c|-X|-s|-D|-k|-H|-f=none -F=read -P>ops=send
kdig	ruled reads net
kde-inhibit	op1=cmd
kdeconnect-cli	net ops=none --share=send --share-text=send -d|--device|-n|--name|--ping-msg|--destination|--send-sms=none safe=-l|--list-devices|-a|--list-available|-h|--help|-v|--version
kdenlive	ops=edit --mlt-path|--config=read -i=read
kdialog	reads
kdocker	op1=cmd -d|-e|-i|-I|-n|-p|-w|-x=none
keepass2	ops=edit
keepassxc-cli	ops=read -k|--key-file=read
keepassxc-cli add|edit|rm|mkdir|rmdir|merge|import|db-create|move|attachment-import|attachment-rm	ops=write -k|--key-file=read
keepassxc-cli export|attachment-export	op1=read -f|--format=none
keepassxc-cli show|ls|search|clip|diceware|generate|estimate|analyze|db-info|totp	ops=read -k|--key-file=read
kernel-install	later ops=none safe=-h|--help|--version
kernel-install inspect	reads
kexec	ruled later ops=read --initrd|--dtb=read --append|--command-line=none safe=-h|--help|-v|--version
keychain	ruled later ops=read --dir=write --agents|--timeout|--confhost|-H|--host=none safe=-h|--help|-V|--version|-l|--list|-L|--list-fp
keyctl	ruled later ops=none
keyctl show|list|rlist|describe|rdescribe|print|read|pipe|search|request|timeout|supports|watch	ruled reads
# the packaged keyd is a key server daemon; bind and reload belong to the key remapper of the same name, whose bindings may run commands
keyd	net ops=none
keyd bind|reload	later ops=sh
keyd monitor|list-keys|check	reads
khal	ops=none -l|--logfile=write
khal new|edit|interactive|ikhal	ops=write
khal import	op1=read
kill	ruled ops=none -s|--signal|-n|-q|--queue=none safe=-l|--list|-L|--table|-h|--help|-V|--version
killall	ruled ops=none -s|--signal|-u|--user|-o|--older-than|-y|--younger-than|-n|--ns|-Z|--context=none safe=-l|--list|-h|--help|-V|--version
kinfocenter	reads
kinit	net later ops=none -t|--keytab|-T|--armor-cache=read -c|--cache=write -l|-r|-s|-S|-X=none
kioclient	ops=none
kioclient cat|ls|stat|openProperties	reads
kioclient copy|cp	net ops=read last=write
kioclient move|mv	net ops=delete last=write
kioclient remove|rm	net ops=delete
kioclient exec	op1=code
kitty	op1=cmd -c|--config=code -o|--override=code -d|--directory|--working-directory=read --session=code --listen-on=dest -T|--title|--class|--name|--start-as|--instance-group|--os-window-class=none --watcher=code --dump-bytes=write --replay-commands=read safe=-h|--help|-v|--version
kitty @	ops=sh
kitty +kitten	op1=code
kiwi-ng	ops=none --target-dir|--logfile=write --description|--root=read
kmod	ops=none
kmod list|static-nodes	reads
kmscon	-l|--login>op1=cmd --vt|--seat|--font-name=none
knock	net ops=dest -d|--delay=none
knockd	net later -c|--config=code -i|--interface=none
knotc	later ops=none -c|--config=code -C|--confdb=read -s|--socket=write safe=-h|--help|-V|--version
knotc status|conf-read|conf-list|zone-status|zone-read|conf-diff|conf-get|zone-get|zone-check|conf-check|stats	reads
kodi-send	net --host|--port=dest -a|--action=code --button=none
konsole	op1=cmd -e=cmd --workdir=read -p=none --profile|--layout|--tabs-from-file=read safe=-h|--help|-v|--version|--list-profiles|--list-profile-properties
kotlin	op1=code op2+=none -e|-expression=code -cp|-classpath=code safe=-help|-h|-version
kotlinc	ops=read -d=write -script>op1=code -e|-expression=code -cp|-classpath|-Xplugin=code -jvm-target|-language-version|-api-version=none safe=-help|-h|-version
kpackagetool5	ops=none -i|--install|-u|--upgrade=code -i|--install|-u|--upgrade>later -r|--remove=none -t|--type|-p|--packageroot|-g|--global=none safe=-l|--list|-h|--help|-v|--version
kpartx	ops=read -a|-u>ops=write safe=-l|-h
krdc	net ops=dest
kreadconfig5	reads --file|--group|--key|--default|--type=none
krfb-virtualmonitor	net later --name|--resolution|--port|--password=none
krita	ops=edit --export-filename|--export-sequence=write --template=read
kscreen-console	reads
kscreen-doctor	later ops=none safe=-h|--help|-v|--version|-o|--outputs|-j|--json|-i|--info
ksvgtopng5	op1=none op2=none op3=read op4=write
kubectl	ruled net ops=none --kubeconfig=read -s|--server=dest --token|--context|--cluster|--user|-n|--namespace|--as|--as-group=none --client-certificate|--client-key|--certificate-authority=read safe=-h|--help --log-file|--log-dir|--profile-output=write
kubectl get|describe|logs|top|explain|api-resources|api-versions|version|cluster-info|diff|events|auth|wait	ruled net ops=none -n|--namespace|-l|--selector|-o|--output|--context|-c|--container|--since|--tail=none -f|--filename=read
kubectl apply|create|replace|patch|edit|set|scale|autoscale|rollout|label|annotate|expose|run|taint|cordon|uncordon|drain|certificate|config	ruled net later ops=none -f|--filename|-k|--kustomize=read -n|--namespace|-l|--selector|-o|--output|--image|--context|-p|--patch|--type=none
kubectl delete	ruled net later ops=none -f|--filename|-k|--kustomize=read -n|--namespace|-l|--selector=none
kubectl exec	ruled net later op1=none op2+=cmd -c|--container|-n|--namespace|--context=none
kubectl debug|attach	ruled net later ops=none -c|--container|-n|--namespace|--image=none
kubectl cp	ruled net op1=send op2=write -c|--container|-n|--namespace=none
kubectl port-forward|proxy	ruled net ops=dest --address|--port|-p|-n|--namespace=none
kubectl plugin|completion	ruled reads
kubectl config view|current-context|get-contexts|get-clusters|get-users	ruled reads
kubectx	later ops=none safe=-c|--current|-h|--help
kubens	later ops=none safe=-c|--current|-h|--help
kubetail	net ops=none -n|--namespace|-c|--container|-t|--context|-l|--selector|-s|--since=none
kwallet-query	ruled ops=none -w|--write-password>later -r|--read-password|-f|--folder=none safe=-l|--list-entries|-h|--help
kwin_wayland	ops=cmd --exit-with-session=sh --socket|--width|--height|--scale|--output-count|--xwayland-fd|--wayland-fd=none safe=-h|--help|-v|--version
kwrite	ops=edit -l|--line|-c|--column|-e|--encoding=none
kwriteconfig5	later --file=write --group|--key|--type=none
l2ping	net ops=dest -i|-s|-c|-t|-d=none
lame	op1=read op2=write --tt|--ta|--tl|--ty|--tc|--tn|--tg|-b|-B|-V|-q|-s|--resample|--preset|--scale=none --ti=read safe=-h|--help|--version|--longhelp --out-dir=write
laptop-detect	reads
last	reads -f|--file=read -n|--limit|-s|--since|-t|--until|--time-format=none
lastb	reads -f|--file=read -n|--limit|-s|--since|-t|--until|--time-format=none
lastcomm	reads -f|--file=read
lastlog	ops=none -b|--before|-t|--time|-u|--user=none -R|--root=read -C|--clear|-S|--set>later
latex	ops=code -output-directory|-aux-directory=write -jobname|-interaction|-output-format=none -shell-escape>ops=code
latexdiff	op1=read op2=read --preamble|--config|-c=read --filter-script=sh -t|--type|-s|--subtype|-f|--floattype|--encoding|-e=none
latexmk	ops=code -r=code -outdir|-auxdir|-output-directory=write -e=code -pdflatex|-lualatex|-xelatex|-latex|-dvipdf|-pdf-viewer|-print|-pvc-view=sh -c|-C|-CA>ops=none safe=-h|--help|-v|-version -deps-out=write
latexpand	ops=read -o|--output=write --expand-bbl=read
latte-dock	--import-layout|--import-full=code --layout=none
lb	net ops=none
lb clean	ops=none
lchage	later ops=none -m|-M|-W|-I|-E|-d|--mindays|--maxdays|--warndays|--inactive|--expire|--date=none safe=-l|--list
lckdo	ruled op1=write op2=cmd -W=none
ld	ops=read -o|--output|-Map|--dependency-file=write -T|--script|-c|--mri-script|-dT|--default-script|--plugin=code -L|--library-path|-R|--just-symbols=read -e|--entry|-l|--library|-m|-soname|-rpath|-z|-b|--format=none safe=--help|-v|--version
ldapdomaindump	net op1=dest -o|--outdir=write -u|--user|-p|--password|-at|--authtype=none
ldapsearch	net -H|-h=dest -D|-w|-b|-s|-p|-o|-E|-a|-l|-z=none -y|-f=read
ldconfig	later ops=read -f|-r=read -C=write safe=-p|--print-cache|-V|--version|--help
ldd	reads
leaftoppm	reads
leave	ops=none
ledctl	later ops=none -l|--log=write
ledger	ops=none -f|--file=read -o|--output=write --price-db=read --init-file=read --script=code --download>net
legit	ops=none
legit sync|publish|unpublish	net ops=none
lein	ruled ops=code
lein repl	ruled net ops=none
lein new	ruled op1=none op2=write
lein deploy	ruled net ops=none
less	ruled ops=read -o|--log-file|-O|--LOG-FILE=write -k|--lesskey-file=code -p|--pattern|-t|--tag|-x|--tabs|-y|--max-forw-scroll|-b|--buffers|-h|--max-back-scroll|-j|--jump-target|-P|--prompt|-z|--window=none -T|--tag-file=read safe=--help|-V|--version
lesskey	ops=read -o|--output=write
lex	ops=read -o|--outfile=write --header-file|--tables-file=write
lftp	ruled net ops=dest -e|-f|-c=code -u|--user|-p=none safe=-h|--help|-v|--version
libinput	ops=none
libinput list-devices|debug-events|debug-gui|measure|analyze|quirks	reads
libinput record	-o|--output-file=write
libreoffice	ops=edit --convert-to|--infilter=none --outdir=write --cat|--print-to-file>ops=read --accept=dest safe=-h|--help|--version
libtool	op1=cmd --mode|--tag=none safe=--help|--version|--config|--features
libtoolize	ops=none
libuser-lid	reads
lid	reads
light	ops=none -S|-A|-U|-N|-s|-v=none safe=-G|-h|-V|-L
lilypond	ops=code -o|--output=write -I|--include=read -e|--evaluate=code -d|--define-default=none safe=-h|--help|-v|--version
link	ruled op2=write
linkchecker	net ops=dest -o|--output=none -F|--file-output=write -f|--config=read --cookiefile=read
links	net ops=dest
links2	net ops=dest
linux-boot-prober	reads
linux32	op1=cmd
linux64	op1=cmd
liquidctl	ops=none safe=-h|--help|--version
liquidctl list|status	reads
lispmtopgm	reads
llc	ops=read -o=write -march|-mcpu|-mattr|-O|-filetype|-mtriple|-relocation-model=none
lldb	op1=code op2+=none -o|--one-line|-O|--one-line-before-file|-k|--one-line-on-crash|-s|--source|-S|--source-before-file|-K|--source-on-crash=code -p|--attach-pid|-n|--attach-name=none --file=code --core|-c=read safe=-h|--help|-v|--version
lldpctl	reads
lli	op1=code op2+=none
llvm-ar	op1=none op2=write op3+=read safe=--help|--version
llvm-as	ops=read -o=write
llvm-bcanalyzer	reads
llvm-cat	ops=read -o=write
llvm-config	reads
llvm-dis	ops=read -o=write
llvm-mc	ops=read -o=write -arch|-triple|-mcpu|-mattr|-filetype=none
llvm-nm	reads
llvm-objdump	reads
llvm-strings	reads
lmms	ops=edit -o|--output=write -r|--render>ops=read -f|--format|-s|--samplerate|-b|--bitrate=none --import=read -p|--profile=write
ln	ruled last=write -t|--target-directory=write -S|--suffix=none safe=--help|--version
lnav	ops=read -c|-f=code -I=read -d=write
lndir	op1=read op2=write
loadkeys	later ops=read -C|--console=none safe=-h|--help|-V|--version|-m|--mktable|-b|--bkeymap
locale	reads
locale-gen	later ops=none
localectl	ruled reads
localectl set-locale|set-keymap|set-x11-keymap	ruled later ops=none
localedef	later ops=write -f|--charmap|-i|--inputfile|-A|--alias-file=read --prefix=write safe=--help|--usage|-V|--version|--list-archive
locust	net -f|--locustfile|--config=code -H|--host|--web-host|--web-port|--master-host|--master-bind-host|--master-bind-port|--master-port=dest --csv|--html|--logfile=write --tls-cert|--tls-key=read -u|--users|-r|--spawn-rate|-t|--run-time|-s|--stop-timeout|-T|--tags|-E|--exclude-tags|--web-auth|--loglevel|-L|--expect-workers=none safe=-h|--help|-V|--version|-l|--list|--show-task-ratio|--show-task-ratio-json
logger	ruled ops=none -f|--file=read -n|--server=dest -n|--server>net -P|--port|-t|--tag|-p|--priority|-u|--socket|--id|--sd-id|--sd-param|--msgid=none safe=-h|--help|-V|--version
login	ruled later ops=none -h|-f=none
loginctl	ruled reads
loginctl enable-linger|disable-linger|attach|flush-devices	ruled later ops=none
loginctl terminate-session|kill-session|lock-session|unlock-session|activate|terminate-user|kill-user|terminate-seat|lock-sessions|unlock-sessions	ruled ops=none
logname	reads
logread	reads -f|-l|-e=none
logrotate	later -s|--state=write -l|--log=write -m|--mail=sh ops=code safe=-d|--debug|-?|--help|--usage|--version
logsave	op1=write op2=cmd
logwatch	--output|--format|--detail|--service|--range|--hostname=none --mailto=dest --mailto>net --filename=write --logdir=read
look	reads -t|--terminate=none
lookandfeeltool	-a|--apply=none safe=-l|--list|-h|--help|-v|--version
lorem	reads
losetup	ops=read -o|--offset|--sizelimit|-b|--sector-size=none safe=-a|--all|-l|--list|-j|--associated|-h|--help|-V|--version
lp	ops=read -h=dest -d|-P|-n|-o|-t|-H|-q|-U|-i=none
lpadmin	later ops=none -p|-d|-x|-c|-r|-m|-o|-v|-D|-L|-u=none -P=read -i=code
lpass	ruled net ops=none
lpass show|ls|status|export	ruled net reads
lpass add|edit|generate|rm|mv|duplicate|share|import	ruled net later ops=none
lpinfo	reads
lpmove	ops=none
lpoptions	ops=none -d|-p|-o|-r=none -d|-o|-r|-x>later safe=-l
lpq	reads
lpr	ops=read -P|-#|-C|-J|-T|-U|-o=none
lprm	ops=none
lpstat	reads
lrunzip	op1=read -o|-O=write
lrzip	ops=read -o|-O|--outfile|--outdir=write -D|--delete>ops=delete
lrztar	op1=read -o|-O=write
lrzuntar	op1=read -O=write
ls	ruled reads -I|--ignore|-w|--width|-T|--tabsize|--sort|--time|--format|--block-size|--quoting-style|--hide|--indicator-style|--time-style=none safe=--help|--version
lsar	reads
lsattr	ruled reads
lsb_release	ruled reads
lsblk	ruled reads
lscpu	reads
lsd	ruled reads
lsdev	reads
lsfd	reads
lshw	-dump=write -disable|-enable|-class|-C=none
lsinitrd	reads
lsipc	reads
lslocks	reads
lslogins	reads
lsmem	reads
lsmod	reads
lsns	reads
lsof	ruled reads
lspci	reads
lsscsi	reads
lstopo	ops=write -i|--input=read --of|--output-format=none
lstopo-no-graphics	ops=write -i|--input=read --of|--output-format=none
lsusb	reads
lsyncd	net ops=code -rsync|-rsyncssh|-direct>op1=read -log=none -pidfile=write safe=-help|-version -runner=code
ltrace	ruled op1=cmd -o|--output=write -e|-p|-s|-a|-n|-l|--library|-x|-u|-w|-A|-D=none -F|--config=read safe=-h|--help|-V|--version
luajit	ruled op1=code op2+=none -e|-l=code -j=none -b>op2=write safe=-v
lualatex	ops=code -output-directory=write -jobname|-interaction=none -shell-escape>ops=code --lua=code
lvchange	ops=none -a|--activate|-p|--permission|-r|--readahead|--addtag|--deltag|--profile|--metadataprofile|-k|--setactivationskip|--errorwhenfull|--discards|-Z|--zero|--cachemode|--cachepolicy|--minrecoveryrate|--maxrecoveryrate|--syncaction|--writemostly|--writebehind|--config=none safe=-t|--test|-h|--help|--version
lvconvert	ops=write --type|-m|--mirrors|--stripes|-I|--stripesize|-R|--regionsize|-c|--chunksize|-s|--snapshot|--thinpool|--cachepool|--cachevol|--poolmetadata|-n|--name|--config|--splitmirrors=none safe=-t|--test|-h|--help|--version
lvcreate	ops=none -L|--size|-l|--extents|-n|--name|--type|-m|--mirrors|-i|--stripes|-I|--stripesize|-T|--thin|-V|--virtualsize|-s|--snapshot|--thinpool|--cachepool|-c|--chunksize|-p|--permission|-r|--readahead|--addtag|--profile|-Z|--zero|-W|--wipesignatures|--config=none safe=-t|--test|-h|--help|--version
lvdisplay	reads safe=-h|--help|--version
lvextend	ops=write -L|--size|-l|--extents|-i|--stripes|-I|--stripesize|--poolmetadatasize|--type|--config=none safe=-t|--test|-h|--help|--version
lvm	ruled ops=none safe=-h|--help|--version
lvm lvs|pvs|vgs|lvdisplay|pvdisplay|vgdisplay|lvscan|pvscan|vgscan|lvmdiskscan|version|help|formats|segtypes|tags|fullreport|config|dumpconfig|lvmconfig	ruled reads
lvm lvremove|vgremove|pvremove	ruled ops=delete safe=-t|--test
lvm lvreduce|lvresize|lvconvert|lvextend|pvcreate|vgcreate|vgextend|vgreduce|pvmove|pvresize|vgsplit|vgmerge|vgcfgrestore	ruled ops=write safe=-t|--test
lvmconfig	-f|--file=write safe=-h|--help|--version
lvmdiskscan	reads safe=-h|--help|--version
lvmdump	-d=write safe=-h|--help|--version
lvmpolld	-p|--pidfile|-s|--socket=write -l|--log=none safe=-h|--help|--version
lvmsadc	op1=write safe=-h|--help|--version
lvmsar	reads safe=-h|--help|--version
lvreduce	ops=write -L|--size|-l|--extents|--config=none safe=-t|--test|-h|--help|--version
lvremove	ruled ops=delete --select|--config=none safe=-t|--test|-h|--help|--version
lvrename	ops=none safe=-t|--test|-h|--help|--version
lvresize	ops=write -L|--size|-l|--extents|-i|--stripes|-I|--stripesize|--poolmetadatasize|--type|--config=none safe=-t|--test|-h|--help|--version
lvs	reads safe=-h|--help|--version
lvscan	reads safe=-h|--help|--version
lwp-request	net ops=dest -m|-b|-t|-i|-c|-o|-H=none -C=none -p=dest
lxc	ruled net ops=none
lxc list|ls|info|version|help|query	ruled net reads
lxc exec	ruled net op1=none op2=cmd --env|--user|--group|--cwd|--mode=none
lxc shell|console	ruled net ops=none
lxc launch|init|start|stop|restart|pause|copy|cp|move|mv|snapshot|restore|publish|rebuild|rename	ruled net ops=none -c|--config|-p|--profile|-s|--storage|-n|--network|-t|--type|--target=none
lxc delete|rm	ruled net ops=none
lxc config|profile|network|storage|remote|project|cluster|trust|warning|alias|operation	ruled net later ops=none
lxc file	ruled net ops=none
lxc file push	ruled net ops=send last=dest
lxc file pull	ruled net last=write
lxc file delete	ruled net ops=none
lxc file edit	ruled net ops=edit
lxc image	ruled net ops=none
lxc image import	ruled net op1=read
lxc image export	ruled net op2=write
lxc-attach	op1=cmd -n|--name|-s|--namespaces|-a|--arch|-v|--set-var|--keep-var|-u|--uid|-g|--gid|-o|--logfile|-l|--logpriority=none -P|--lxcpath=read -f|--rcfile=code
lxc-checkconfig	reads
lxc-console	ops=none -n|--name|-t|--tty|-e|--escape|-P|--lxcpath=none -o|--logfile=write
lxc-create	ops=none -n|--name|-B|--bdevtype|--fssize|--fstype|--vgname|--lvname|--thinpool|-o|--logfile|-l|--logpriority=none -t|--template=code -f|--config=code -P|--lxcpath|--dir=write
lxc-destroy	-n|--name=delete -P|--lxcpath=read -o|--logfile=write safe=-h|--help|--version
lxc-info	ops=none -n|--name|-P|--lxcpath=none -o|--logfile=write
lxc-ls	ops=none -P|--lxcpath|-g|--groups|-F|--fancy-format=none -o|--logfile=write
lxc-start	op1=cmd -n|--name|-p|--pidfile|-c|--console|-L|--console-log|-s|--define|--share-net|--share-ipc|--share-uts|-o|--logfile|-l|--logpriority=none -f|--rcfile=code -P|--lxcpath=read
lxc-stop	-n|--name|-t|--timeout|-P|--lxcpath=none
lxc-top	reads
lxi	net ops=none -a|--address=dest -p|--port|-t|--timeout=none
lxi run	net op1=code
lxterminal	-e|--command=sh --working-directory=read -t|--title|--tabs|--geometry=none
lynis	ops=none --logfile|--report-file=write --profile=read --plugin-dir=code --rootdir=read --upload>net --auditor|--tests|--tests-from-group|--tests-from-category=none
lynis show|update	reads
lynx	net ops=dest -cmd_script=code -cmd_log|-cookie_save_file|-error_file=write -cfg|-lss|-cookie_file=read -editor=sh -post_data|-get_data>net safe=-help|-version
lz	reads
lz4	ruled op1=read op2=write --rm>ops=delete -m|--multiple|-c|--stdout>op2=read safe=-h|-H|--help|-V|--version|-t|--test|--list
lzop	ops=read -o|--output=write -p|--path=write -U|--unlink|--delete>ops=delete -S|--suffix=none safe=-t|--test|-l|--list|-V|--version|-h|--help|-L|--license
m4	ops=code -o|--error-output|--debugfile|-F|--freeze-state=write -R|--reload-state=code -I|--include=read -D|--define|-U|--undefine|-l|--arglength|-L|--nesting-limit|-t|--trace=none safe=--help|--version
mac2unix	ops=write -n|--newfile>op2=write -c|--convmode=none safe=-h|--help|-V|--version|-i|--info
macchanger	later ops=none -m|--mac=none safe=-s|--show|-l|--list|-h|--help|-V|--version
machinectl	ruled ops=none safe=-h|--help|--version
machinectl list|status|show|list-images|image-status|show-image	ruled reads
machinectl shell|login	ruled op1=none op2=cmd -E|--setenv|--uid=none
machinectl enable|disable|set-limit	ruled later ops=none
machinectl copy-from	ruled op1=none op2=read op3=write
machinectl copy-to	ruled op1=none op2=read op3=none
machinectl pull-tar|pull-raw	ruled net op1=dest op2=none
machinectl export-tar|export-raw	ruled op1=none op2=write
machinectl import-tar|import-raw|import-fs	ruled op1=read op2=none
machinectl remove|clean	ruled ops=none
macptopbm	reads
maim	op1=write -g|--geometry|-i|--window|-d|--delay|-f|--format|-m|--quality|-b|--bordersize|-p|--padding|-c|--color|-r|--shader|-x|--xdisplay=none
make	ruled ops=code -f|--file|--makefile|--eval=code -C|--directory|-I|--include-dir=read -o|--old-file|--assume-old|-W|--what-if|--new-file|--assume-new=none safe=-v|--version|-h|--help
makensis	ops=code -X=code -O=write -D|-V=none
makepasswd	reads
# runs the PKGBUILD in the current folder and fetches its sources
makepkg	net ops=none -p|--config=code -i|--install|-s|--syncdeps|-r|--rmdeps>later safe=-h|--help|-V|--version|--printsrcinfo
mako	-c|--config=code
makoctl	ops=none
makoctl menu	op1=cmd
man	ruled ops=none -P|--pager|--html=sh -C|--config-file|-M|--manpath=read -E|--encoding|-L|--locale|-m|--systems|-S|-s|--sections|-e|--extension|-R|--recode=none safe=-h|--help|-V|--version|-w|--where|--path|-k|--apropos|-f|--whatis
mandb	ops=none -C|--config-file=read
mangohud	op1=cmd
manpath	reads
mariadb	ruled net ops=none -e|--execute|--init-command|--defaults-file|--defaults-extra-file=code -h|--host=dest -P|--port|-u|--user|-p|--password|-D|--database|-S|--socket|--default-character-set=none --tee=write --pager=sh --ssl-key|--ssl-cert|--ssl-ca=read safe=-?|--help|-V|--version
mariadb-binlog	ops=read -r|--result-file=write -h|--host=dest -R|--read-from-remote-server>net -u|--user|-p|--password|-P|--port|-d|--database|--start-datetime|--stop-datetime|--start-position|--stop-position=none
mariadb-install-db	later --datadir=write --basedir=read --defaults-file|--defaults-extra-file=code --user|--auth-root-authentication-method=none
masscan	net ops=dest -p|--ports|--rate|--adapter|--adapter-ip|--adapter-port|--adapter-mac|--router-mac|--exclude|--ttl|--wait|--shard|--seed|--retries|--http-user-agent|--output-format=none -oX|-oG|-oJ|-oL|-oB|--output-filename|--pcap|--rotate-dir=write -c|--conf|--excludefile|--readscan|--resume|--nmap-payloads|--pcap-payloads=read safe=--echo|--iflist|--help|-sL
mat2	ops=read --inplace>ops=write safe=-s|--show|-L|--list|-h|--help|-v|--version|--check-dependencies
matchpathcon	reads
mate-about	reads
mate-calc	reads
mate-calc-cmd	reads
mate-dictionary	net ops=none -s|--source|--database|--strategy|--look-up|--match=none
mate-screenshot	-d|--delay|-e|--border-effect=none
mate-search-tool	reads --path=read --named|--contains|--mtimeless|--mtimemore|--sizeless|--sizemore|--user|--group=none
mbw	reads
mc	ruled ops=read -e|--edit>ops=edit -v|--view>ops=read -P|--printwd|-l|--ftplog=write -C|--colors|-S|--skin|-k|--keymap=none safe=-h|--help|-V|--version
mcat	ops=read -w>ops=write
mcookie	reads -f|--file=read -m|--max-size=none
mcopy	last=write
# compiler options use the -out:FILE form
mcs	ops=read
md5sum	ruled reads safe=--help|--version
mdadm	ruled ops=write -c|--config|--restore=read -l|--level|-n|--raid-devices|-x|--spare-devices|--chunk|-e|--metadata|-N|--name|-z|--size|-p|--layout|--homehost|-u|--uuid=none -b|--bitmap|--backup-file|-i|--pid-file|--dump=write --program|--alert=sh -m|--mail=dest safe=-D|--detail|-E|--examine|-Q|--query|--detail-platform|-h|--help|-V|--version
mdatopbm	reads
mdk4	net ops=none
mdp	reads
mediainfo	ops=read --LogFile=write --Output=none
medusa	net -h=dest -H|-U|-P|-C=read -u|-p|-M|-m|-n|-t|-T=none -O=write
megadl	net ops=dest --path=write -u|--username|-p|--password=none
meld	ops=edit -o|--output=write -L|--label=none
melt	ops=read -consumer=write -profile|-producer|-filter|-transition|-track=none -serialise=write
mesg	ops=none
meshlabserver	-i=read -o|-l=write -s=code -m=none
meson	ruled ops=none -C=read
meson setup|configure	ruled op1=write op2=read --native-file|--cross-file=code --prefix|--libdir|--bindir|--buildtype|-D|--backend=none
meson compile|test|dist|rewrite|introspect	ruled -C=read
meson devenv	ruled op1=cmd -C=read
meson wrap|subprojects	ruled net ops=none
meson install	ruled later -C=read --destdir=write
metaflac	ops=write --import-tags-from|--import-cuesheet-from|--import-picture-from=read --export-tags-to|--export-cuesheet-to|--export-picture-to=write --set-tag|--remove-tag|--show-tag|--set-tag-from-file=none safe=--help|--version
mg	ops=edit -b|-u=code -f=none
mgrtopbm	reads
micro	ruled ops=edit -config-dir=read -plugin|-option=none
microcom	-p|--port|-s|--speed|-c|--can=none -t|--telnet=dest
mid3v2	ops=write -a|--artist|-A|--album|-t|--song|-c|--comment|-g|--genre|-y|--year|--date|-T|--track|--delete-frames=none -p|--picture=read safe=-l|--list|-L|--list-frames|--list-genres|-h|--help|--version
mimetype	reads
mingle	ops=read -o=write
minicom	-C|--capturefile=write -S|--script=code -D|--device|-b|--baudrate|-c|--color|-t|--term|-R|--remotecharset|-p|--ptty|-a|--attrib=none
minisign	-p|-s|-x|-o=write -m=read -P|-t|-c=none
mispipe	op1=sh op2=sh
mitmdump	net ops=none -s|--scripts|--confdir=code -w|--save-stream-file=write -r|--rfile|-C|--client-replay|-S|--server-replay|--certs=read --listen-host|--listen-port|-p|--mode|-m=dest --set|-B|--modify-body|-M|--map-remote|--map-local|-H|--modify-headers|--proxyauth|--upstream-auth|--ignore-hosts|--allow-hosts|--tcp-hosts|--intercept|--view-filter|--cert-passphrase=none safe=-h|--help|--version|--options|--commands
mitmproxy	net ops=none -s|--scripts|--confdir=code -w|--save-stream-file=write -r|--rfile|-C|--client-replay|-S|--server-replay|--certs=read --listen-host|--listen-port|-p|--mode|-m=dest --set|-B|--modify-body|-M|--map-remote|--map-local|-H|--modify-headers|--proxyauth|--upstream-auth|--ignore-hosts|--allow-hosts|--tcp-hosts|--intercept|--view-filter|--cert-passphrase=none safe=-h|--help|--version|--options|--commands
mitmweb	net ops=none -s|--scripts|--confdir=code -w|--save-stream-file=write -r|--rfile|-C|--client-replay|-S|--server-replay|--certs=read --listen-host|--listen-port|-p|--mode|-m|--web-host|--web-port=dest --set|-B|--modify-body|-M|--map-remote|--map-local|-H|--modify-headers|--proxyauth|--upstream-auth|--ignore-hosts|--allow-hosts|--tcp-hosts|--intercept|--view-filter|--cert-passphrase=none safe=-h|--help|--version|--options|--commands
mix	ruled ops=code
mix archive.install|local.hex|local.rebar|escript.install|deps.get|deps.update|hex.publish	ruled net later ops=none
mix help	ruled reads
mixxx	ops=read --settingsPath=write --resourcePath=read --locale=none
mkcert	ops=none -install|-uninstall>later -cert-file|-key-file|-p12-file=write -csr=read safe=-CAROOT|-help|-version
mkdir	ruled ops=none -m|--mode|--context=none safe=--help|--version
mkdocs	ops=none
mkdocs build	-d|--site-dir=write -f|--config-file=code
mkdocs serve	net -a|--dev-addr=dest -f|--config-file=code
mkdocs gh-deploy	net later -f|--config-file=code -r|--remote-name|-b|--remote-branch|-m|--message=none
mkdocs new	op1=write
mke2fs	ruled ops=write -d=read -z=write -l=read -O|-E|-t|-T|-L|-b|-i|-I|-N|-m|-o|-U|-C|-G|-g|-J|-M|-r|-e=none safe=-n|-V
mkfifo	ops=write -m|--mode|--context=none safe=--help|--version
mkfs	ruled ops=write -t|--type=none safe=-h|--help|--version
mkfs.btrfs	ops=write -L|--label|-d|--data|-m|--metadata|-n|--nodesize|-s|--sectorsize|-O|--features|-U|--uuid|-b|--byte-count|-R|--runtime-features|--csum=none -r|--rootdir=read safe=-h|--help|-V|--version
mkfs.cramfs	op1=read op2=write -b|-e|-N|-n=none -i=read
mkfs.erofs	op1=write op2=read -z|-C|-E|-T|-U|-x|-d|--exclude-path|--exclude-regex|--force-uid|--force-gid|--chunksize|--max-extent-bytes=none --file-contexts|--compress-hints=read --blobdev=write safe=--help
mkfs.exfat	ops=write -L|--volume-label|-c|--cluster-size|-b|--boundary-align=none safe=-h|--help|-V|--version
mkfs.ext4	ops=write -d=read -z=write -l=read -O|-E|-t|-T|-L|-b|-i|-I|-N|-m|-o|-U|-C|-G|-g|-J|-M|-r|-e=none safe=-n|-V
mkfs.f2fs	ops=write -c=write -l|-a|-d|-e|-E|-i|-m|-o|-O|-s|-t|-w|-z|-C|-R|-S|-T=none
mkfs.fat	ops=write -n|-F|-s|-S|-R|-f|-r|-i|-h|-M|-D|-b|--offset|--codepage|--mbr|--variant=none -l|-m=read safe=--help
mkfs.minix	ops=write -i|--inodes|-n|--namelength=none -l|--badblocks=read safe=-h|--help|-V|--version
mkfs.ntfs	ops=write -L|--label|-c|--cluster-size|-s|--sector-size|-p|--partition-start|-H|--heads|-S|--sectors-per-track|-z|--mft-zone-multiplier=none safe=-h|--help|-V|--version|-n|--no-action
mkfs.vfat	ops=write -n|-F|-s|-S|-R|-f|-r|-i|-h|-M|-D|-b|--offset|--codepage|--mbr|--variant=none -l|-m=read safe=--help
mkfs.xfs	ops=write -b|-d|-i|-l|-n|-r|-s|-L|-m=none -p=read safe=-N|-V|-h
mkhomedir_helper	later ops=none
mkid	ops=read -o|--output=write -i|--include|-x|--exclude|-l|--lang-option|-m|--lang-map=none
mkisofs	ops=read -o=write -b|-c|-V|-A|-P|-p|-sysid|-volset|-m|-x|-abstract|-biblio|-copyright|-eltorito-alt-boot|-e|-G=none -path-list|-sort|-exclude-list|-hide-list=read
mklost+found	ops=none
mknod	op1=write op2+=none -m|--mode|--context=none safe=--help|--version
mkosi	ops=none -o|--output|-O|--output-dir|--cache-dir|--workspace-dir=write -C|--directory=read --image|-d|--distribution|-r|--release|-t|--format=none --build-script|--prepare-script|--postinst-script|--finalize-script=code
mksquashfs	ops=read last=write -ef|-pf|-sort=read -e|-comp|-b|-processors|-mem=none safe=-help|-version
mkswap	ruled ops=write -L|--label|-U|--uuid|-p|--pagesize=none safe=-h|--help|-V|--version
mktemp	ops=none -p|--tmpdir|--suffix=none safe=-u|--dry-run|--help|--version
mktexfmt	ops=none
mktorrent	op1=read -o|--output=write -a|--announce|-w|--web-seed|-c|--comment|-n|--name|-l|--piece-length|-s|--source|-t|--threads=none
mkvmerge	ops=read -o|--output=write --attach-file|--attach-file-once|--chapters|--global-tags|--tags|--timestamps|--segmentinfo=read safe=-i|--identify|-J|-h|--help|-V|--version
mkvpropedit	ops=write --attachment-name|--attachment-description|--attachment-mime-type|-e|--edit|-s|--set|-d|--delete|-a|--add=none --add-attachment|--replace-attachment|-c|--chapters|-t|--tags=read -r|--redirect-output=write
mlabel	ops=write
# verbs like put/filter run a program that can call system and write files
mlr	ops=code -I>ops=write --from=read --ofmt|--ifs|--ofs|--ips|--ops|--irs|--ors|--fs|--ps|--rs=none --prepipe|--prepipex=sh --load|--mload=code
mm2gv	ops=read -o=write
mmcli	ops=none -m|--modem|-b|--bearer|-s|--sim|--simple-connect|--create-bearer|--messaging-create-sms|--pin|--change-pin|--set-allowed-modes|--3gpp-register-in-operator=none --simple-connect|--simple-disconnect|-e|--enable|-d|--disable|--set-allowed-modes|--change-pin>later --enable-pin|--disable-pin|-r|--reset|--factory-reset>later
mmdblookup	reads -f|--file=read -i|--ip=none
mmdebstrap	net op1=none op2=write op3+=dest --setup-hook|--extract-hook|--essential-hook|--customize-hook=sh --aptopt|--dpkgopt|--include|--components|--variant|--architectures|--mode|--format=none --keyring=read safe=-h|--help|--version --hook-directory=code --logfile=write
mmls	reads
mmv	op1=delete op2=write -c>op1=read safe=-n|-h|--help
mocha	ops=code -r|--require|--config|--file|--package=code -R|--reporter|-O|--reporter-option|-g|--grep|-f|--fgrep|-t|--timeout|-u|--ui|-j|--jobs|--extension|--ignore|--exclude|--slow|--retries=none
mocp	ops=read -O|--set-option|-C|--config=code -M|--moc-dir=write -T|--theme=read -j|--jump|-k|--seek|-v|--volume|-o|--on|-u|--off=none
modetest	ops=none -D|-M|-s|-P|-w=none
modinfo	reads -F|--field|-k|-b|--basedir=none
modprobe	later ops=none -C|--config=code -d|--dirname=read -S|--set-version=none safe=-n|--dry-run|--show|-c|--showconfig|--show-depends|-V|--version
modutil	later ops=none -dbdir=write -libfile=code -jar=read -add|-delete|-enable|-disable|-changepw|-create|-default|-undefault|-mechanisms|-ciphers|-slot=none safe=-list|-rawlist
mogrify	ops=write -path|-write=write -format|-resize|-quality|-geometry|-crop|-rotate|-density|-define|-gravity|-extent=none
mokutil	later ops=none -i|--import|-d|--delete|--hash-file=read safe=-l|--list-enrolled|-N|--list-new|-D|--list-delete|--sb-state|-h|--help|-t|--test-key
mono	op1=code op2+=none --config=read
monodis	ops=read --output=write
monop	reads
montage	ops=read last=write
mopac	ops=read
more	ruled reads
mosh	ruled net op1=dest op2+=cmd --ssh|--server|--client=sh -p|--port|--predict|--family|--bind-server=none
mosquitto	net -c|--config-file=code -p|--port=dest
mosquitto_passwd	later op1=write op2+=none
mosquitto_pub	net -h|--host|-L|--url=dest -m|--message|-f|--file=send -t|--topic|-u|--username|-P|--pw|-i|--id|-q|--qos|-p|--port|-k|--keepalive|--will-topic|--will-payload|-D|--property=none --cafile|--capath|--cert|--key=read --psk|--psk-identity=none
mosquitto_sub	net -h|--host|-L|--url=dest -t|--topic|-T|--filter-out|-u|--username|-P|--pw|-i|--id|-q|--qos|-p|--port|-C|-W|-F|-k|--keepalive=none --cafile|--capath|--cert|--key=read
most	ruled reads
mount	ruled op1=read op2=write -o|--options|-t|--types|-O|--test-opts|-L|--label|-U|--uuid|-N|--namespace=none --target=write --source=read -T|--fstab=read safe=-l|-h|--help|-V|--version|-f|--fake
mount.cifs	net op1=dest op2=write -o=none
mount.smb3	net op1=dest op2=write -o=none
mountpoint	reads
mp3info	ops=read -t|-a|-l|-y|-c|-g|-n|-p=none -t|-a|-l|-y|-c|-g|-n|-d>ops=write
mpc	net ops=none -h|--host=dest -p|--port|-f|--format|--range=none
mpd	net op1=read
mpg321	ops=read -w|--wav|--cdr|--au=write -a|-o|-g|-k|-n|--gain|--skip|--frames=none -@|--list=read
mpijavac	ops=read -d=write -cp|-classpath=read
mplayer	ops=read -dumpfile=write -include|-input=code -sub|-audiofile|-playlist=read -vo|-ao|-vf|-af|-ss|-endpos|-profile=none -edlout|-passlogfile|-saveidx=write -heartbeat-cmd=sh
mpstat	reads
mpv	ops=read --include|--script|--scripts|--input-conf|--config-dir|--ytdl-raw-options=code --stream-dump|--record-file|--log-file|--screenshot-directory|--dump-stats|--input-ipc-server|-o|--o=write --sub-file|--audio-file|--playlist=read safe=-h|--help|--version
mr	ops=none -c|--config=code -d|--directory=read -j|--jobs=none
mr run	ops=cmd
mr update|checkout|co|push|fetch|commit|ci|register	net ops=none
mscore	ops=edit -o|--export-to=write -j|--job|-S|--style=read -p|--plugin=code
msgattrib	ops=read -o|--output-file=write -D|--directory=read
msgcat	ops=read -o|--output-file=write -f|--files-from|-D|--directory=read
msgfmt	ops=read -o|--output-file|-d=write -D|--directory=read -l|--locale|--resource|-r=none
msginit	-i|--input=read -o|--output-file=write -l|--locale=none
msgmerge	op1=read op2=read -o|--output-file=write -U|--update>op1=write -C|--compendium|-D|--directory=read
msgunfmt	ops=read -o|--output-file=write
msmtp	ruled net ops=dest -C|--file=code --passwordeval=sh -a|--account|-f|--from|--port|--user|--auth|--tls|-N|--dsn-notify|-R|--dsn-return|--domain=none --host=dest -X|--logfile=write --tls-trust-file|--tls-cert-file|--tls-key-file=read safe=--help|--version|-P|--pretend|-S|--serverinfo
mssh	net ops=dest -a|--alias=none
mtr	net ops=dest -F|--filename=read -a|--address|-f|--first-ttl|-m|--max-ttl|-c|--report-cycles|-s|--psize|-i|--interval|-P|--port|-L|--localport|-B|--bitpattern|-Q|--tos|-G|--graceperiod|-I|--interface|--displaymode|-o|--order=none
mtvtoppm	reads
mu	ops=none --muhome=write
mu find	--exec=sh -s|--sortfield|-f|--fields|-n|--maxnum=none
mu view|cfind|info|fields|verify|help	reads
mu extract	--target-dir=write
mu mkdir	ops=write
multitail	ops=read -l|-L=sh -ex|-eX>ops=sh -a|-A=write -F|--config=code -i=read -r|-R|-n|-s|-e|-ec|-eC|-E|-ke|-kr|-m|-M=none
mumble	net ops=dest safe=-h|--help
mupdf	reads -p=none -r=none -A=none -C=none -W=none -H=none -S=none -U=read -I
musescore	ops=edit -o|--export-to=write -S|--style=read -j|--job=read -p|--plugin=code -r|--image-resolution=none -T|--trim-image=none -b|--bitrate=none -M|--midi-operations=read -P|--export-score-parts --score-media|--score-meta|--score-parts|--score-parts-pdf|--score-transpose=read -x|--gui-scaling=none -D|--monitor-resolution=none -c|--config-folder=write -E|--install-extension=read -a|--use-audio=none -e|--experimental safe=-h|--help|-v|--version|--long-version
musl-gcc	-o=write -MF=write -MT=none -MQ=none -x=none -I=read -L=read -l=none -D=none -U=none -include=read -imacros=read -isystem=read -specs=code -B=read -fplugin=code -wrapper=sh -Xlinker=none -T=read safe=--help|--version|-dumpversion|-dumpmachine
mutool	reads
mutool draw|convert|create|merge|recolor|trim|bake|audit|sign	-o=write -p=none -F=none -O=none -r=none -w=none -h=none -f=none -B=none -c=none -G=read -I=read -s=none -D
mutool clean|poster	op1=read op2=write -p=none -x=none -y=none
mutool run	op1=code op2+=none
mutool show|info|pages|trace	reads -p=none
mutool extract	ops=read -p=none
mutt	ruled net ops=dest -a=send -i=send -H=send -F=code -e=code -f=read -s=none -c=dest -b=dest -m=none -Q=none -d=none -A=none safe=-h|-v|-D
mux	ops=none -c|--create=none -d|--delete=none -i|--input=none -o|--output=none -s|--size=none safe=-h|--help
mv	ruled ops=delete last=write -t|--target-directory=write -S|--suffix=none safe=--help|--version
mycli	net ops=none -h|--host=dest -P|--port=none -u|--user=none -p|--password|--pass=none -D|--database=none -S|--socket=dest -e|--execute=code --init-command=code --myclirc=code --defaults-file=read --defaults-group-suffix=none -l|--logfile=write --login-path=none -R|--prompt=none --ssl-ca|--ssl-capath|--ssl-cert|--ssl-key=read --ssh-host=dest --ssh-user=none --ssh-port=none --ssh-password=none --ssh-key-filename=read --ssh-config-path=read --ssh-config-host=none --local-infile=none --charset=none safe=--help|-v|--version
mypy	--cache-dir=write --config-file=code --python-executable=sh --html-report|--linecount-report|--linecoverage-report|--memory-xml-report|--cobertura-xml-report|--xml-report|--xslt-html-report|--xslt-txt-report|--lineprecision-report|--any-exprs-report|--txt-report|--junit-xml=write -c|--command=none -m|--module=none -p|--package=none --python-version=none --platform=none --always-true|--always-false=none --exclude=none --shadow-file=read --custom-typeshed-dir=read --custom-typing-module=none --enable-error-code|--disable-error-code=none safe=-h|--help|-V|--version
mysql	ruled net ops=none -e|--execute=code -h|--host=dest -u|--user=none -P|--port=none -D|--database=none -S|--socket=dest --tee=write --pager=sh --init-command=code --defaults-file|--defaults-extra-file=code --defaults-group-suffix=none --ssl-ca|--ssl-capath|--ssl-cert|--ssl-key|--ssl-crl|--ssl-crlpath=read --protocol=none --default-character-set=none --character-sets-dir=read --plugin-dir=code --default-auth=none --connect-timeout=none --max-allowed-packet=none --net-buffer-length=none --prompt=none --delimiter=none safe=-?|--help|-V|--version
mysql_secure_installation	later net ops=none --basedir=read -h|--host=dest -u|--user=none -P|--port=none -S|--socket=dest --defaults-file|--defaults-extra-file=code --protocol=none safe=-?|--help
mysqlbinlog	ops=read -r|--result-file=write -R|--read-from-remote-server>net --read-from-remote-master=none -h|--host=dest -u|--user=none -P|--port=none -S|--socket=dest -d|--database=none -D|--disable-log-bin -o|--offset=none -j|--start-position=none --stop-position=none --start-datetime=none --stop-datetime=none --server-id=none --defaults-file|--defaults-extra-file=read --rewrite-db=none --table|-T=none --flashback safe=-?|--help|-V|--version
mysqlcheck	net ops=none -h|--host=dest -u|--user=none -P|--port=none -S|--socket=dest --defaults-file|--defaults-extra-file=read --default-character-set=none --character-sets-dir=read --plugin-dir=code --default-auth=none --skip-database=none safe=-?|--help|-V|--version
mysqld	net later --datadir=write --init-file=code --log-error=write --general-log-file|--general_log_file=write --slow-query-log-file|--slow_query_log_file=write --log-bin=write --pid-file=write --socket=write --port=dest --bind-address=dest --defaults-file|--defaults-extra-file=code --user|-u=none --plugin-dir=code --plugin-load|--plugin-load-add=code --basedir=read --tmpdir=write --secure-file-priv=write --init-connect=code --chroot|-r=read -h=write safe=-?|--help|-V|--version
mysqldump	net ops=none -r|--result-file=write -T|--tab=write -h|--host=dest -u|--user=none -P|--port=none -S|--socket=dest -w|--where=none --ignore-table=none --log-error=write --defaults-file|--defaults-extra-file=read --default-character-set=none --character-sets-dir=read --plugin-dir=code --fields-terminated-by|--fields-enclosed-by|--fields-optionally-enclosed-by|--fields-escaped-by|--lines-terminated-by=none safe=-?|--help|-V|--version
mytop	net ops=none -h|--host=dest -S|--socket=dest -u|--user=none -p|--pass|--password=none -d|--db|--database=none -P|--port=none -s|--delay=none
nagios4	net later op1=code safe=-v|--verify-config|-s|--test-scheduling|-h|--help|-V|--version
nala	reads safe=-h|--help|--version
nala install|remove|purge|upgrade|autoremove|autopurge|reinstall|full-upgrade	later net ops=none
nala update	net
nala fetch	later net ops=none
nala history	later ops=none
nala clean	ops=none
named	net later -c=read -d=none -n=none -p=dest -t=read -u=none -L=write -S=none -U=none -E=code -M=none -m=none -X=write -D=none safe=-V|-v|-C
namei	ruled reads
nano	ruled ops=edit -C|--backupdir=write -o|--operatingdir=read -Y|--syntax=none -T|--tabsize=none -r|--fill=none -Q|--quotestr=none -X|--wordchars=none -s|--speller=sh -f|--rcfile=code -J|--guidestripe=none safe=-h|--help|-V|--version
nasm	-o=write -l=write -M=none -MF=write -MT=none -MQ=none -I|-i|-@=read -P|-p=read -D|-d=none -U|-u=none -f|-F|-X=none -Z|-MD|-MG=write -w=none -W=none -O=none --prefix|--postfix|--gprefix|--gpostfix|--lprefix|--lpostfix=none --pragma=none --before=none --limit-*=none safe=-h|-v|--help|--version|-hf|-y
nautilus	reads
nbtscan	reads net -f=read -t=none -m=none -s=none -b=none -n
ncal	reads
ncat	ruled net ops=dest -e|--exec=sh -c|--sh-exec=sh --lua-exec=code -o|--output=write -x|--hex-dump=write -p|--source-port=none -s|--source=none -i|--idle-timeout=none -w|--wait=none -d|--delay=none -m|--max-conns=none --allow|--deny=none --allowfile|--denyfile=read --proxy=dest --proxy-type=none --proxy-auth=none --proxy-dns=none --ssl-cert|--ssl-key|--ssl-trustfile=read --ssl-ciphers|--ssl-servername|--ssl-alpn=none -g=dest -G=none -q=none safe=-h|--help|--version
ncdu	-o=write -f=read -X|--exclude-from=read --exclude=none --color=none -e --exclude-kernfs safe=-h|--help|-v|-V|--version
ncmpcpp	net -h|--host=dest -p|--port=none -c|--config=code -b|--bindings=code -s|--screen=none -S|--slave-screen=none safe=-?|--help|-v|--version
ndctl	ops=none
ndctl list|help|monitor	reads -o|--output=none -r|--region=none -b|--bus=none -d|--dimm=none -n|--namespace=none
ndctl read-labels|read-infoblock	-o|--output=write -r|--region=none -b|--bus=none
ndctl destroy-namespace|disable-namespace|sanitize-dimm|zero-labels|disable-region|disable-dimm	ops=delete -r|--region=none -b|--bus=none
ndctl write-labels|write-infoblock	ops=write -i|--input=read
ndctl update-firmware	later ops=none -f|--firmware=read
ndctl create-namespace	ops=none -r|--region=none -m|--mode=none -s|--size=none -e|--reconfig=delete -n|--name=none -t|--type=none -M|--map=none -a|--align=none -u|--uuid=none
neato	-o=write -T=none -K=none -l=read -G=none -N=none -E=none safe=-V|-?
needrestart	later -r|-f|-t|-u|-m=none -c=code safe=-h|--help
nemo	reads
neo	reads
neofetch	--config=code --ascii=read --source=read --image=read --ascii_distro=none --disable=none safe=-h|--help|-v|--version
neomutt	ruled net ops=dest -a=send -i=send -H=send -F=code -e=code -f=read -s=none -c=dest -b=dest -m=none -Q=none -d=write -l=write -A=none safe=-h|--help|-v|--version
neotoppm	reads
netdiscover	net -i=none -r=dest -l|-m=read -s=none -c=none -n=none -F=none -P -N -p -f
nethogs	reads -d|-v|-c|-g|-P|-f=none
netperf	net ops=none -H=dest -L=dest -p=none -l=none -t=none -F=read -i=none -I=none -o=none -O=none -k=none
netplan	reads
netplan apply|generate|try|set|rebind	later ops=none --root-dir=write --mapping=none --timeout=none --state=read --config-file=read
netplan get|info|status|ip	reads --root-dir=read
netselect	reads net -s=none -t=none -m=none -I
netselect-apt	net ops=none -o|--outfile=write -a|--arch=none -t|--tests=none -c|--country=none -s|--sources -n|--nonfree -f|--ftp -i|--infile=read -O=none
netserver	net -p=dest -L=dest -d -D -f -Z=none -4 -6 -v=none
netstat	reads
networkctl	reads safe=-h|--help|--version
networkctl up|down|renew|forcerenew|reconfigure|reload|delete|edit	later ops=none
newgrp	reads
# what follows the options is handed to the new shell
newrole	ops=sh -r|--role=none -t|--type=none -l|--level=none safe=-V|--version|-h|--help
newsboat	net -u|--url-file=read -c|--cache-file=write -C|--config-file=code -x|--execute=none -l|--log-level=none -d|--log-file=write -i|--import-from-opml=read -e|--export-to-opml -E|--export-to-file=write -I|--import-from-file=read -q|--quiet --queue-file=write --search-history-file|--cmdline-history-file=write safe=-h|--help|-v|-V|--version
nft	ruled later -f|--file=read -I|--includepath=read -D|--define|-d|--debug=none -o|--optimize safe=-c|--check|-h|--help|-v|--version|-V
nft list|describe|monitor	ruled reads -I|--includepath=read
# Debian's ng is the small Emacs-like editor; its operands are files to edit
ng	ops=edit -f=code -I=read safe=-v|-c
nginx	net later -c=code -g=code -p=read -e=write -s=none safe=-t|-T|-v|-V|-h|-?
ngrep	net ops=none -O=write -I=read -F=read -d=none -A=none -n=none -s=none -S=none -W=none -c=none -P=none -N
nice	ruled op1=cmd -n|--adjustment=none safe=--help|--version
nim	op1=none op2=code op3+=none -o|--out=write --outdir=write --nimcache=write --eval=code --path|-p=read --import=code --include=code --define|-d=none --undef|-u=none --lib=read --hint=none --warning=none --app=none --os=none --cpu=none --backend|-b=none --passC|--passL=none --cc=none --verbosity=none safe=-h|--help|-v|--version|--fullhelp
nimble	net later ops=none safe=-h|--help|-v|--version
nimble search|list|path|check|refresh	reads net
nimble uninstall|remove	ops=none
nimble publish	net ops=send
# recipes in build.ninja are shell commands the build runs
ninja	ruled ops=code -f=code -C=read -j=none -k=none -l=none -d=none -t=none -w=none safe=-n|-h|--help|--version
nitrogen	reads
nix	ruled ops=none --option=none --extra-experimental-features|--experimental-features=none --store=write safe=--help|--version
nix run	ruled net op1=code op2+=none --expr=code -f|--file=code --override-input=none --option=none --arg=code --argstr=none -I|--include=code
nix shell|develop	ruled net ops=code -c|--command=cmd --expr=code -f|--file=code --option=none --arg=code --argstr=none -I|--include=code --profile=write -k|--keep=none -u|--unset=none
nix build	ruled net ops=code -o|--out-link=write --expr=code -f|--file=code --option=none --arg=code --argstr=none -I|--include=code --profile=write safe=--dry-run
nix eval|repl	ruled net ops=code --expr=code -f|--file=code --apply=code --arg=code --argstr=none -I|--include=code --write-to=write
nix search|log|path-info|why-depends|show-derivation|hash|nar|key	ruled reads net
nix profile	ruled later net ops=code --profile=write -f|--file=code --expr=code
nix profile list|diff-closures|history	ruled reads
nix flake	ruled net ops=code --output-lock-file=write --reference-lock-file=read -t|--template=code
nix flake show|metadata|info|archive|prefetch	ruled reads net
nix registry	ruled later ops=none --registry=write
nix registry list	ruled reads
nix store	ruled ops=none --store=write
nix store ls|cat|dump-path|verify|ping|diff-closures|path-from-hash-part	ruled reads net
nix copy	ruled net ops=send --to=dest --from=dest
nix upgrade-nix|daemon	ruled later net
nix edit	ruled ops=none
nix fmt	ruled ops=write
nix print-dev-env	ruled net ops=code --expr=code -f|--file=code
nix show-config|doctor|help|realisation|exists	ruled reads
nix-build	net ops=code -o|--out-link=write -E|--expr=code -A|--attr=none --arg=code --argstr=none -I=code --option=none --store=write safe=--dry-run|--help|--version
nix-channel	later net ops=none safe=--list|--help|--version
nix-collect-garbage	ruled ops=none --delete-older-than=none --max-freed=none safe=--dry-run|--help|--version
nix-env	ruled later net ops=none -f|--file=code -p|--profile=write -E=code --arg=code --argstr=none -I=code --option=none --from-profile=read safe=-q|--query|--dry-run|--help|--version
nix-instantiate	ops=code -E|--expr=code -A|--attr=none --arg=code --argstr=none --add-root=write -I=code --option=none --find-file=none safe=--help|--version
nix-shell	ruled net op1=code op2+=none --run=sh --command=sh -p|--packages>ops=none -E|--expr=code -A|--attr=none -I=code --arg=code --argstr=none --option=none -i=none --keep=none safe=--help|--version
nix-store	ruled ops=read --add-root=write --delete>ops=delete --restore>ops=write --import --export --gc -r|--realise>net --option=none --store=write safe=-q|--query|--verify|--help|--version
nkf	ops=read --overwrite|--in-place>ops=write safe=--help|-v|--version
nl	ruled reads
nload	reads
nm	--plugin=code -t|--radix=none -f|--format=none --target=none -X=none safe=--help|-V|--version
nm-online	reads
nmap	ruled net ops=dest -oN|-oX|-oS|-oG|-oA|-oM|-oH=write -iL=read --excludefile=read --script=code --script-args=none --script-args-file=read --resume=read --datadir=code --servicedb|--versiondb=read --stylesheet=read -p=none -e=none -S=dest -D=dest --exclude=none -iR=none --dns-servers=dest --proxies=dest --data=none --data-string=none --data-length=none -g|--source-port=none --spoof-mac=none --ttl=none --max-retries=none --host-timeout=none --scan-delay|--max-scan-delay=none --min-rate|--max-rate=none --min-parallelism|--max-parallelism=none --min-hostgroup|--max-hostgroup=none --top-ports=none --port-ratio=none --version-intensity=none --script-timeout=none -T=none -PS|-PA|-PU|-PY|-PO=none -b=dest --mtu=none safe=-h|--help|-V|--version
nmblookup	reads net -B|--broadcast=none -U|--unicast=none -s|--configfile=read -R|--name-resolve|-m|--max-protocol|-r|--realm|--option=none -d|--debuglevel=none -l|--log-basename=none -O|--socket-options=none -i|--netbios-scope=none -W|--workgroup=none -n|--netbiosname=none
nmcli	ruled reads -f|--fields=none -g|--get-values=none -m|--mode=none -t|--terse -e|--escape=none -w|--wait=none -c|--colors=none safe=-h|--help|-v|--version
nmcli connection|con|c	ruled later ops=none
nmcli connection show|s|monitor	ruled reads
nmcli con show|s|monitor	ruled reads
nmcli c show|s|monitor	ruled reads
nmcli connection export	ruled op1=none op2=write
nmcli device|dev|d	ruled later ops=none
nmcli device status|show|s|monitor|lldp	ruled reads
nmcli dev status|show|s|monitor|lldp	ruled reads
nmcli d status|show|s|monitor|lldp	ruled reads
nmcli general|g	ruled reads
nmcli general hostname|logging	ruled later ops=none
nmcli g hostname|logging	ruled later ops=none
nmcli networking|n|radio|r	ruled later ops=none
nmcli monitor|m|agent|a	ruled reads
nmon	-F=write -m=read -s=none -c=none -x -f -t -T -r=none -l=none -d=none -g=read -D -E -J -V -h safe=-h
nmtui	later
nmtui-connect	later
nmtui-edit	later
nmtui-hostname	later
nnn	ruled -p=write -P=code -e -s=none -S -t=none -T=none -b=none -c -d -E -H -l=none -x -R -U -V -g -r -a -A -f -F=none safe=-h|-V
node	ruled op1=code op2+=none -e|--eval=code -p|--print=code -r|--require=code --import=code --loader|--experimental-loader=code --inspect|--inspect-brk|--inspect-port=dest --env-file=read --cpu-prof-dir|--heap-prof-dir|--diagnostic-dir|--report-directory=write --redirect-warnings=write --title=none --input-type=none --conditions|-C=none --max-http-header-size=none --stack-size=none --openssl-config=code --icu-data-dir=read --experimental-policy=read --test-reporter=code --test-reporter-destination=write safe=-h|--help|-v|--version|-c|--check
nohup	ruled op1=cmd safe=--help|--version
nokogiri	net ops=read -e=code --rng=read --type=none -E|--encoding=none safe=-?|--help|-v|--version
nologin	ruled reads
nop	reads
notify-send	ruled reads -i|--icon=read -a|--app-name=none -u|--urgency=none -t|--expire-time=none -c|--category=none -h|--hint=none -A|--action|-r|--replace-id=none -p
notmuch	ops=none --config=read
notmuch search|show|count|reply|address|help	reads --config=read --output=none --format=none --sort=none --exclude=none --limit=none --offset=none --include-html
notmuch dump	--output=write --config=read --format=none --include=none
notmuch restore	--input=read --config=read --format=none --accumulate
notmuch config	later ops=none --config=read
notmuch config get|list	reads
nova	ruled net ops=none --user-data=send --file=send --os-cacert|--os-cert|--os-key=read --os-auth-url=dest --os-password=none
nova list|show|flavor-list|image-list|keypair-list|usage|usage-list|hypervisor-list|limits|version-list	ruled reads net
nping	reads net -c|--count=none --data-string=none --data=none --data-length=none -p|--dest-port=none -g|--source-port=none --tcp|--udp|--icmp --ec=none --echo-client=none --echo-port=none --delay=none -e|--interface=none -S|--source-ip=none
npm	ruled ops=none -C|--prefix=read --userconfig|--globalconfig=read --cache=write --registry=dest safe=-h|--help|-v|--version
npm install|i|add|update|up|upgrade|link	ruled net ops=none --registry=dest -C|--prefix=read --cache=write safe=--dry-run|-h|--help
npm in|ins|inst|insta|instal|isnt|isntal|isntall|ci|clean-install|install-clean|ic|udpate|ln|rebuild|rb|dedupe|ddp|prune|install-test|it|install-ci-test|cit	ruled later net ops=none --registry=dest -C|--prefix=read --cache=write safe=--dry-run|-h|--help
npm uninstall|remove|rm|r|un|unlink	ruled ops=none --dry-run
npm run|run-script|rum|urn|test|t|tst|start|stop|restart	ruled op1=code op2+=none -w|--workspace=read --if-present
npm exec|x	ruled net op1=cmd -c|--call=sh --package|-p=none -w|--workspace=read
npm init|create|innit	ruled net op1=code op2+=none -w|--workspace=read
npm publish	ruled net ops=send --registry=dest --otp=none --tag=none --access=none safe=--dry-run
npm unpublish|deprecate|owner|author|access|team|dist-tag|dist-tags|star|unstar|org|hook|token|profile	ruled net ops=none --registry=dest --otp=none
npm login|adduser|add-user|logout	ruled net later --registry=dest --scope=none
npm config|c|set	ruled later ops=none --userconfig|--globalconfig=read
npm config get|list|ls	ruled reads
npm get	ruled reads
npm ls|list|ll|la|view|v|info|show|search|s|se|find|outdated|explain|why|doctor|help|root|prefix|bin|fund|query|sbom|completion|help-search	ruled reads net
npm audit	ruled net --audit-level=none
npm audit fix	ruled later net safe=--dry-run
npm cache	ruled ops=none --cache=write
npm pack	ruled net ops=read --pack-destination=write safe=--dry-run
npm edit	ruled ops=none --editor=sh
npm explore	ruled op1=none op2+=sh --shell=sh
npm version	ruled ops=none --preid=none -m|--message=none
nproc	reads
npx	ruled net op1=cmd -c|--call=sh -p|--package=none -w|--workspace=read safe=-h|--help|-v|--version
nsenter	ruled op1=cmd -t|--target=none -S|--setuid=none -G|--setgid=none safe=-h|--help|-V|--version
nslookup	ruled reads net
nstat	reads
nsxiv	reads -e=none -N=none -n=none -g=none -z=none -G=none -S=none -s=none -T=none -A=none -o
ntfsfix	ops=write safe=-n|--no-action|-h|--help|-V|--version
ntpctl	reads -s=none
ntpd	later net -c|--configfile=read -f|--driftfile=write -l|--logfile=write -p|--pidfile=write -k|--keyfile=read -s|--statsdir=write -u|--user=none -i|--jaildir=read -I|--interface=none -N|--priority=none -L|--novirtualips -d=none -D|--set-debug-level=none safe=-?|--help|--version
ntpdate	later net ops=dest -k=read -o=none -p=none -t=none -e=none -a=none safe=-q|-d
ntpq	net ops=dest -c|--command|-a|--authentication|-D|--set-debug-level|-W|--width=none -l|--logfile=write -k|--keyfile=read safe=-h|--help|-V|--version
numactl	ruled op1=cmd -i|--interleave=none -m|--membind=none -N|--cpunodebind=none -C|--physcpubind=none -p|--preferred=none -P|--preferred-many=none -w|--weighted-interleave|--length|--offset|--shmmode|--shmid=none --file|--shm=write safe=-s|--show|-H|--hardware|-h|--help|-V|--version
numfmt	reads
numlockx	reads
nvim	ruled ops=edit -c=code --cmd=code -S=code -u=code -s=code -w|-W|-i|--startuptime=write -t=none --listen=dest -es>ops=write -Es>ops=write -e>ops=write safe=-h|--help|-v|--version|--api-info
nvme	ops=write safe=-h|--help|--version
nvme list|list-subsys|list-ns|list-ctrl|list-secondary|id-ctrl|id-ns|id-ns-granularity|id-nvmset|id-uuid|id-iocs|id-domain|id-ns-lba-format|nvm-id-ctrl|nvm-id-ns|primary-ctrl-caps|show-regs|show-topology|smart-log|ana-log|error-log|effects-log|endurance-log|predictable-lat-log|pred-lat-event-agg-log|persistent-event-log|endurance-event-agg-log|lba-status-log|resv-notif-log|boot-part-log|supported-log-pages|fid-support-effects-log|mi-cmd-support-effects-log|fw-log|changed-ns-list-log|self-test-log|get-feature|get-property|get-log|telemetry-log|version|help|gen-hostnqn|show-hostnqn|get-ns-id|resv-report|sanitize-log	reads
nvme format|sanitize|delete-ns|detach-ns|write-zeroes|write-uncor|dsm|verify|ns-rescan|reset|subsystem-reset|set-feature|set-property|virt-mgmt|lockdown|capacity-mgmt|admin-passthru|io-passthru|create-ns|attach-ns|security-send|flush|copy|zns	ops=delete
nvme read|compare|security-recv|dir-receive	ops=read -d|--data=write -M|--metadata=write
nvme write	ops=write -d|--data=read -M|--metadata=read
nvme fw-download|fw-commit|fw-activate	later ops=write -f|--fw=read
nwipe	ops=delete -l|--logfile=write -m|--method=none -r|--rounds=none -p|--prng=none -e|--exclude=none --verify=none safe=-h|--help|-V|--version
oathtool	reads -d|--digits=none -w|--window=none -s|--time-step-size=none -S|--start-time=none -N|--now=none -c|--counter=none
obabel	-O=write -o=none -i=none -L=none -f=none -l=none -s=none -d -h -m -x=none -a=none
objcopy	ops=write --add-section|--update-section|--add-gnu-debuglink|--redefine-syms|--keep-symbols|--strip-symbols|--keep-global-symbols|--localize-symbols|--globalize-symbols|--weaken-symbols|--strip-unneeded-symbols|--keep-section-symbols=read --dump-section=write -I|--input-target|-O|--output-target|-F|--target|-B|--binary-architecture=none -j|--only-section|-R|--remove-section|-K|--keep-symbol|-N|--strip-symbol|-L|--localize-symbol|-G|--keep-global-symbol|-W|--weaken-symbol|--rename-section|--set-section-flags|--add-symbol|--redefine-sym|--change-section-address|--set-start|--pad-to|--gap-fill|-b|--byte|-i|--interleave=none safe=-h|--help|-V|--version
objdump	reads
obs	ops=none --startstreaming>net --profile=none --collection=none --scene=none --studio-mode --startrecording --startreplaybuffer --startvirtualcam safe=-h|--help|-V|--version
ocaml	op1=code op2+=none -init=code -I=read -open=none -ppx=sh -w=none -warn-error=none safe=-version|-vnum|-help|--help
ocamlc	-o=write -pp=sh -ppx=sh -I=read -open=none -cclib=none -ccopt=none -cc=sh -dllpath=read -dllib=none -intf=read -impl=read -w=none -warn-error=none -for-pack=none -runtime-variant=none -set-runtime-default=none -color=none -error-style=none -plugin=code -cmi-file=read safe=-version|-vnum|-help|--help|-where|-config
ocamlfind	ops=none -toolchain=none
ocamlfind ocamlc|ocamlopt|ocamlcp|ocamloptp|ocamlmktop|ocamldep|ocamldoc|ocamlmklib|ocamlbrowser|c|opt|dep|doc|mktop|mklib|camlp4	-o=write -pp=sh -ppx=sh -package=none -predicates=none -I=read -cclib=none -ccopt=none -cc=sh -open=none -w=none -toolchain=none
ocamlfind query|list|printconf|printppx|lint|browser	reads -format=none -predicates=none -separator=none -prefix=none -suffix=none
ocamlfind install	later ops=read -destdir=write -ldconf=write -metadir=write -patch-version=none -patch-rmpkg=none
ocamlfind remove	ops=none -destdir=read -ldconf=write -metadir=read
ocamlopt	-o=write -pp=sh -ppx=sh -I=read -open=none -cclib=none -ccopt=none -cc=sh -intf=read -impl=read -w=none -warn-error=none -for-pack=none -runtime-variant=none -inline=none -color=none -error-style=none -plugin=code -cmi-file=read safe=-version|-vnum|-help|--help|-where|-config
ocrmypdf	op1=read op2=write --sidecar=write -l|--language=none -j|--jobs=none --user-words|--user-patterns=read --plugin=code --output-type=none --tesseract-config=read --unpaper-args=none --pdfa-image-compression=none -O|--optimize=none --title|--author|--subject|--keywords=none --pages=none --tesseract-timeout|--rotate-pages-threshold|--skip-big|--jpeg-quality|--png-quality|--jbig2-threshold=none --tesseract-oem|--tesseract-pagesegmode|--tesseract-thresholding=none --pdf-renderer=none --fast-web-view=none safe=-h|--help|--version
octave	op1=code op2+=none --eval=code -p|--path=read --exec-path=read --info-program=sh --info-file=read --doc-cache-file=read --texi-macros-file=read --image-path=read --gui --persist safe=-h|--help|-v|--version
od	ruled reads
offlineimap	net -c=code -a=none -f=none -k=none -l=write -d=none -P=write -u=none -m=none safe=-h|--help|--version|--dry-run|--info
ogr2ogr	op1=write op2+=read -f|-of=none -sql=read -where=read -dialect=none -t_srs|-s_srs|-a_srs=none -nln|-nlt|-lco|-dsco|-oo|-doo|-co|-select|-spat|-spat_srs|-geomfield|-gt|-fieldmap|-mapFieldType|-fieldTypeToString|-dim|-simplify|-segmentize|-explodecollections|-zfield|-gcp|-order|-fid|-limit|-mo|-a_coord_epoch|-s_coord_epoch|-t_coord_epoch|-ct|-ct_opt|-xyRes|-zRes|-mRes|-nomd|-datelineoffset|-clipsrcsql|-clipsrclayer|-clipsrcwhere|-clipdstsql|-clipdstlayer|-clipdstwhere|-unsetFieldWidth|-resolveDomains|-emptyStrAsNull|-splitlistfields|-maxsubfields|-wrapdateline=none -clipsrc|-clipdst=read --config=none --optfile=read safe=--help|--help-general|--version|--formats|--long-usage
ogrinfo	ops=read -sql=code -dialect=none -where=read -oo=none -spat=none -geomfield=none -fid=none -fields=none -geom=none -limit=none -nomd -mdd=none -if=none --config=none --optfile=read safe=--help|--help-general|--version|--formats
ogrmerge.py	ops=read -o=write -f=none -nln=none -lco|-dsco=none -a_srs|-s_srs|-t_srs=none -src_layer_field_name|-src_layer_field_content|-src_geom_type|-field_strategy=none -overwrite_ds -overwrite_layer -update -append safe=--help|--help-general
okular	ops=read -p|--page|--find=none --editor-cmd=sh
on_ac_power	reads
oomctl	reads
opam	ruled ops=none --root=write --switch=none --cli=none safe=-h|--help|--version
opam install|reinstall|upgrade|update	ruled net ops=none --root=write --switch=none --repos=dest --destdir=write safe=--dry-run|--show-actions|-h|--help
opam pin|init|switch|repository|repo|option|var|config|admin	ruled later net ops=none --root=write --switch=none --repos=dest --destdir=write safe=--dry-run|--show-actions|-h|--help
opam remove|uninstall|unpin|clean	ruled ops=none --root=write safe=--dry-run|--show-actions|-h|--help
opam exec	ruled ops=cmd --switch=none --root=read --set-switch
opam list|show|info|search|env|lint|tree|why|help	ruled reads --switch=none --root=read
opam source	ruled net ops=none --dir=write
openconnect	later net ops=dest -u|--user=none -c|--certificate=read -k|--sslkey=read -s|--script=sh -S|--script-tun --csd-wrapper=sh --pid-file=write -C|--cookie=none --servercert=none --protocol=none --authgroup=none -i|--interface=none --useragent=none -g|--usergroup=none --cafile=read --config=read -U|--setuid=none --os=none --cookie-on-stdin --passwd-on-stdin --token-mode=none --token-secret=read --local-hostname=none --resolve=none -P|--proxy=dest --proxy-auth=none -F|--form-entry=none --dtls-ciphers=none --base-mtu|-m|--mtu=none --reconnect-timeout=none --force-dpd=none --timestamp safe=-h|--help|-V|--version
openfortivpn	later net op1=dest -c|--config=read -u|--username=none -p|--password=none --otp=none --realm=none --ca-file|--user-cert|--user-key=read --trusted-cert=none --pppd-plugin=code --pinentry=sh --cookie|--otp-prompt|--otp-delay|--use-resolvconf=none --pppd-log=write --pppd-ifname|--pppd-ipparam|--pppd-call=none --pppd-accept-remote=none --ifname=none --set-routes=none --set-dns=none --half-internet-routes=none --persistent=none --use-syslog safe=-h|--help|--version
openocd	net ops=none -f|--file=code -c|--command=code -s|--search=read -d|--debug=none -l|--log_output=write safe=-h|--help|-v|--version
openrc	later ops=none -s|--service|-o|--override=none safe=-h|--help|-V|--version
openscad	ops=edit -o=write -D=code -d=write -m=sh -p=read -P=none --export-format=none --camera=none --imgsize=none --colorscheme=none --projection=none --csglimit=none --summary=none --summary-file=write --view=none --render=none --backend=none safe=-h|--help|-v|--version|--info
openssl	ruled -out|-keyout|-certout|-reqout|-outdir|-writerand|-sess_out|-msgfile|-keylogfile|-CAserial|-respout|-outpubkey=write -in|-inkey|-key|-cert|-certfile|-CAfile|-CApath|-CAkey|-CA|-rand|-signkey|-sign|-verify|-prverify|-signature|-sigfile|-keyfile|-peerkey|-paramfile|-dhparam|-chainCAfile|-verifyCAfile|-untrusted|-trusted|-crl|-CRL|-issuer|-respin|-reqin|-recip|-signer|-content|-data|-digest|-kdfopt|-pkeyopt|-sigopt|-macopt|-vfyopt|-passin|-passout|-pass|-subj|-name|-days|-set_serial|-extensions|-reqexts|-extfile|-section|-policy|-startdate|-enddate|-newkey|-md|-cipher|-inform|-outform|-keyform|-certform|-CAform|-CAkeyform|-nameopt|-certopt|-addext|-copy_extensions|-ext|-alias|-caname|-purpose|-verify_hostname|-verify_email|-verify_ip|-attime|-auth_level|-verify_depth|-partial_chain|-propquery|-provparam|-iter|-iv|-K|-S|-bufsize|-saltlen|-algorithm|-primes|-index|-rsigner=read -engine|-keygen_engine|-provider|-provider-path|-config=code -connect|-proxy|-host|-url|-accept|-port|-servername|-starttls=dest safe=-help|--help
openssl version|list|help|ciphers|errstr|speed|info	ruled reads
openssl s_client|s_time	ruled net -connect|-proxy|-host|-servername|-bind=dest -msgfile|-sess_out|-keylogfile=write -cert|-key|-CAfile|-CApath|-sess_in|-CRL|-chainCAfile|-verifyCAfile|-pass|-psk|-psk_identity|-starttls|-xmpphost|-name|-alpn|-nextprotoneg|-cipher|-ciphersuites|-curves|-groups|-sigalgs|-verify|-verify_hostname|-certform|-keyform|-dane_tlsa_domain|-dane_tlsa_rrdata|-cert_chain|-requestCAfile|-early_data=read -engine|-provider|-provider-path|-ssl_config=code
openssl s_server	ruled net -accept|-port|-naccept=dest -msgfile|-keylogfile=write -cert|-key|-dcert|-dkey|-CAfile|-CApath|-CRL|-cert_chain|-chainCAfile|-verifyCAfile|-dhparam|-pass|-dpass|-psk|-psk_identity|-cipher|-ciphersuites|-context|-alpn|-servername|-verify|-Verify=read -engine|-provider|-provider-path=code -WWW|-HTTP|-www
openssl ocsp	ruled net -url|-host|-path=dest -out|-respout|-reqout|-index=write -in|-issuer|-cert|-signer|-signkey|-CAfile|-CApath|-VAfile|-verify_other|-respin|-reqin|-rsigner|-rkey|-rother|-CA=read
openvpn	later net ops=code --config=code --up|--down|--route-up|--route-pre-down|--ipchange|--client-connect|--client-disconnect|--learn-address|--auth-user-pass-verify|--tls-verify|--client-crresponse|--tls-export-cert=sh --remote=dest --local=dest --http-proxy|--socks-proxy=dest --management=dest --log|--log-append=write --writepid=write --status=write --cd=read --ca|--cert|--key|--dh|--tls-auth|--tls-crypt|--tls-crypt-v2|--pkcs12|--secret|--auth-user-pass|--askpass|--extra-certs|--crl-verify|--http-proxy-user-pass=read --plugin|--engine|--providers=code --iproute=sh --script-security=none --dev|--dev-type|--proto|--port|--lport|--rport|--user|--group|--verb|--mute|--cipher|--data-ciphers|--auth|--ifconfig|--route|--redirect-gateway|--dhcp-option|--push|--server|--keepalive|--ping|--ping-restart|--comp-lzo|--compress|--topology|--mode|--remote-cert-tls|--tls-version-min|--tls-cipher|--verify-x509-name|--pull-filter|--setenv|--max-clients|--reneg-sec|--mssfix|--tun-mtu|--fragment|--sndbuf|--rcvbuf|--txqueuelen|--nice|--route-metric|--route-delay|--connect-retry|--connect-timeout|--resolv-retry|--explicit-exit-notify|--auth-nocache=none --chroot=read --genkey>ops=write safe=--help|--version|--show-ciphers|--show-digests|--show-tls|--show-engines|--show-groups|--show-curves
opt	-o=write -load|-load-pass-plugin|-pass-plugin=code -passes=none -mtriple|-march|-mcpu|-mattr=none -S -f safe=--help|--version|-help|-version
optipng	ops=write -out=write -dir=write -log=write -o=none -i=none -f=none -zc|-zm|-zs|-zw=none -strip=none -backup|-keep -clobber -fix -force -preserve -quiet safe=-simulate|-h|-help|-?
opusenc	op1=read op2=write --comment|--artist|--title|--album|--genre|--date|--tracknumber=none --picture=read --bitrate=none --padding=none --save-range=write --serial=none --raw-bits|--raw-rate|--raw-chan|--raw-endianness=none --framesize|--expect-loss|--max-delay|--comp|--set-ctl-int=none --discard-comments --downmix-mono --downmix-stereo --no-phase-inv --vbr|--cvbr|--hard-cbr safe=-h|--help|-V|--version
osage	-o=write -T=none -K=none -l=read -G=none -N=none -E=none safe=-V|-?
osmium	ops=read -o|--output=write -F|--input-format=none -f|--output-format=none -O|--overwrite safe=-h|--help|--version
osmium extract	ops=read -o|--output=write -c|--config=read -p|--polygon=read -b|--bbox=none -s|--strategy=none -d|--directory=write -S|--option=none -F|--input-format=none -f|--output-format=none
osmium fileinfo|show|check-refs|check-ids|help	reads -F|--input-format=none -e|--extended -g|--get=none
ostree	ops=none --repo=write safe=--help|--version
ostree admin	later net ops=none --sysroot=write --os=none
ostree admin status	reads --sysroot=read
ostree remote	later net ops=none --repo=write
ostree remote list|show-url|summary|list-gpg-keys|refs	reads net --repo=read
ostree pull|pull-local	net ops=none --repo=write
ostree checkout	op1=none op2=write --repo=read --subpath=none
ostree commit	ops=read --repo=write -b|--branch=none -s|--subject=none -m|--body=none --tree=read --add-metadata-string=none --parent=none --owner-uid|--owner-gid=none --statoverride|--skip-list=read --gpg-sign=none --gpg-homedir=read
ostree log|ls|show|cat|diff|rev-parse|fsck|summary|refs|gpg-sign	ops=none --repo=read
ots	-r|--ratio=none -d|--dic=read -o|--out=write
# replaces each FILE with FILE.7z, or the archive with its contents
p7zip	ops=delete safe=-c|--stdout|-h|--help
packer	ops=none safe=-h|--help|-v|--version
packer build	net ops=code -var=none -var-file=code -only|-except=none -parallel-builds=none -on-error=none -timestamp-ui -force -color=none
packer validate|inspect|version|hcl2_upgrade	ops=read -var=none -var-file=read
packer fmt	ops=write safe=-check
packer init|plugins	later net ops=read
packer console	ops=code -var=none -var-file=code
pacman	ruled later net ops=read -r|--root=write -b|--dbpath=write --cachedir=write --hookdir=code --gpgdir=write --logfile=write --sysroot=write --config=code --arch=none --assume-installed=none --ignore|--ignoregroup=none --overwrite=none --print-format=none --dbonly safe=-Q|--query|-T|--deptest|-h|--help|-V|--version|-p|--print
pacman-key	later ops=read --gpgdir=write --config=read --keyserver=dest -r|--recv-keys>net --refresh-keys>net --populate --init -a|--add -d|--delete -u|--updatedb --lsign-key --edit-key safe=-l|--list-keys|-L|--list-sigs|-f|--finger|-v|--verify|-h|--help|-V|--version
pacstrap	net op1=write op2+=none -C=code -c -G -M -K -i -N -P -U
pactl	ops=none -s|--server=dest -n|--client-name=none -f|--format=none safe=-h|--help|--version
pactl list|info|stat|get-default-sink|get-default-source|get-sink-volume|get-source-volume|get-sink-mute|get-source-mute|subscribe	reads
pactl load-module	later ops=none
pactl upload-sample	op1=read op2=none
pactl exit	ops=none
palmtopnm	reads
pamarith	reads
pambackground	reads
pambrighten	reads
pamcomp	op3=write -align|--align|-valign|--valign|-xoff|--xoff|-yoff|--yoff|-opacity|--opacity=none -alpha|--alpha=read
pamcrater	reads
pamcut	reads
pamdeinterlace	reads
pamdepth	reads
pamdice	-outstem|--outstem=write -width|--width|-height|--height|-hoverlap|--hoverlap|-voverlap|--voverlap=none
pamditherbw	reads
pamedge	reads
pamenlarge	reads
# the first operand is a shell command run once per image
pamexec	op1=sh op2=read
pamfile	reads
pamfix	reads
pamfixtrunc	reads
pamflip	reads
pamfunc	reads
pamixer	reads --sink=none --source=none --set-volume|-i|--increase|-d|--decrease=none --gamma=none --set-limit=none
pammixinterlace	reads
pamoil	reads
pampick	reads
pampop9	reads
pamrgbatopng	reads
pamscale	reads
pamshadedrelief	reads
pamslice	reads
pamsplit	op2=write -padname|--padname=none
pamstack	reads
pamstretch	reads
pamstretch-gen	reads
pamtofits	reads
pamtogif	reads
pamtopam	reads
pamtopng	reads
pamtopnm	reads
pamtoqoi	reads
pamtosrf	reads
pamtotga	reads
pamtotiff	-output|--output=write -predictor|--predictor|-rowsperstrip|--rowsperstrip|-indexbits|--indexbits|-xresolution|--xresolution|-yresolution|--yresolution|-resolutionunit|--resolutionunit|-tag|--tag=none
pamtouil	reads
pamtowinicon	reads
pamtoxvmini	reads
pamundice	reads
pamvalidate	reads
pandoc	ops=read -o|--output=write -L|--lua-filter=code -F|--filter=sh -d|--defaults=code --data-dir=code --template=read --extract-media=write --log=write --resource-path=read -H|--include-in-header|-B|--include-before-body|-A|--include-after-body=read --bibliography|--csl|--citation-abbreviations|--reference-doc|--metadata-file|--syntax-definition|--epub-cover-image|--epub-metadata|--epub-embed-font|--abbreviations|--highlight-style=read --pdf-engine=sh --pdf-engine-opt=none -c|--css=none -M|--metadata=none -V|--variable=none -f|-r|--from|--read|-t|-w|--to|--write=none --request-header=none --columns|--dpi|--tab-stop|--shift-heading-level-by|--base-header-level|--toc-depth|--number-offset|--top-level-division|--email-obfuscation|--id-prefix|--title-prefix|-T|--eol|--wrap|--markdown-headings|--track-changes|--reference-location|--html-q-tags|--slide-level|--ipynb-output|--default-image-extension|--indented-code-classes|--split-level|--chunk-template|--epub-subdirectory|--cite-method|--mathml|--webtex|--mathjax|--katex|--gladtex=none safe=-h|--help|-v|--version|--list-input-formats|--list-output-formats|--list-extensions|--list-highlight-languages|--list-highlight-styles|--print-default-template|-D|--print-default-data-file|--print-highlight-style|--bash-completion
paperkey	-o|--output=write --secret-key|--secrets|--pubring=read --comment=none --output-type=none --input-type=none --output-width=none safe=-h|--help|-V|--version
par2	ops=none safe=-h|--help|-V|--version|-VV
par2 create|c	op1=write op2+=read -a=write -b|-s|-r|-n|-u|-l|-m|-t|-T|-c|-R|-f=none -B=read
par2 verify|v	reads -B=read -m=none -t=none -T=none -N -S=none
par2 repair|r	ops=write -B=read -m=none -t=none -T=none -p
# the command line follows the options; it is given shell text and ::: arguments
parallel	ruled op1=cmd -j|-P|--jobs|--max-procs=none -S|--sshlogin=dest --sshloginfile|--slf=read -a|--arg-file=read --colsep|-C=none -d|--delimiter=none -I|--replace=none -E|--eof=none --joblog=write --results|--res=write --tmpdir|--tempdir=write --basefile|--bf|--transferfile|--tf=send --return=none --workdir|--wd=none --ssh=sh --env=none -N|-n|--max-args|-L|--max-lines|-l|-s|--max-chars=none --timeout=none --delay=none --retries=none --halt|--halt-on-error=none --tagstring=none --memfree=none --load=none --nice=none --block|--blocksize=none --sqlmaster|--sqlandworker|--sqlworker=write --shebang-wrap=code --rpl=code --parens=none --plus --profile|-J=code --sshdelay=none --termseq=none --limit=sh --csv safe=--dry-run|--version|--help|-h|--citation|--number-of-cpus|--number-of-cores|--number-of-threads|--number-of-sockets
parted	ruled op1=read op2+=none -a|--align=none -f|--fix -s|--script safe=-l|--list|-h|--help|-v|--version
partprobe	reads safe=-d|--dry-run|-h|--help|-v|--version
partx	-n|--nr=none -t|--type=none -o|--output|-S|--sector-size=none -a|--add>ops=write -d|--delete>ops=write -u|--update>ops=write safe=-s|--show|-h|--help|-V|--version
pass	ruled reads
pass show|ls|list|find|search|grep	ruled reads -c|--clip=none -q|--qrcode=none
pass insert|add|generate|edit	ruled ops=none
pass rm|remove|delete	ruled ops=delete
pass mv|rename|cp|copy	ruled ops=none
pass init	ruled later ops=none -p|--path=none
pass git	ruled net ops=none
passwd	ruled later ops=none -n|--mindays|-x|--maxdays|-w|--warndays|-i|--inactive=none -r|--repository=none -R|--root=write -P|--prefix=write safe=-S|--status|-h|--help
paste	reads
pasuspender	op1=cmd -s|--server=dest safe=-h|--help|--version
patator	net ops=none -l|--log-dir=write -L|--auto-log=write -R|--runtime-file=write --csv=write --xml=write --hits=write -x=none -t|--threads=none --max-retries|--rate-limit|--timeout|--groups|--start|--stop|--resume|-e=none safe=-h|--help|--version
patch	ruled op1=write op2=read -i|--input=read -o|--output=write -d|--directory=read -p|--strip=none -r|--reject-file=write -B|--prefix=none -Y|--basename-prefix=none -z|--suffix=none -D|--ifdef=none -F|--fuzz=none -V|--version-control=none -g|--get=none --quoting-style=none --reject-format=none safe=--dry-run|--help|-v|--version
patchwork	-o=write -T=none -K=none -l=read -G=none -N=none -E=none safe=-V|-?
pathchk	reads
patool	ops=none safe=-h|--help|--version
patool extract|x	ops=read --outdir=write --password=none
patool create|c|add	op1=write op2+=read --password=none
patool list|l|test|t|diff|search|formats	reads --password=none
patool repack	op1=read op2=write
patool recompress	ops=write
pax	ruled -f=write last=write -s=none -o=none -x=none -b=none -B=none -G|-U=none -T=none -p=none -E=none safe=--help
pbmclean	reads
pbmlife	reads
pbmmake	reads
pbmmask	reads
pbmnoise	reads
pbmpage	reads
pbmpscale	reads
pbmreduce	reads
pbmtext	reads
pbmtextps	reads
pbmto4425	reads
pbmtoascii	reads
pbmtoatk	reads
pbmtobbnbg	reads
pbmtocmuwm	reads
pbmtoepsi	reads
pbmtoepson	reads
pbmtoescp2	reads
pbmtogem	reads
pbmtogo	reads
pbmtoicon	reads
pbmtolj	reads
pbmtomacp	reads
pbmtomda	reads
pbmtomgr	reads
pbmtonokia	reads
pbmtopgm	reads
pbmtopi3	reads
pbmtoplot	reads
pbmtoppa	last=write -f=read
pbmtoptx	reads
pbmtosunicon	reads
pbmtowbmp	reads
pbmtox10bm	reads
pbmtoxbm	reads
pbmtoybm	reads
pbmtozinc	reads
pbmupc	reads
pbzip2	ops=delete safe=-c|--stdout|-t|--test|-h|--help|-V|--version|-L|--license
pcapfix	op1=read -o|--outfile=write -t|--data-link-type=none
pcdindex	reads
pcdovtoppm	reads
pcxtoppm	reads
pdbedit	later ops=none -u|--user=none -f|--fullname=none -h|--homedir=none -D|--drive=none -S|--script=none -p|--profile=none -c|--account-control=none -s|--configfile=read -i|--import=read -e|--export=write -b|--backend=none -I|--domain=none -M|--machine=none -U|--user-SID|-G|--group-SID=none -P|--account-policy|-C|--value=none --time-format=none --set-login-time|--set-logoff-time|--set-kickoff-time|--set-nt-hash=none -d|--debuglevel=none -l|--log-basename=write safe=-L|--list|-V|--version|-?|--help
pdfattach	last=write -replace safe=-h|-help|--help|-v
pdfbook2	ops=read -p|--paper=none -t|--top-margin|-o|--outer-margin|-i|--inner-margin|-b|--bottom-margin|-s|--signature=none safe=-h|--help|--version
pdfcrop	op1=read op2=write --pdftexcmd|--gscmd|--xetexcmd|--luatexcmd=sh --margins=none --bbox|--bbox-odd|--bbox-even=none --resolution=none safe=--help|--version
pdfdetach	-o=write -save=none -savefile=none -opw|-upw=none -enc=none safe=-h|-help|--help|-v|-list
pdffonts	reads
pdfgrep	reads
pdfimages	op1=read op2=write -f|-l=none -opw|-upw=none safe=-h|-help|--help|-v|-list
pdfinfo	reads
pdfjam	ops=read -o|--outfile=write --suffix=none --preamble=code --nup|--papersize|--scale|--angle|--delta|--offset|--frame|--fitpaper|--landscape|--trim|--clip|--pagecommand|--pdftitle|--pdfauthor|--pdfsubject|--pdfkeywords=none --configpath=code safe=-h|--help|--version
pdflatex	op1=code -output-directory|-aux-directory=write -jobname=none -interaction=none -output-format=none -fmt=read -cnf-line=code -kpathsea-debug=none -recorder -shell-escape safe=-help|--help|-version|--version
pdfposter	op1=read op2=write -p|--poster-size|-m|--media-size|-s|--scale|-f|--first|-l|--last=none safe=-h|--help|--version|-n|--dry-run|--help-media-names|--help-box-definitions
pdfseparate	op1=read op2=write -f|-l=none safe=-h|-help|--help|-v
pdftex	op1=code -output-directory|-aux-directory=write -jobname=none -interaction=none -output-format=none -fmt=read -cnf-line=code -kpathsea-debug=none -recorder -shell-escape safe=-help|--help|-version|--version
pdftocairo	op1=read op2=write -f|-l|-r|-rx|-ry|-scale-to|-scale-to-x|-scale-to-y|-x|-y|-W|-H|-sz|-paper|-opw|-upw=none -icc=read safe=-h|-help|--help|-v
pdftohtml	op1=read op2=write -f|-l|-zoom|-fmt|-opw|-upw|-wbt=none safe=-h|-help|--help|-v|-?
pdftoppm	op1=read op2=write -f|-l|-r|-rx|-ry|-scale-to|-scale-to-x|-scale-to-y|-x|-y|-W|-H|-sep|-forcenum|-opw|-upw|-thinlinemode|-aa|-aaVector|-freetype|-jpegopt=none -displayprofile|-defaultgrayprofile|-defaultrgbprofile|-defaultcmykprofile=read safe=-h|-help|--help|-v
pdftotext	op1=read op2=write -f|-l|-r|-x|-y|-W|-H|-opw|-upw|-enc|-eol|-fixed=none safe=-h|-help|--help|-v|-listenc
pdfunite	last=write safe=-h|-help|--help|-v
pdfxup	ops=read -o|--output=write -cf|--config|--mode=code -x|--columns|-y|--rows|-nup|--nup|-l|-b|--booklet|-ps|--paper|-fw|--framewidth|-tf|--tight-frame|-im|--innermargins|-m|--margins|-is|--intspaces|-p|--pages|-bb|--bb|-nobb|--no-bb=none safe=-h|--help|--version
pecl	ops=none -c|-C=read -d|-D|-y=none
pecl install|upgrade|upgrade-all|uninstall|channel-add|channel-update|channel-delete|channel-discover|config-set|config-create|update-channels|bundle|run-scripts|package|build	later net ops=none
pecl list|info|search|remote-list|remote-info|list-all|list-channels|channel-info|config-get|config-show|list-files|list-upgrades|help|shell-test|download	reads net
peco	--exec=sh --rcfile=read --query=none --prompt=none --layout=none --initial-index=none --initial-filter=none --initial-matcher=none --buffer-size|-b=none --selection-prefix=none --on-cancel=none --print-query --select-1 safe=-h|--help|--version
pee	ruled ops=sh
perf	ruled ops=none safe=-h|--help|-v|--version
perf record|stat|trace|ftrace	ruled op1=cmd -o|--output=write -e|--event=none -p|--pid=none -t|--tid=none -c|--count=none -F|--freq=none -C|--cpu=none -G|--cgroup=none -u|--uid=none -m|--mmap-pages=none --call-graph=none -j|--branch-filter=none -r|--repeat=none -I|--interval-print=none -x|--field-separator=none --filter=none --switch-output=none --max-size=none -T|--timestamp -D|--delay=none --control=none --kcore
perf sched|lock|mem|c2c|kmem|kvm|timechart|kwork	ruled op1=none op2=cmd -i|--input=read -o|--output=write -e|--event=none -p|--pid=none -t|--tid=none -C|--cpu=none
perf report|annotate|diff|buildid-list|evlist|list|help|top|kallsyms|version|data|bench|test|daemon|config	ruled ops=read -i|--input=read -o|--output=write -s|--sort=none -e|--event=none -p|--pid=none
perf script	ruled ops=read -i|--input=read -s|--script=code -g|--gen-script=none -F|--fields=none
perf inject|archive|buildid-cache	ruled ops=read -i|--input=read -o|--output=write
perf probe	ruled later ops=none -x|--exec=read -m|--module=read -s|--source=read -k|--vmlinux=read -a|--add=none -d|--del=none safe=-l|--list|-L|--line|-V|--vars|-F|--funcs|-n|--dry-run
perl	ruled op1=code op2+=none -e|-E=code -M|-m=code -I=read -i>ops=write safe=-v|-V|-h
perlbrew	ops=none safe=-h|--help
perlbrew exec	ops=cmd --with=none --halt-on-error
perlbrew install|install-multiple|upgrade-perl|self-upgrade|install-cpanm|install-patchperl|install-cpm|download|self-install	net ops=none -j=none -D|-U|-A=none --as=none
perlbrew switch|init|use|off|switch-off|alias|env	later ops=none
perlbrew list|available|info|version|help|list-modules	reads
perlbrew uninstall|clean|lib	ops=none
perldoc	-d=write -o=none -w=none -M=none -L=none -f|-q|-v=none safe=-h|-V
pg_archivecleanup	op1=delete op2=none -x=none safe=-n|-?|--help|-V|--version
pg_basebackup	net -D|--pgdata=write -h|--host=dest -p|--port=none -U|--username=none -d|--dbname=none -T|--tablespace-mapping=none --waldir=write -t|--target=dest -S|--slot=none -c|--checkpoint=none -Z|--compress=none -r|--max-rate=none -F|--format=none -l|--label=none -X|--wal-method=none -s|--status-interval=none --manifest-checksums|--manifest-force-encode=none safe=-?|--help|-V|--version
pg_config	reads
pg_dump	net op1=none -f|--file=write -h|--host=dest -p|--port=none -U|--username=none -d|--dbname=none -n|--schema|-N|--exclude-schema|-t|--table|-T|--exclude-table|--exclude-table-data|--exclude-table-and-children|--table-and-children|--exclude-table-data-and-children=none -F|--format=none -j|--jobs=none -Z|--compress=none -E|--encoding=none --role=none --section=none --filter=read -S|--superuser=none --lock-wait-timeout|--extra-float-digits|--rows-per-insert|--snapshot=none safe=-?|--help|-V|--version
pg_dumpall	net -f|--file=write -h|--host=dest -l|--database=none -p|--port=none -U|--username=none --role=none --exclude-database=none -S|--superuser=none --lock-wait-timeout|--extra-float-digits|--rows-per-insert=none safe=-?|--help|-V|--version
pg_isready	net -h|--host=dest -p|--port=none -d|--dbname=none -U|--username=none -t|--timeout=none safe=-?|--help|-V|--version
pg_receivewal	net -D|--directory=write -h|--host=dest -p|--port=none -U|--username=none -d|--dbname=none -S|--slot=none -Z|--compress=none -E|--endpos=none -s|--status-interval=none safe=-?|--help|-V|--version
pg_recvlogical	net -f|--file=write -h|--host=dest -d|--dbname=none -S|--slot=none -P|--plugin=none -o|--option=none -I|--startpos=none -E|--endpos=none -U|--username=none -p|--port=none -F|--fsync-interval=none -s|--status-interval=none safe=-?|--help|-V|--version
pg_restore	net op1=read -d|--dbname=none -f|--file=write -h|--host=dest -p|--port=none -U|--username=none -n|--schema|-N|--exclude-schema|-t|--table|-T|--trigger|-I|--index|-P|--function=none -L|--use-list=read -j|--jobs=none -F|--format=none --role=none -S|--superuser=none --section=none --filter=read safe=-l|--list|-?|--help|-V|--version
pgbench	net ops=none -f|--file=code -h|--host=dest -p|--port=none -U|--username=none -c|--client=none -j|--jobs=none -t|--transactions=none -T|--time=none -s|--scale=none -D|--define=none -b|--builtin=none --log-prefix=write -M|--protocol=none -P|--progress=none -R|--rate=none -L|--latency-limit=none -F|--fillfactor=none -I|--init-steps=none --partitions|--partition-method|--tablespace|--index-tablespace|--random-seed|--sampling-rate|--aggregate-interval|--failures-detailed|--max-tries|--show-script=none safe=-?|--help|-V|--version
pgcli	net op1=none op2=none -h|--host=dest -p|--port=none -U|--username|-u|--user=none -d|--dbname=none -D|--dsn=none --pgclirc=code -R|--row-limit=none --prompt|--prompt-dsn=none --warn=none --ssh-tunnel=dest --init-command=code --log-file=write safe=--help|-v|--version
pgmbentley	reads
pgmcrater	reads
pgmdeshadow	reads
pgmedge	reads
pgmenhance	reads
pgmhist	reads
pgmkernel	reads
pgmmake	reads
pgmnoise	reads
pgmnorm	reads
pgmoil	reads
pgmramp	reads
pgmslice	reads
pgmtexture	reads
pgmtofs	reads
pgmtolispm	reads
pgmtopbm	reads
pgmtopgm	reads
pgmtoppm	reads
pgmtosbig	reads
pgmtost4	reads
pgrep	reads -F|--pidfile=read -u|--euid|-U|--uid|-g|--pgroup|-G|--group|-P|--parent|-s|--session|-t|--terminal|--ns|--nslist|-d|--delimiter|-O|--older=none
phing	ops=code -f|-buildfile=code -D=none -logfile=write -propertyfile=read -logger|-listener|-inputhandler=none -find=code safe=-h|-help|-v|-version|-l|-list
# recovery options are slash words (/d DIR, /log, /cmd DEVICE): the folder it recovers into cannot be marked
photorec	ops=read
phpcbf	ops=write --standard=code --bootstrap=code --extensions|--ignore|--sniffs|--exclude|--encoding|--tab-width|--severity|--error-severity|--warning-severity|--filter|--parallel|--suffix|--stdin-path|--generator|--runtime-set=none --report-file|--cache=write --basepath=read --config-set>later --config-delete>later safe=-h|--help|--version|-i|-e|--config-show
phpcpd	--log-pmd=write --exclude|--names|--names-exclude|--regexps-exclude|--suffix|--min-lines|--min-tokens=none safe=-h|--help|--version
phpcs	ops=read --standard=code --bootstrap=code --report-file|--cache|--report-full|--report-xml|--report-checkstyle|--report-csv|--report-json|--report-junit|--report-summary|--report-source|--report-info|--report-code|--report-diff|--report-gitblame|--report-svnblame|--report-hgblame|--report-emacs|--report-notifysend=write --extensions|--ignore|--sniffs|--exclude|--encoding|--tab-width|--severity|--error-severity|--warning-severity|--filter|--parallel|--stdin-path|--generator|--runtime-set|--report|--report-width=none --basepath=read --config-set>later --config-delete>later safe=-h|--help|--version|-i|-e|--config-show
phpdismod	later ops=none -v=none -s=none -m|-f|-q safe=-h
phpdox	ops=none -f|--file=read safe=-h|--help|-v|--version|--skel|--backends|--engines
phpenmod	later ops=none -v=none -s=none -m|-f|-q safe=-h
phploc	--log-xml|--log-csv|--log-json=write --exclude|--suffix|--names|--names-exclude=none safe=-h|--help|--version
phpmd	op1=read op2=none op3=read --reportfile|--reportfile-html|--reportfile-xml|--reportfile-text|--reportfile-json|--reportfile-ansi|--reportfile-github|--reportfile-gitlab|--reportfile-sarif|--reportfile-checkstyle|--baseline-file|--cache-file=write --exclude|--suffixes|--minimumpriority|--maximumpriority|--cache-strategy|--color=none safe=-h|--help|--version
phpquery	reads -v=none -s=none -m=none -d|-S|-M
phpunit	ops=code -c|--configuration=code --bootstrap=code --include-path=read --log-junit|--log-teamcity|--testdox-html|--testdox-text|--testdox-xml|--coverage-html|--coverage-clover|--coverage-cobertura|--coverage-crap4j|--coverage-php|--coverage-text|--coverage-xml|--cache-directory|--cache-result-file|--log-events-text|--log-events-verbose-text|--coverage-cache|--generate-baseline=write --use-baseline=read --filter|--group|--exclude-group|--testsuite|--exclude-testsuite|--covers|--uses|--test-suffix|--order-by|--random-order-seed|--columns|--colors|--printer|--extension|--repeat=none -d=none safe=-h|--help|--version
physlock	reads -p=none -m -s -d -l -L -h -v
pi	reads
pi1toppm	reads
pi3topbm	reads
# -U lifts the default safer mode, letting the input run sh commands
pic	-U>ops=code
picard	net ops=edit
picocom	op1=read -b|--baud|-f|--flow|-y|--parity|-d|--databits|-p|--stopbits|-e|--escape|--imap|--omap|--emap|-x|--exit-after|-t|--initstring=none -s|--send-cmd|-v|--receive-cmd=sh -g|--logfile=write safe=-h|--help
picom	--config=read --log-file=write --write-pid-path=write --log-level=none --backend=none safe=-h|--help|--version|--diagnostics
picom-trans	reads -w|--window=none -n|--name=none -o|--opacity=none
pidof	reads -o=none
pidstat	ops=none -e=cmd -p=none -C=none -G=none -T=none --dec=none
pigz	ops=delete -b|--blocksize=none -p|--processes=none -S|--suffix=none -I|--iterations|-J|--maxsplits|-C|--comment=none safe=-c|--stdout|--to-stdout|-l|--list|-t|--test|-h|--help|-V|--version|-L|--license
ping	ruled reads net -I=none -p=none -s=none -c=none -i=none -w=none -W=none -t=none -Q=none -m=none -M=none -l=none -T=none -F=none
ping6	ruled reads net -I=none -p=none -s=none -c=none -i=none -w=none -W=none -t=none -Q=none -m=none -M=none -l=none -T=none -F=none
pinky	reads
pinout	reads
pip	ruled ops=none --log=write --cache-dir=write --cert|--client-cert=read --proxy=dest --python=read safe=-h|--help|-V|--version
pip install	ruled net ops=none -r|--requirement|-c|--constraint=read -e|--editable=code -t|--target|--prefix|--root|--src|--report|--log|--cache-dir=write -i|--index-url|--extra-index-url|-f|--find-links|--proxy=dest --trusted-host|--upgrade-strategy|--python-version|--platform|--implementation|--abi|--no-binary|--only-binary|--progress-bar|--exists-action|--global-option|--config-settings|-C|--config-setting|--retries|--timeout|--root-user-action=none --cert|--client-cert=read safe=--dry-run|-h|--help
pip uninstall	ruled ops=none -r|--requirement=read --root-user-action=none
pip download	ruled net ops=none -d|--dest=write -r|--requirement|-c|--constraint=read -i|--index-url|--extra-index-url|-f|--find-links|--proxy=dest --platform|--python-version|--implementation|--abi|--no-binary|--only-binary|--progress-bar=none
pip wheel	ruled net ops=read -w|--wheel-dir=write -r|--requirement|-c|--constraint=read -i|--index-url|--extra-index-url|-f|--find-links=dest
pip list|show|freeze|check|search|inspect|help|debug|hash|index	ruled reads net --path=read
pip config	ruled later ops=none --global|--user|--site
pip config list|get|debug	ruled reads
pip cache	ruled ops=none
pip3	ruled ops=none --log=write --cache-dir=write --cert|--client-cert=read --proxy=dest --python=read safe=-h|--help|-V|--version
pip3 install	ruled net ops=none -r|--requirement|-c|--constraint=read -e|--editable=code -t|--target|--prefix|--root|--src|--report|--log|--cache-dir=write -i|--index-url|--extra-index-url|-f|--find-links|--proxy=dest --trusted-host|--upgrade-strategy|--python-version|--platform|--implementation|--abi|--no-binary|--only-binary|--progress-bar|--exists-action|--global-option|--config-settings|-C|--config-setting|--retries|--timeout|--root-user-action=none --cert|--client-cert=read safe=--dry-run|-h|--help
pip3 uninstall	ruled ops=none -r|--requirement=read --root-user-action=none
pip3 download	ruled net ops=none -d|--dest=write -r|--requirement|-c|--constraint=read -i|--index-url|--extra-index-url|-f|--find-links|--proxy=dest --platform|--python-version|--implementation|--abi|--no-binary|--only-binary|--progress-bar=none
pip3 wheel	ruled net ops=read -w|--wheel-dir=write -r|--requirement|-c|--constraint=read -i|--index-url|--extra-index-url|-f|--find-links=dest
pip3 list|show|freeze|check|search|inspect|help|debug|hash|index	ruled reads net --path=read
pip3 config	ruled later ops=none --global|--user|--site
pip3 config list|get|debug	ruled reads
pip3 cache	ruled ops=none
pipenv	ruled ops=none --python=read safe=-h|--help|--version|--where|--venv|--py|--envs
pipenv install|uninstall|update|upgrade|sync|lock|clean	ruled later net ops=none -r|--requirements=read --python=read --pypi-mirror=dest safe=--dry-run
pipenv run	ruled ops=cmd
pipenv graph|check|requirements|scripts|verify	ruled reads
pipenv open	ruled ops=none
pipenv shell	ruled ops=none
piper	reads
pipewire	-c|--config=code safe=-h|--help|--version
pipewire-avb	-c|--config=code safe=-h|--help|--version
pipewire-pulse	-c|--config=code safe=-h|--help|--version
pipx	ruled ops=none safe=-h|--help|--version
pipx install|upgrade|reinstall	ruled net ops=none --pip-args=none --suffix=none --python=read --index-url=dest --spec=none
pipx inject|upgrade-all|reinstall-all|ensurepath|upgrade-shared|install-all	ruled later net ops=none --pip-args=none --suffix=none --python=read --index-url=dest --spec=none
pipx run	ruled net op1=cmd --spec=none --python=read --pip-args=none --index-url=dest
pipx runpip	ruled later net op1=none op2+=none
pipx uninstall|uninstall-all	ruled ops=none
pipx list|environment|completions	ruled reads
pivot_root	later ops=read safe=-h|--help|-V|--version
pjtoppm	reads
pkcon	reads
pkcon install|remove|update|upgrade-system|refresh|repo-enable|repo-disable|repo-set-data|repo-remove|accept-eula|offline-trigger|repair	later net ops=none
pkcon install-local	later ops=read
pkcs11-tool	ruled ops=none --module=code -o|--output-file=write -i|--input-file|--write-object|--signature-file|--attr-from=read --pin|--so-pin|--puk|--new-pin|--slot|--slot-description|--slot-index|--token-label|--id|--label|-d|-a|-y|--type|-m|--mechanism|--key-type|--application-label|--application-id|--usage-sign|--hash-algorithm|--mgf|--salt-len|--object-index|--uri=none --init-token|--keypairgen|--keygen|--delete-object|--change-pin|--init-pin|--unlock-pin>later safe=--help|-L|--list-slots|-T|--list-token-slots|-M|--list-mechanisms|-O|--list-objects|-I|--show-info
pkexec	ruled op1=cmd --user=none safe=--version|--help
pkg-config	reads
pkgdiff	-report-path|-extra-info|-tmp-dir=write -old|-new=read -d1|-d2|-skip-pattern|-size-limit|-width|-prelines|-pkg-manager|-name|-title|-vnum1|-vnum2|-links-target=none safe=-h|-help|-v|-version
pkginfo	reads
pkill	ruled ops=none -F|--pidfile=read --signal|-u|--euid|-U|--uid|-g|--pgroup|-G|--group|-P|--parent|-s|--session|-t|--terminal|--ns|--nslist|-O|--older|-d|--delimiter|-r|--runstates=none safe=-h|--help|-V|--version
plantuml	ops=read -o|-output=write -config=read -I=read -graphvizdot=sh -x|-exclude|-filename|-charset|-nbthread|-timeout|-D|-P|-S=none -pipe safe=-h|-help|-version|-checkonly|-syntax|-language|-author|-license|-printfonts|-testdot
plasma-apply-colorscheme	ops=none -a|--accent-color=none safe=-l|--list-schemes|-h|--help|-v|--version
plasma-apply-cursortheme	ops=none -s|--size=none safe=-l|--list-themes|-h|--help|-v|--version
plasma-apply-desktoptheme	ops=none safe=-l|--list-themes|-h|--help|-v|--version
plasma-apply-lookandfeel	ops=none -a|--apply=none safe=-l|--list|-h|--help|-v|--version
plasma-apply-wallpaperimage	reads
plasmashell	reads -p|--shell-plugin=none
play	reads --effects-file=read --buffer|--input-buffer|--combine=none
playerctl	reads -p|--player=none -i|--ignore-player=none -f|--format=none
plink	net op1=dest op2+=sh -i=read -P=none -l=none -pw=none -pwfile=read -m=code -L|-R|-D=dest -proxycmd=sh -load=none -sercfg=none -hostkey=none -sshlog|-sshrawlog=write -J=dest
plocate	reads -d|--database=read -l|--limit|-n=none
pluma	ops=edit --encoding=none
pmap	ops=none -N|--create-rc-to=write -C|--read-rc-from=read -A|--range=none safe=-h|--help|-V|--version
pmount	op1=read op2=none -t|--type|-c|--charset|-u|--umask|--dmask|--fmask=none -p|--passphrase=read
pngcheck	ops=read
pngcrush	op1=read op2=write -ow>op1=write -d=write -e=none -rem|-m|-l|-z|-zm|-w|-c|-bit_depth|-g|-iccp|-plte_len|-res|-srgb|-trns|-max=none safe=-h|-help|-version
pngquant	ops=read -o|--output=write --ext=none -Q|--quality=none -s|--speed=none --posterize=none --map=read safe=-h|--help|-V|--version
pngtopam	-text|--text=write -background|--background|-gamma|--gamma=none
pngtopnm	-text|--text=write -background|--background|-gamma|--gamma=none
pnmalias	reads
pnmarith	reads
pnmcolormap	reads
pnmcomp	reads
pnmconvol	reads
pnmcrop	reads
pnmcut	reads
pnmdepth	reads
pnmenlarge	reads
pnmfile	reads
pnmflip	reads
pnmgamma	reads
pnmhisteq	-wmap|--wmap=write -rmap|--rmap=read
pnmhistmap	reads
pnmindex	reads
pnminterp	reads
pnminvert	reads
pnmmargin	reads
pnmmercator	reads
pnmmontage	-header|--header|-data|--data=write -quality|--quality|-prefix|--prefix=none
pnmnlfilt	reads
pnmnorm	reads
pnmpad	reads
pnmpaste	reads
pnmpsnr	reads
pnmquant	reads
pnmquantall	op1=none op2+=write -ext=none
pnmremap	reads
pnmrotate	reads
pnmscale	reads
pnmscalefixed	reads
pnmshear	reads
pnmsmooth	reads
pnmsplit	op2=write -padname|--padname=none
pnmtile	reads
pnmtoddif	last=write -resolution=none
pnmtofiasco	-o|--output-name=write -i|--input-name=read
pnmtofits	reads
pnmtojpeg	reads
pnmtopalm	reads
pnmtopclxl	reads
pnmtoplainpnm	reads
pnmtopng	reads
pnmtopnm	reads
pnmtops	reads
pnmtorast	reads
pnmtorle	-outfile|--outfile=write
pnmtosgi	reads
pnmtosir	reads
pnmtotiff	reads
pnmtotiffcmyk	reads
pnmtoxwd	reads
po4a	op1=code --srcdir=read --destdir=write -k|--keep|-M|--master-charset|-L|--localized-charset|-A|--addendum-charset|-o|--option|--msgmerge-opt|--porefs|--msgid-bugs-address|--copyright-holder|--package-name|--package-version|--master-language|--width|--wrap-po|--translate-only|--variable=none safe=-h|--help|--version
po4a-gettextize	-m|--master=read -l|--localized=read -p|--po=write -f|--format=none -M|--master-charset|-L|--localized-charset|-o|--option|-w|--width=none safe=-h|--help|--version
po4a-translate	-m|--master=read -p|--po=read -l|--localized=write -a|--addendum=read -f|--format|-k|--keep|-o|--option|-w|--width|-M|--master-charset|-L|--localized-charset|-A|--addendum-charset=none safe=-h|--help|--version
po4a-updatepo	-m|--master=read -p|--po=write -f|--format|-o|--option|-M|--master-charset|--msgmerge-opt|-w|--width=none safe=-h|--help|--version
pocount	reads
podman	ruled ops=none --root|--runroot|--tmpdir=write --url|--connection|-c=dest --identity=read --storage-driver|--storage-opt|--log-level|--cgroup-manager|--events-backend|--runtime|--network-cmd-path|--network-config-dir|--module=none --hooks-dir=code --conmon=sh safe=-h|--help|-v|--version
podman run|create	ruled net op1=none op2=cmd -v|--volume|--mount|--tmpfs=none --device|--chrootdirs=write --env-file|--label-file|--authfile|--seccomp-policy-file|--decryption-key|--pod-id-file|--init-path|--secret=read -p|--publish=dest --cidfile|--pidfile|--conmon-pidfile=write --add-host|--annotation|--arch|--blkio-weight|--blkio-weight-device|--cap-add|--cap-drop|--cgroup-conf|--cgroup-parent|--cgroupns|--cgroups|--cpu-period|--cpu-quota|--cpu-rt-period|--cpu-rt-runtime|--cpus|--cpuset-cpus|--cpuset-mems|--detach-keys|--device-cgroup-rule|--device-read-bps|--device-read-iops|--device-write-bps|--device-write-iops|--dns|--dns-option|--dns-search|--entrypoint|--env-merge|--expose|--gidmap|--group-add|--health-cmd|--health-interval|--health-on-failure|--health-retries|--health-start-period|--health-timeout|--hostuser|--image-volume|--ip|--ip6|--ipc|--link-local-ip|--log-driver|--log-opt|--mac-address|--memory-reservation|--memory-swap|--memory-swappiness|--name|--network|--net|--network-alias|--oom-score-adj|--os|--passwd-entry|--personality|--pid|--pids-limit|--platform|--pod|--preserve-fds|--pull|--requires|--restart|--sdnotify|--seccomp-policy|--security-opt|--shm-size|--stop-signal|--stop-timeout|--subgidname|--subuidname|--sysctl|--systemd|--timeout|--tz|--uidmap|--ulimit|--umask|--unsetenv|--userns|--uts|--variant|--volumes-from|--gpus|--memory|-m|--cpu-shares|-c|--hostname|-h|--user|-u|--workdir|-w|--env|-e|--label|-l|--attach|-a=none --rootfs>op1=read
podman exec	ruled op1=none op2=cmd -e|--env|-u|--user|-w|--workdir|--detach-keys=none --env-file=read
podman build|buildx	ruled net ops=read -f|--file=code -t|--tag|--build-arg|--target|--platform|--arch|--os|--label|--annotation|--network|--pull|--layers|--squash|--format|--jobs|--cache-from|--cache-to|--cap-add|--cap-drop|--security-opt|--userns|--ulimit|--add-host|--dns|--isolation|--timestamp|--variant=none -o|--output|--iidfile=write --secret|--ssh=send -v|--volume=write --authfile|--ignorefile|--build-context=read
podman ps|images|inspect|logs|top|stats|version|info|search|history|port|diff|events|healthcheck	ruled reads net
podman image|container|volume|network|pod|secret|manifest|machine|system	ruled net ops=none
podman image ls|list|inspect|history|tree|exists	ruled reads
podman container ls|list|ps|inspect|logs|top|port|diff|exists|stats	ruled reads
podman volume ls|list|inspect|exists	ruled reads
podman network ls|list|inspect|exists	ruled reads
podman pod ls|list|ps|inspect|top|stats|exists|logs	ruled reads
podman secret ls|list|inspect	ruled reads
podman system info|df|events	ruled reads
podman machine list|ls|inspect|info	ruled reads
podman rm|rmi|kill|stop|start|restart|pause|unpause|prune|tag|untag|rename|wait|attach|init|checkpoint|restore|commit|unmount|umount|mount|generate|auto-update	ruled net ops=none
podman pull	ruled net ops=none --authfile=read --creds=none --platform|--arch|--os|--variant=none
podman push	ruled net op1=none op2=dest --authfile=read --creds=none --sign-by=none --format=none
podman login|logout	ruled net ops=dest -p|--password|-u|--username=none --authfile=write --cert-dir=read
podman cp	ruled last=write
podman save|export	ruled ops=none -o|--output=write --format=none
podman load|import	ruled ops=read -i|--input=read
podman volume rm|prune	ruled ops=none
podman secret create	ruled op1=none op2=read
podman kube|play	ruled net ops=read --configmap=read --authfile=read --network=none
podman unshare	ruled ops=cmd
podman-compose	ops=none -f|--file=code -p|--project-name=none --env-file=read --podman-path=sh --podman-args|--podman-pull-args|--podman-push-args|--podman-build-args|--podman-inspect-args|--podman-run-args|--podman-start-args|--podman-stop-args|--podman-rm-args|--podman-volume-args=none --profile=none safe=-h|--help|-v|--version|--dry-run
podman-compose run|exec	op1=none op2=cmd -f|--file=code --project-name=none --env-file=read -e|--env|-u|--user|-w|--workdir|--name|--entrypoint=none -v|--volume=write --publish|-p=dest
podman-compose ps|logs|config|version|images|port|top|stats	reads -f|--file=read -p|--project-name=none
poetry	ruled ops=none -C|--directory=read safe=-h|--help|-V|--version
poetry install|add|remove|update|sync	ruled net ops=none -C|--directory=read -E|--extras|-G|--group|--with|--without|--only|--source|--python|--platform=none safe=--dry-run
poetry lock	ruled net later ops=none -C|--directory=read -E|--extras|-G|--group|--with|--without|--only|--source|--python|--platform=none safe=--dry-run
poetry run	ruled ops=cmd -C|--directory=read
poetry shell	ruled ops=none
poetry publish	ruled net ops=none -r|--repository=dest -u|--username|-p|--password|--cert|--client-cert=none --dist-dir=read safe=--dry-run
poetry build	ruled ops=none -o|--output=write -f|--format=none
poetry config|source|self	ruled later net ops=none safe=--list
poetry show|check|search|about|list|help	ruled reads net
poetry export	ruled -o|--output=write -f|--format|-E|--extras|--with|--without|--only=none
poetry new|init	ruled ops=write
poetry env|cache	ruled ops=none
polybar	op1=none -c|--config=code -p|--png=write -l|--log=none safe=-h|--help|-v|--version|-m|--list-monitors|-M|--list-all-monitors|-w|--print-wmname|-d|--dump
polybar-msg	ops=none -p=none safe=-h|--help|-v|--version
portablectl	reads safe=-h|--help|--version
portablectl attach|reattach|detach|enable	later ops=read -p|--profile|--copy|-H|--host|-M|--machine=none --extension=read
portablectl remove	ops=delete
portablectl read-only	ops=perm
portablectl set-limit	ops=none
posh	ruled op1=code op2+=none -c=sh -o=none safe=-V
postconf	later ops=none -c=read -o=none -C=none -T=none safe=-d|-n|-m|-l|-a|-A
postcss	ops=read -o|--output=write -d|--dir=write -r|--replace>ops=write -u|--use|-p|--parser|-s|--syntax|-t|--stringifier|--config=code --ext|--env=none --base=read safe=-h|--help|-v|--version
postfix	later ops=none -c=read -D -v
postfix status|check	reads -c=read
poweroff	ruled later ops=none safe=--help|-w|--wtmp-only
powerprofilesctl	reads safe=-h|--help|--version
powerprofilesctl set	later ops=none
powerprofilesctl launch	op1=cmd -p|--profile|-r|--reason|-i|--appid=none
powerstat	reads -d=none -i=none
powertop	--auto-tune>later --csv|-C|--html|-r=write -w|--workload=code --extech=read -t|--time|-i|--iteration=none -q|--quiet safe=-h|--help|-V|--version
powertop2tuned	later ops=none -o|--output=write -i|--input=read -m|--merge-profile=none -n|--new-profile -e|--enable -f|--force safe=-h|--help
ppmbrighten	reads
ppmchange	reads
ppmcie	reads
ppmcolormask	reads
ppmdim	reads
ppmdist	reads
ppmdither	reads
ppmdraw	reads
ppmfade	-base=write -f|-l=read
ppmflash	reads
ppmforge	reads
ppmglobe	reads
ppmhist	reads
ppmlabel	reads
ppmmake	reads
ppmmix	reads
ppmnorm	reads
ppmntsc	reads
ppmpat	reads
ppmquant	reads
ppmquantall	op1=none op2+=write -ext=none
ppmrainbow	ops=none -tmpdir|--tmpdir=write -width|--width|-height|--height=none
ppmrelief	reads
ppmshadow	reads
ppmshift	reads
ppmspread	reads
ppmtoacad	reads
ppmtoapplevol	reads
ppmtoarbtxt	reads
ppmtoascii	reads
ppmtobmp	reads
ppmtoeyuv	reads
ppmtogif	reads
ppmtoicr	reads
ppmtoilbm	reads
ppmtojpeg	reads
ppmtoleaf	reads
ppmtolj	reads
ppmtomap	reads
ppmtomitsu	reads
# the parameter file names inputs, outputs and shell commands for conversion and remote runs
ppmtompeg	op1=code -stat|-bit_rate_info=write -gop|-quiet|-max_machines=none -frames=none
ppmtoneo	reads
ppmtopcx	reads
ppmtopgm	reads
ppmtopi1	reads
ppmtopict	reads
ppmtopj	reads
ppmtopjxl	reads
ppmtoppm	reads
ppmtopuzz	reads
ppmtorgb3	reads
ppmtosixel	reads
ppmtospu	reads
ppmtoterm	reads
ppmtotga	reads
ppmtouil	reads
ppmtowinicon	-output|--output=write
ppmtoxpm	reads
ppmtoyuv	reads
ppmtoyuvsplit	op1=write
ppmtv	reads
ppmwheel	reads
pppd	later net ops=code
pr	ruled reads
pre-commit	ops=none -c|--config=code safe=-h|--help|-V|--version
pre-commit install|install-hooks	later -c|--config=code -t|--hook-type=none
pre-commit init-templatedir	later op1=write -c|--config=code -t|--hook-type=none
pre-commit hook-impl	net ops=none -c|--config=code --hook-type|--hook-dir=none
pre-commit run	net ops=none -c|--config=code --files=read --from-ref|--to-ref|-s|--source|-o|--origin|--hook-stage|--remote-branch|--local-branch|--remote-name|--remote-url|--checkout-type|--commit-msg-filename|--prepare-commit-message-source|--commit-object-name|--is-squash-merge|--rewrite-command=none
pre-commit uninstall|clean|gc	ops=none -c|--config=read -t|--hook-type=none
pre-commit autoupdate	net -c|--config=write --repo=dest
pre-commit sample-config|validate-config|validate-manifest|help	reads
pre-commit try-repo	net op1=dest op2=none -c|--config=code --files=read --ref|--rev|--hook-stage|--from-ref|--to-ref|-s|--source|-o|--origin=none
prename	op1=code op2+=delete -e|-E=code safe=-n|--nono|-h|--help|-V|--version|-m|--man
# zsh's print builtin takes this name; the program sends a file to its mailcap print entry
print	ruled reads
printenv	ruled reads
printf	ruled reads
prlimit	ruled op1=cmd -p|--pid=none -o|--output=none safe=-h|--help|-V|--version
progress	reads -p|--pid|-c|--command|-a|--additional-command|-W|--wait-delay|-o|--open-mode=none -i|--ignore-file=read
promtool	ops=read safe=-h|--help|--version
promtool check|test	reads
promtool query|debug	net ops=dest
promtool push	net ops=send
promtool tsdb	ops=write
prosodyctl	later ops=none --config=code safe=-h|--help
prosodyctl status|about|check	reads
prosodyctl shell	ops=code
prosodyctl install|remove	later net ops=none
protoc	ops=read -I|--proto_path=read -o|--descriptor_set_out|--dependency_out|--cpp_out|--java_out|--python_out|--js_out|--csharp_out|--objc_out|--php_out|--ruby_out|--kotlin_out|--pyi_out|--rust_out|--upb_out|--grpc_out=write --plugin=sh --encode|--decode=none --error_format=none safe=-h|--help|--version
ps	ruled reads
psidtopgm	reads
psql	ruled net ops=none -c|--command=code -f|--file=code -h|--host=dest -p|--port=none -U|--username=none -d|--dbname=none -o|--output=write -L|--log-file=write -v|--set|--variable|-P|--pset|-F|--field-separator|-R|--record-separator|-T|--table-attr=none safe=-l|--list|-V|--version|-?|--help
pstoedit	op1=read op2=write -f=none -gs=sh -include=read -df|-xscale|-yscale|-xshift|-yshift|-minlinewidth|-pagenumberformat|-uchar|-page|-flat|-rotate|-pagesize|-psarg|-pslanguagelevel|-gsregbase=none -pngimage=write -fontmap=read safe=-help
pstopnm	reads
pstree	reads
# op3 is the result file, op5 the grammar read
pt	op1=none op2=none op3=write op4=none op5=read -file|-name|-user|-template|-indented|-aligned|-class|-package|-version|-state-decl|-state-ref|-self-command|-fun-qualifier|-namespace|-main|-string-varname=none
ptargrep	ops=read safe=-l|--list-only|--help
ptpython	op1=code op2+=none --config-file=code --history-file=write safe=-h|--help|-V|--version
ptpython3	op1=code op2+=none --config-file=code --history-file=write safe=-h|--help|-V|--version
ptx	-G|--traditional>op2=write -b|--break-file|-i|--ignore-file|-o|--only-file=read -F|--flag-truncation|-M|--macro-name|-S|--sentence-regexp|-W|--word-regexp|-g|--gap-size|-w|--width=none safe=--help|--version
pulseaudio	-F|--file=code -L|--load=code -p|--dl-search-path=code --log-target=write --exit-idle-time|--scache-idle-time|--log-backtrace|--resample-method|--log-level=none -C safe=-h|--help|--version|--dump-conf|--dump-modules|--dump-resample-methods|--check
pup	reads -f|--file=read
puppet	ops=none safe=-h|--help|-V|--version
puppet apply	later op1=code -e|--execute=code --modulepath=code -l|--logdest=write --catalog=code --hiera_config=code safe=--noop
puppet agent	later net --server=dest -l|--logdest=write --certname|--environment|--waitforcert=none safe=--noop
puppet resource	later ops=none
puppet module	later net ops=none --modulepath=write --target-dir=write
puppet module list|search	reads net
puppet lookup|help|describe|parser|doc|status	reads
puppet epp	ops=code
puppet facts|node	net ops=none
puppet config	later ops=none
puppet config print	reads
puppet ssl	later net
puppet script	op1=code
puppet filebucket	net ops=write
putty	net op1=dest -i=read -P|-l|-pw|-load|-sercfg|-hostkey|-loghost=none -pwfile=read -m=code -L|-R|-D|-J=dest -proxycmd=sh -log|-sessionlog|-sshlog|-sshrawlog=write safe=-help|--help|-version|--version|-pgpfp
pv	ruled ops=read -P|--pidfile=write -L|--rate-limit|-s|--size|-N|--name|-i|--interval|-w|--width|-H|--height|-B|--buffer-size|-R|--remote|-d|--watchfd|-F|--format|-D|--delay-start|-A|--last-written|-m|--average-rate-window=none safe=-h|--help|-V|--version
pvchange	ops=perm -A|--autobackup|--addtag|--deltag|--metadataignore|-x|--allocatable|-u|--uuid=none --config|--commandprofile|--profile|--devices|--devicesfile=none safe=-t|--test|-h|--help|--version
pvck	ops=read --repair>ops=write --dump|--settings|--labelsector|--pvmetadatacopies|--config|--commandprofile|--devices|--devicesfile=none -f|--file=read safe=-t|--test|-h|--help|--version
pvcreate	ops=write --restorefile=read -u|--uuid|--setphysicalvolumesize|--dataalignment|--dataalignmentoffset|--bootloaderareasize|--labelsector|--metadatatype|-M|--pvmetadatacopies|--metadatasize|--metadataignore|--norestorefile|--reportformat|--config|--commandprofile|--devices|--devicesfile|-Z|--zero=none safe=-t|--test|-h|--help|--version
pvdisplay	reads safe=-h|--help|--version
pvremove	ruled ops=delete --config|--commandprofile|--devices|--devicesfile|--reportformat=none safe=-t|--test|-h|--help|--version
pvs	reads safe=-h|--help|--version
pvscan	reads safe=-h|--help|--version
pw-cat	-r|--record>ops=write -R|--remote|--media-type|--media-category|--media-role|--target|--latency|-q|--quality|--rate|--channels|--channel-map|--format|--volume|-P|--properties=none safe=-h|--help|--version
pw-cli	ops=none -r|--remote=none safe=-h|--help|--version
pw-cli ls|list-objects|info|dump|help	reads
pw-cli load-module|lm	later ops=none
pw-dot	-o|--output=write -r|--remote=none safe=-h|--help|--version
pw-dsdplay	reads
pw-dump	reads -r|--remote=none
pw-jack	op1=cmd -r=none safe=-h
pw-link	ops=none -r|--remote|-p|--props=none safe=-h|--help|--version
pw-loopback	ops=none -r|--remote|-g|--group|-n|--name|-c|--channels|-m|--channel-map|-l|--latency|-d|--delay|-C|--capture|-P|--playback|-i|--capture-props|-o|--playback-props=none safe=-h|--help|--version
pw-metadata	ops=none -r|--remote|-n|--name=none safe=-h|--help|--version
pw-mididump	reads
pw-midiplay	reads
pw-midirecord	op1=write
pw-mon	reads
pw-play	reads
pw-profiler	-o|--output=write -r|--remote=none safe=-h|--help|--version
pw-record	op1=write -R|--remote|--media-type|--media-category|--media-role|--target|--latency|-q|--quality|--rate|--channels|--channel-map|--format|--volume|-P|--properties=none safe=-h|--help|--version
pw-reserve	reads -n|--name|-a|--appname|-p|--priority=none
pw-top	reads
pw-v4l2	op1=cmd -r|-s|-p=none safe=-h
pwd	ruled reads
pwdx	reads
pwgen	reads -H|--sha1=read -N|--num-passwords|-r|--remove-chars=none
pwn	ops=none -o|--output=write safe=-h|--help
pwn checksec|cyclic|errno|hex|unhex|phd|constgrep|version|disasm|elfdiff|elfpatch|template	reads --file=read -c|--context|-a|--alphabet|-n|--length|-l|-o|--offset|-w|--width|-s|--skip|--highlight|--host|--port|--user|--pass|--password|--path|--color=none
pwn asm|shellcraft|scramble	ops=read -o|--out|--output=write -i|--infile=read -c|--context|-v|--avoid|-e|--encoder|-f|--format|--address=none -r|--run>ops=code
pwn debug	op1=none -x=code --exec=cmd --pid|--process|--sysroot|-c|--context=none
pwn pwnstrip	ops=read -o|--output=write -p|--patch=none
pwn disablenx	ops=write
pwn update	net --install>later
pwn libcdb	net ops=none -t|--hash_type|-s|--symbols|-o|--offset=none
pwqgen	reads
pycodestyle	reads --config=read
pydoc	ops=code -p=dest -n=dest -k=none
pydocstyle	reads --config=read
pygmentize	ops=read -o=write -l|-f|-O|-P|-F|-S|-a=none -x
pylint	--rcfile=code --init-hook|--load-plugins|--evaluation|--extension-pkg-allow-list|--extension-pkg-whitelist=code --output=write --disable|--enable|-d|-e|--ignore|--ignore-patterns|--ignore-paths|-j|--jobs|--output-format|-f|--msg-template|--fail-under|--fail-on|--py-version|--max-line-length|-r|--reports|-s|--score|--persistent|--recursive|--suggestion-mode|--unsafe-load-any-extension|--analyse-fallback-blocks|--clear-cache-post-run|--ignored-modules|--limit-inference-results|--confidence=none safe=-h|--help|--version|--long-help|--list-msgs|--list-msgs-enabled|--list-groups|--list-conf-levels|--list-extensions|--full-documentation|--help-msg
pytest	ops=code -c|--config-file|-p|--confcutdir|--rootdir=code --basetemp=write --junit-xml|--junitxml|--result-log|--log-file|--resultlog|--debug=write -k|-m|-o|--override-ini|-W|--pythonwarnings|--durations|--maxfail|--tb|--import-mode|--deselect|--ignore|--ignore-glob|--log-level|--log-cli-level|--log-format|--log-date-format|--show-capture|--capture|--color|--code-highlight|-n|--numprocesses|--dist|--cov|--cov-report|--randomly-seed|-r=none
python	ruled op1=code op2+=none -c=code -m=code -W=none -X=none safe=-h|--help|-V|--version
python3	ruled op1=code op2+=none -c=code -m=code -W=none -X=none safe=-h|--help|-V|--version
q	ops=none -S|--save-db-to-disk=write -q|--query-filename=read -d|--delimiter|-D|--output-delimiter|-E|--output-encoding|-e|--encoding|-Q|--query-encoding|-m|--mode|-w|--input-quoting-mode|-W|--output-quoting-mode|-c|--column-count|-M|--max-column-length-limit|-f|--formatting|-C|--caching-mode=none safe=-h|--help|-v|--version
qalc	reads -f|--file=read -s|--set=none -b|--base=none
qcp	ops=read -e|--editor|--ls|--command=sh -f|--format|-o|--options|--sort|--time=none safe=--help|--version|--dummy
qdbus	op3+=code --bus=dest --system --literal
qemu-img	ruled ops=none safe=-h|--help|-V|--version
qemu-img create	ruled op1=write op2=none -f|-F|-o=none -b=read -u -q
qemu-img convert	ruled ops=read last=write -f|-O|-o|-s|-l|-S|-t|-T|-m|-F|-r|--target-format-options=none -B=read
qemu-img info|compare|map|measure	ruled reads -f|-F|-o|-l|--output=none
qemu-img bench	ruled ops=read -w>ops=write -c|-d|-f|-o|-s|-S|-t|-i|--pattern|--flush-interval=none
qemu-img check	ruled ops=read -r=none -f|--output|-T=none
qemu-img resize|commit|rebase|amend|snapshot|dd|bitmap	ruled ops=write -f|-F|-b|-o|-s|-a|-c|-d|-l|-t|-T=none
qemu-system-i386	net ops=write -hda|-hdb|-hdc|-hdd|-drive|-blockdev|-mtdblock|-sd|-pflash|-fda|-fdb|-fsdev|-virtfs|-pidfile|-D|-mem-path|-writeconfig|-chardev=write -kernel|-initrd|-bios|-cdrom|-dtb|-option-rom|-L|-chroot=read -readconfig|-plugin=code -vnc|-spice|-serial|-parallel|-monitor|-qmp|-qmp-pretty|-gdb|-incoming|-netdev|-nic|-net|-mon|-debugcon=dest -acpitable=read -append|-device|-m|-smp|-cpu|-machine|-M|-display|-boot|-name|-d|-trace|-object|-accel|-runas|-k|-usbdevice|-rtc|-global|-audiodev|-vga|-sandbox|-msg|-add-fd|-semihosting-config|-watchdog-action|-action|-overcommit|-icount|-numa|-uuid|-smbios|-fw_cfg|-loadvm|-iscsi|-tpmdev|-prom-env|-g|-echr|-set|-run-with|-compat|-dfilter|-seed|-xen-domid|-audio=none safe=-h|-help|--help|-version|--version
qemu-system-riscv64	net ops=write -hda|-hdb|-hdc|-hdd|-drive|-blockdev|-mtdblock|-sd|-pflash|-fda|-fdb|-fsdev|-virtfs|-pidfile|-D|-mem-path|-writeconfig|-chardev=write -kernel|-initrd|-bios|-cdrom|-dtb|-option-rom|-L|-chroot=read -readconfig|-plugin=code -vnc|-spice|-serial|-parallel|-monitor|-qmp|-qmp-pretty|-gdb|-incoming|-netdev|-nic|-net|-mon|-debugcon=dest -acpitable=read -append|-device|-m|-smp|-cpu|-machine|-M|-display|-boot|-name|-d|-trace|-object|-accel|-runas|-k|-usbdevice|-rtc|-global|-audiodev|-vga|-sandbox|-msg|-add-fd|-semihosting-config|-watchdog-action|-action|-overcommit|-icount|-numa|-uuid|-smbios|-fw_cfg|-loadvm|-iscsi|-tpmdev|-prom-env|-g|-echr|-set|-run-with|-compat|-dfilter|-seed|-xen-domid|-audio=none safe=-h|-help|--help|-version|--version
qemu-system-x86_64	net ops=write -hda|-hdb|-hdc|-hdd|-drive|-blockdev|-mtdblock|-sd|-pflash|-fda|-fdb|-fsdev|-virtfs|-pidfile|-D|-mem-path|-writeconfig|-chardev=write -kernel|-initrd|-bios|-cdrom|-dtb|-option-rom|-L|-chroot=read -readconfig|-plugin=code -vnc|-spice|-serial|-parallel|-monitor|-qmp|-qmp-pretty|-gdb|-incoming|-netdev|-nic|-net|-mon|-debugcon=dest -acpitable=read -append|-device|-m|-smp|-cpu|-machine|-M|-display|-boot|-name|-d|-trace|-object|-accel|-runas|-k|-usbdevice|-rtc|-global|-audiodev|-vga|-sandbox|-msg|-add-fd|-semihosting-config|-watchdog-action|-action|-overcommit|-icount|-numa|-uuid|-smbios|-fw_cfg|-loadvm|-iscsi|-tpmdev|-prom-env|-g|-echr|-set|-run-with|-compat|-dfilter|-seed|-xen-domid|-audio=none safe=-h|-help|--help|-version|--version
qgis	ops=edit --code=code -p|--project=edit --snapshot|--dxf-export=write --profiles-path|--configpath|--optionspath|--authdbdirectory=write --globalsettingsfile|--customizationfile=read -l|--lang|-e|--extent|-w|--width|-h|--height|--profile|--dxf-scale-denom|--dxf-symbology-mode|--dxf-encoding|--dxf-map-theme|--dxf-preset|--dxf-extent|--take-screenshots|--screenshots-categories=none safe=--help|-?
qgis_process	ops=none safe=-h|--help|-v|--version
qgis_process list|help|plugins	reads
qgis_process run	op1=code op2+=none
qjoypad	reads --device=read
# a project file runs system() calls while it is read
qmake	ops=code -o=write -spec|-t|-tp|-qtconf=read -cache=write -set|-unset=none safe=-query|-v|-version|-h|-help
qmmp	reads --volume=none
qmv	ops=delete -e|--editor|--ls|--command=sh -f|--format|-o|--options|--sort|--time=none safe=--help|--version|--dummy
qoitopam	reads
qpdf	op1=read op2=write --replace-input>op1=write --password|--encrypt|--pages|--rotate|--collate|--split-pages|--object-streams|--compression-level|--decode-level|--stream-data|--keep-files-open|--min-version|--force-version|--remove-attachment|--show-object|--show-attachment|--oi-min-width|--oi-min-height|--oi-min-area=none --password-file|--add-attachment|--copy-attachments-from|--overlay|--underlay|--update-from-json=read --job-json-file=code --json-output|--json-stream-prefix=write safe=--check|--show-npages|--show-encryption|--json|--is-encrypted|--requires-password|--list-attachments|--help|--version|--show-pages|--show-xref|--show-linearization|--check-linearization|--show-object|--show-attachment|--filtered-stream-data|--raw-stream-data|--copyright
qrencode	ops=none -o|--output=write -r|--read-from=read -s|--size|-l|--level|-v|--symversion|-m|--margin|-d|--dpi|-t|--type|--foreground|--background=none safe=-h|--help|-V|--version
qrttoppm	reads
qsub	later op1=code op2+=none -o|-e=write -N|-q|-l|-v|-j|-A|-M|-m|-W|-t|-p|-a|-c|-r|-u|-b|-C|-P|-pe|-sync|-hold_jid|-J=none -S|-d|-D|-wd=read
qtchooser	ops=none -run-tool=cmd -qt=none -install=none safe=-l|-list-versions|-print-env|-h|-help
# opening a project runs its build-system configure step
qtcreator	ops=edit -settingspath=write -installsettingspath=read -pid|-load|-noload|-color|-test|-theme|-block=none -client -lastsession safe=-help|-version
quilt	ops=none --quiltrc=code safe=-h|--help|--version
quilt edit	ops=edit --quiltrc=code
quilt import	ops=read -P|-p=none --quiltrc=code
quilt series|applied|unapplied|top|next|previous|files|patches|annotate|graph	reads -p|-P|-U|-C|-z=none
quilt diff	ops=none --diff=sh -p|-P|-U|-C|--combine=none --quiltrc=code
quilt mail	net ops=none --mbox=write --send --from|--sender|--prefix|--to|--cc|--subject|-m|-M=none --quiltrc=code
quota	reads
quotacheck	later ops=read -F|--format=none
qutebrowser	net ops=dest -B|--basedir=write -C|--config-py=code -s|--set=none -r|--restore|--target|--backend|--desktop-file-name|-l|--loglevel|--logfilter|--loglines|--debug-flag|--qt-flag|--qt-arg=none --untrusted-args safe=-h|--help|-V|--version
r	op1=code op2+=none -e|--eval=code -l|--packages=code -L|--libpath=read safe=-h|--help|-V|--version
r2e	net ops=none -c|--config=code -d|--data=write safe=-h|--help|-v|--version
r2e opmlexport	op1=write -c|--config=code -d|--data=write
r2e list	reads -c|--config=read -d|--data=read
rabbitmq-diagnostics	net ops=none -n|--node=dest --erlang-cookie|-t|--timeout|--longnames=none safe=-h|--help|--version
rabbitmq-plugins	later net ops=none -n|--node=dest --erlang-cookie|-t|--timeout=none safe=-h|--help|--version
rabbitmq-plugins list|directories|is_enabled|help|version	reads net
rabbitmq-queues	net ops=none -n|--node=dest --erlang-cookie|-t|--timeout=none safe=-h|--help|--version
rabbitmq-upgrade	later net ops=none -n|--node=dest --erlang-cookie|-t|--timeout=none safe=-h|--help|--version
rabbitmqctl	later net ops=none -n|--node=dest --erlang-cookie|-t|--timeout|-p|--vhost=none safe=-h|--help|--version|--dry-run
rabbitmqctl list_queues|list_exchanges|list_bindings|list_connections|list_channels|list_consumers|list_users|list_vhosts|list_permissions|list_user_permissions|list_policies|list_parameters|list_global_parameters|list_operator_policies|list_topic_permissions|list_user_topic_permissions|list_vhost_limits|list_user_limits|status|cluster_status|environment|report|version|help|node_health_check|ping|await_startup|authenticate_user|list_feature_flags|list_unresponsive_queues|list_deprecated_features	reads net -n|--node=none -p|--vhost=none
rabbitmqctl eval	net op1=code -n|--node=dest
rabbitmqctl export_definitions	net op1=write -n|--node=dest
rabbitmqctl import_definitions	later net op1=read -n|--node=dest
racket	op1=code op2+=none -e|--eval|-f|--load|-t|--require|-l|--lib|-p|-r|--script|-u|--require-script|-k|-Y|-I|-X|--collects|-S|--search|-A|--addon|-G|--config=code -C|--main -W|--warn|-O|--stdout|-L|--syslog|-N|--name|-j=none safe=-h|--help|-v|--version
raco	ops=none safe=-h|--help
raco pkg	later net ops=none
raco make|setup|test|expand|check-requires|decompile|demod|ctool	ops=code -o=write
raco exe	ops=code -o=write --ico|--icns=read
raco distribute	op1=write op2+=read
raco docs|help|doc	reads
radeontop	-d|--dump=write -b|--bus|-t|--ticks|-l|--limit|-i|--dump-interval=none -p|--path=read safe=-h|--help|-v|--version
rails	ruled op1=code op2+=none -e|--environment=none safe=-h|--help|-v|--version
rails new	ruled net op1=write -m|--template=code --rc=read -d|--database|-j|--javascript|-c|--css|-a|--asset-pipeline|-r|--ruby|-n|--name=none safe=-h|--help|-p|--pretend
rails server|s	ruled net -b|--binding|-p|--port=dest -e|--environment|-u|--using=none -P|--pid=write -c|--config=code
rails console|c|dbconsole|db	ruled ops=none -e|--environment=none
rails runner|r	ruled op1=code op2+=none -e|--environment=none
rails generate|g|destroy|d	ruled ops=none safe=-p|--pretend|-h|--help
rails test|t	ruled ops=code
rails version|help	ruled reads
rails credentials:edit|credentials:show|encrypted:edit	ruled ops=none --environment|-e=none
rake	ruled ops=code -f|--rakefile|-R|--rakelibdir|-e|--execute|-p|--execute-print|-E|--execute-continue|-r|--require=code -I|--libdir|-C|--directory=read -j|--jobs|--backtrace|--suppress-backtrace=none safe=-h|--help|-V|--version
raku	op1=code op2+=none -e=code -I=read -M=code --doc|--target|--optimize|--encoding|--repl-mode=none safe=-h|--help|-v|--version
ranger	ruled ops=read --choosefile|--choosefiles|--choosedir|--logfile|--cachedir=write --selectfile=read --cmd=code -r|--confdir=code --datadir=write --copy-config=none --list-tagged-files=none safe=-h|--help|--version|--list-unused-keys
rapper	reads -i|--input|-o|--output|-I|--input-uri|-O|--output-uri|-f|--feature=none
rarcrack	reads --threads=none --type=none
rasttopnm	reads
rauc	ops=none --handler-args|--mksquashfs-args|--override-boot-slot=none -c|--conf=code --keyring|--cert|--key|--intermediate|--signing-keyring=read --mount=write safe=-h|--help|--version
rauc install	later op1=read -c|--conf=code --keyring=read
rauc status|info	reads -c|--conf=read --keyring=read --output-format=none
rauc status mark-good|mark-bad|mark-active	later ops=none
rauc bundle|resign|convert|extract|extract-signature|replace-signature|encrypt	op1=read op2=write --cert|--key|--keyring|--intermediate|--signing-keyring|--signature|--to=read -c|--conf=code
rauc write-slot	later op1=none op2=read
rauc mark-good|mark-bad|mark-active	later ops=none
rawtopgm	reads
rawtoppm	reads
rbash	ruled op1=code op2+=none -c=sh --rcfile|--init-file=code -O|-o=none safe=--help|--version
rbenv	ruled ops=none
rbenv install	ruled net ops=none
rbenv init	ruled later ops=none
rbenv exec	ruled op1=cmd
rbenv versions|version|which|whence|root|prefix|help|version-name|version-file|version-origin|completions|commands	ruled reads
rbenv global|local|shell|rehash|uninstall	ruled ops=none
rc-service	later ops=none safe=-Z|--dry-run|-l|--list|-e|--exists|-r|--resolve|-h|--help|-V|--version
rc-status	reads
rc-update	reads
rc-update add|del|delete	later ops=none
rclone	ruled net ops=none --config=read --log-file=write --password-command=sh --rc-addr=dest safe=-h|--help|-V|--version
rclone copy|copyto|sync|bisync|copyurl|rcat|mkdir|touch|check|cryptcheck|link	ruled net ops=send last=write --config|--exclude-from|--include-from|--filter-from|--files-from|--files-from-raw=read --log-file|--backup-dir|--compare-dest|--copy-dest=write --password-command=sh --exclude|--include|--filter|--suffix|--bwlimit|--transfers|--checkers|--min-age|--max-age|--min-size|--max-size|--max-depth|--max-transfer|--order-by|--retries|--timeout|--contimeout|--user-agent|--header|--log-level|--stats|--multi-thread-streams|--checksum-choice|--track-renames-strategy|--cutoff-mode=none safe=-n|--dry-run|-h|--help
rclone move|moveto	ruled net ops=delete last=write --config|--exclude-from|--include-from|--filter-from|--files-from=read --log-file|--backup-dir=write --password-command=sh --exclude|--include|--filter|--suffix|--bwlimit|--transfers|--checkers|--min-age|--max-age|--min-size|--max-size|--max-depth|--log-level=none safe=-n|--dry-run|-h|--help
rclone delete|deletefile|purge|rmdir|rmdirs|cleanup|dedupe	ruled net ops=delete --config|--exclude-from|--include-from|--filter-from|--files-from=read --log-file=write --password-command=sh --exclude|--include|--filter|--min-age|--max-age|--min-size|--max-size|--max-depth|--log-level=none safe=-n|--dry-run|-h|--help
rclone mount|nfsmount	ruled net op1=dest op2=write --config=read --log-file|--cache-dir=write --password-command=sh --vfs-cache-mode|--allow-other|--uid|--gid|--umask|--dir-perms|--file-perms=none
rclone serve	ruled net op1=none op2=send --addr=dest --config|--htpasswd|--cert|--key|--client-ca=read --user|--pass=none --log-file=write --password-command=sh
rclone ls|lsd|lsl|lsf|lsjson|size|about|md5sum|sha1sum|hashsum|version|listremotes|tree|cat|help|test|obscure	ruled reads net --config=read
rclone config	ruled later ops=none --config=write
rclone config show|file|dump|paths|providers	ruled reads --config=read
rclone selfupdate	ruled later net --output=write
rclone ncdu	ruled net ops=delete --config=read
rcs	ops=write safe=--help|--version
rcsdiff	reads
rcsmerge	ops=write safe=-p
rdesktop	net op1=dest -u|-p|-d|-c|-g|-k|-a|-x|-T|-n|-X|-V=none -s=sh -r=send safe=-h
rdfind	ops=read -deleteduplicates|-makesymlinks|-makehardlinks>ops=delete -outputname=write safe=-h|-help|--help|-v|-version|--version
rdiff-backup	net ops=read last=write --remote-schema=sh --include-globbing-filelist|--exclude-globbing-filelist|--include-filelist|--exclude-filelist|--group-mapping-file|--user-mapping-file=read --exclude|--include|--exclude-regexp|--include-regexp|-v|--verbosity|--terminal-verbosity|--api-version|-r|--restore-as-of|--at|--list-changed-since|--list-at-time|--compare-at-time=none --tempdir=write --remove-older-than>last=delete safe=-l|--list-increments|--list-changed-since|--list-at-time|--list-increment-sizes|--compare|--compare-full|--compare-hash|--verify|--test-server|-V|--version|-h|--help
rdiff-backup backup|restore	net ops=read last=write --remote-schema=sh --include-globbing-filelist|--exclude-globbing-filelist|--include-filelist|--exclude-filelist|--group-mapping-file|--user-mapping-file=read --exclude|--include|--exclude-regexp|--include-regexp|-v|--verbosity|--terminal-verbosity|--api-version|--at|--increment=none --tempdir=write
rdiff-backup list|verify|info|test|calculate|compare	reads net --remote-schema=none
rdiff-backup remove|regress	net ops=delete --remote-schema=sh --older-than=none
rdiff-backup server	net
readelf	reads
readlink	ruled reads
readpe	reads
realpath	ruled reads
reboot	ruled later ops=none safe=--help|-w|--wtmp-only
recon-ng	net -r=code -w=none --stealth --no-version --no-analytics --no-marketplace safe=-h|--help|--version
recsel	reads
redis-benchmark	net ops=code -h|-s=dest -p|-a|--user|-c|-n|-d|-P|-t|-r|-k|-l|--dbnum|--threads|--precision|--seed|-x=none --cacert|--cacertdir|--cert|--key=read safe=--help|--version
redis-cli	ruled net ops=code -h|-s|-u=dest -p|-a|--pass|--user|-n|-r|-i|-d|-D|--pattern|--count|--sni|--tls-ciphers|--tls-ciphersuites=none --eval=code --rdb|--functions-rdb=write --cacert|--cacertdir|--cert|--key=read safe=-v|--version|--help
redis-server	net op1=code --port|--bind|--tls-port|--unixsocket=dest --dir|--dbfilename|--logfile|--pidfile|--appendfilename|--appenddirname=write --loadmodule|--include=code --requirepass|--daemonize|--appendonly|--save|--protected-mode|--maxmemory|--maxmemory-policy|--loglevel|--databases|--replicaof|--masterauth|--tls-cert-file|--tls-key-file|--tls-ca-cert-file=none safe=-v|--version|-h|--help|--test-memory
redshift	reads -c=read -l|-t|-m|-O|-b|-g=none
reflex	ruled op1=cmd -r|--regex|-g|--glob|-R|--inverse-regex|-G|--inverse-glob|-d|--decoration|-t|--shutdown-timeout|--substitute=none -c|--config=code safe=-h|--help
reindexdb	net ops=none -h|--host=dest -p|--port|-U|--username|-d|--dbname|-t|--table|-i|--index|-S|--schema|-j|--jobs|--tablespace|--maintenance-db=none safe=-?|--help|-V|--version
remote-viewer	net op1=dest -t|--title|--hotkeys|-z|--zoom|--display|--spice-ca-file=none safe=-h|--help|-V|--version
rename.ul	op1=none op2=none op3+=delete safe=-n|--no-act|-h|--help|-V|--version
renice	ops=none -n|--priority|--relative=none safe=-h|--help|-V|--version
repo-add	op1=write op2+=read -k|--key=none safe=-h|--help|-V|--version
repo-remove	op1=write op2+=none -k|--key=none safe=-h|--help|-V|--version
reportbug	net ops=none -o|--output|--draftpath=write -i|--include|-A|--attach|--body-file=send -e|--editor|--mua|--mta=sh --smtphost|-B|--bts=dest -P|--pseudo-header|-s|--subject|-S|--severity|-T|--tag|--email|--realname|-H|--header|--ui|--interface|-j|--justification|--package-version|--mode|--list-cc=none safe=-h|--help|--version|-Q|--query-only
repquota	reads
reptyr	ops=none -l|-L>ops=cmd safe=-h|-V
reset	ruled reads
resize	ruled reads
resize2fs	op1=write op2=none -d|-S=none -z=write safe=-P
resolvconf	later ops=none -m|-p|-i=none safe=-h|--help
resolvectl	ruled reads safe=-h|--help|--version
resolvectl dns|domain|default-route|llmnr|mdns|dnssec|dnsovertls|nta|revert|log-level	ruled later ops=none
resolvectl flush-caches|reset-statistics|reset-server-features	ruled ops=none
resolveip	reads
restic	ruled net ops=none -r|--repo|--repository=dest --repository-file|-p|--password-file|--cacert|--tls-client-cert|--key-hint=read --password-command=sh --cache-dir=write -o|--option|--limit-upload|--limit-download|--pack-size|--compression|--retry-lock|-v|--verbose=none safe=-h|--help
restic backup	ruled net ops=send -r|--repo|--repository=dest --repository-file|-p|--password-file|--cacert|--tls-client-cert|--exclude-file|--iexclude-file|--files-from|--files-from-verbatim|--files-from-raw|--exclude-if-present=read --password-command=sh --cache-dir=write --tag|--host|-H|-e|--exclude|--iexclude|--parent|--stdin-filename|--time|-o|--option|--limit-upload|--compression|--read-concurrency|--exclude-larger-than=none safe=-n|--dry-run|-h|--help
restic restore	ruled net op1=none -t|--target=write -r|--repo|--repository=dest --repository-file|-p|--password-file|--cacert=read --password-command=sh -e|--exclude|-i|--include|--iexclude|--iinclude|--host|-H|--path|--tag|-o|--option=none safe=--dry-run|-h|--help
restic mount	ruled net op1=write -r|--repo|--repository=dest --repository-file|-p|--password-file=read --password-command=sh --host|-H|--path|--tag|-o|--option=none
restic forget|prune	ruled net ops=none -r|--repo|--repository=dest --repository-file|-p|--password-file=read --password-command=sh -l|--keep-last|-H|--keep-hourly|-d|--keep-daily|-w|--keep-weekly|-m|--keep-monthly|-y|--keep-yearly|--keep-within|--keep-within-hourly|--keep-within-daily|--keep-within-weekly|--keep-within-monthly|--keep-within-yearly|--keep-tag|--host|--tag|--path|-g|--group-by|--max-unused|--max-repack-size=none safe=-n|--dry-run|-h|--help
restic snapshots|ls|find|diff|stats|check|cat|version|dump|list	ruled reads net -r|--repo|--repository|--repository-file|-p|--password-file=read --host|-H|--path|--tag|--mode=none
restic init|copy|rewrite|unlock|recover|repair|migrate|tag	ruled net ops=none -r|--repo|--repository|--from-repo=dest --repository-file|-p|--password-file|--from-repository-file|--from-password-file=read --password-command|--from-password-command=sh
restic key	ruled later net ops=none -r|--repo|--repository=dest --repository-file|-p|--password-file|--new-password-file=read --password-command=sh --host|--user=none
restic key list	ruled reads net -r|--repo|--repository=read --repository-file|-p|--password-file=read
restic self-update	ruled later net --output=write
restic generate	ruled --man|--bash-completion|--zsh-completion|--fish-completion|--powershell-completion=write
restorecon	ops=perm -f=read -e=none safe=-n|-h
restorecond	later -f=read safe=-h
retroarch	ops=read -c|--config=read -L|--libretro|--appendconfig=code -s|--save|-S|--savestate|-r|--record|-R|--bsvrecord|--log-file|--max-frames-ss-path=write --recordconfig=read --subsystem=none -H|--host|-C|--connect|--port=dest --nick|-e|--entryslot|--size|--max-frames|-P|--bsvplay=none safe=-h|--help|-v|--version|--features
retry	ruled op1=cmd -t|--times|-d|--delay|-u|--until|-w|--while|-m|--message=none safe=-h|--help
reuse	ops=none --root=read safe=-h|--help|--version
reuse annotate|addheader	ops=write -c|--copyright|-l|--license|-y|--year|-s|--style|--copyright-style|-t|--template|--contributor=none
reuse download	net ops=none -o|--output=write
reuse spdx	-o|--output=write --creator-person|--creator-organization=none
reuse lint|supported-licenses	reads
reuse init	ops=write
rev	ruled reads
rfkill	ruled reads
rfkill block|unblock|toggle	ruled later ops=none
rg	ruled op1=none --pre|--hostname-bin=sh --pre-glob|-e|--regexp|-g|--glob|--iglob|-t|--type|-T|--type-not|--type-add|--type-clear|-r|--replace|-j|--threads|-m|--max-count|-A|--after-context|-B|--before-context|-C|--context|-M|--max-columns|-d|--max-depth|--max-filesize|--path-separator|--sort|--sortr|--colors|--color|-E|--encoding|--engine|--dfa-size-limit|--regex-size-limit|--field-context-separator|--field-match-separator|--context-separator|--hyperlink-format|--generate=none --ignore-file|-f|--file=read safe=-h|--help|-V|--version|--type-list
rgb3toppm	reads
rgrep	reads -f|--file=read -e|--regexp|-m|--max-count|-A|-B|-C|--context|--include|--exclude|--exclude-dir|--exclude-from|--label|--color|--colour|-d|--directories|-D|--devices|--binary-files=none
rhash	-o|--output|-l|--log|-u|--update=write --template=read --printf|-p|--bt-announce|--bt-piece-length|--path-separator|--max-depth|--accept|--exclude|--crc-accept|--hash-type=none safe=-h|--help|-V|--version|--list-hashes
ri	reads -d|--doc-dir|--dump=read -f|--format|-w|--width=none
rig	reads -c=none -d=read
ripmime	-i=read -d=write -p|--prefix|--postfix|--mailbox|--name-by-type=none safe=--version|-V|--help
rkdeveloptool	ops=read
rkdeveloptool db|ul|wl|wlx|gpt|prm|ef|rd|pack|unpack|tagspl	later ops=read
rkdeveloptool rl	op1=none op2=none op3=write
rkdeveloptool ld|ppt|rid|rfi|rci|rcb|td|h|v	reads
rkhunter	-l|--logfile|--tmpdir|--dbdir=write --configfile=code --update>net --propupd>later --rwo|--report-warnings-only|--enable|--disable|--cronjob|--skip-keypress|--sk|--lang|--language|--display-logfile|--appendlog|--pkgmgr|--hash|--rootdir|-r|--bindir=none safe=-h|--help|-V|--version|--list|--config-check|-C
rlatopam	reads
rletopnm	-alphaout|--alphaout=write
rlog	reads
rlwrap	ruled op1=cmd -f|--file=read -H|--history-filename|-l|--logfile=write -z|--filter=sh -P|--pre-given|-S|--substitute-prompt|-C|--command-name|-e|--extra-char-after-completion|-O|--only-cook|-w|--wait-before-prompt|-s|--histsize|-b|--break-chars|-q|--quote-characters|-g|--forget-matching|-M|--multi-line-ext|-t|--set-term-name|-D|--history-no-dupes=none safe=-h|--help|-v|--version
rm	ruled ops=delete safe=--help|--version
rmdir	ruled ops=delete safe=--help|--version
rmlint	ops=read -o|--output|-O|--add-output=write -c|--config|-S|--rank-by|-T|--types|-a|--algorithm|-s|--size|-d|--max-depth|-N|--newer-than|-y|--sort-by|-u|--limit-mem=none --dedupe|--is-reflink>ops=write safe=-h|--help|--version|--show-man
rmmod	later ops=none safe=-h|--help|-V|--version
rnano	ops=edit -Y|--syntax|-T|--tabsize|-r|--fill|-Q|--quotestr|-X|--wordchars|-J|--guidestripe=none safe=-h|--help|-V|--version
rofi	-modi|-modes|-combi-modi|-combi-modes|-config|-theme-str|-plugin-path=code -cache-dir=write -rasi-validate=read -run-command|-run-shell-command|-ssh-command|-window-command|-terminal|-run-list-command=sh -theme=read -show|-e|-p|-mesg|-filter|-select|-lines|-location|-font|-format|-sep|-matching|-sorting-method|-monitor|-w=none safe=-h|-help|--help|-v|-version|-dump-config|-dump-theme|-list-keybindings
route	ruled reads -A=none
route add|del	ruled later ops=none
routel	reads
rpcclient	net op1=dest -c|--command=code -U|--user|-W|--workgroup|-p|--port|-d|--debuglevel|--password|-O|--socket-options|-n|--netbiosname|-i|--scope|-R|--name-resolve|-m|--max-protocol|--option|--realm=none -I|--dest-ip=dest -A|--authentication-file|-s|--configfile=read -l|--log-basename=write safe=-?|--help|-V|--version
rpcinfo	net ops=none -d>later -T|-a=none
rpm	ruled later ops=read --root|--dbpath=write --rcfile|--macros|--load|-D|--define|-E|--eval=code --pipe=sh --ftpproxy|--httpproxy=dest --ftpport|--httpport|--qf|--queryformat|--excludepath|--prefix|--relocate|--target=none safe=-q|--query|-V|--verify|-K|--checksig|--showrc|--version|--help|-?|--test|--querytags
rpm2cpio	reads
rpmbuild	ops=code -D|--define|--macros|--rcfile|-E|--eval=code --buildroot|--root=write --pipe=sh --target|--with|--without|--dbpath|--scm=none safe=--showrc|--version|--help|-?|--nobuild
rpmkeys	ops=read --import|--delete>later --root|--dbpath=write -D|--define|--macros|--rcfile=code safe=-K|--checksig|--list|--export|--version|--help|-?
rpmspec	ops=code -D|--define|--macros|--rcfile=code --target|--qf|--queryformat|--with|--without=none safe=--version|--help|-?
rr	ruled op1=cmd -A|--microarch|-C|--checksum|-D|--dump-on|-T|--dump-at|-W|--wait-secs=none
rr record	ruled ops=cmd -o|--output-trace-dir=write -c|--num-cpu-ticks|-e|--num-events|--env|-b|--bind-to-cpu|--ignore-signal|--syscall-buffer-sig|--disable-cpuid-features|--disable-cpuid-features-ext|--disable-cpuid-features-xsave|--setuid-sudo|--ignore-nested|--nested|--asan|--tsan=none
rr replay	ruled op1=read -x=code -s|--dbgport=dest -d|--debugger=sh -g|--goto|-p|--onprocess|-f|--onfork|-e|--trace|--stats=none
rr pack	ruled ops=write
rr ps|dump|sources|traceinfo|buildid|help	ruled reads
rspamc	net ops=send -h|--connect=dest -e|--execute=sh -P|--password|-u|--user|-d|--deliver|-F|--from|-r|--rcpt|-i|--ip|-H|--hostname|-t|--timeout|-n|--max-requests|-S|--settings|--settings-id|--queue-id|--header|--sort|-f|--flag|-w|--weight|-c|--classifier|--helo=none safe=--help|-v|--version
rspec	ops=code -r|--require|-O|--options=code -I|--default-path=read -o|--out=write -e|--example|--example-matches|-t|--tag|-f|--format|-P|--pattern|--exclude-pattern|--seed|--order|--failure-exit-code|--error-exit-code|--drb-port|-l|--line_number=none safe=-v|--version|-h|--help
rsstail	net -u=dest -i|-n|-x|-A|-Z|-o|-b=none
rsync	ruled net last=write --remove-source-files>ops=delete --delete|--del|--delete-before|--delete-during|--delete-delay|--delete-after|--delete-excluded>last=delete -e|--rsh|--rsync-path=sh --password-file|--exclude-from|--include-from|--files-from|--read-batch|--compare-dest|--copy-dest|--link-dest=read -f|--filter|--exclude|--include|--suffix|--chown|--usermap|--groupmap|--chmod|--bwlimit|--max-size|--min-size|--timeout|--contimeout|--port|--sockopts|--out-format|--log-file-format|--info|--debug|-M|--remote-option|--iconv|--protocol|--checksum-choice|--cc|--compress-choice|--zc|--compress-level|--zl|--skip-compress|-B|--block-size|--max-delete|-@|--modify-window|--outbuf|--stop-after|--stop-at|--max-alloc=none --early-input=read --log-file|--backup-dir|--partial-dir|-T|--temp-dir|--write-batch|--only-write-batch=write --address=dest --config=code safe=-n|--dry-run|--list-only|--help|-V|--version
rtcwake	later ops=none -m|--mode|-s|--seconds|-t|--time|--date=none -d|--device|-A|--adjfile=read safe=-n|--dry-run|-h|--help|-V|--version
rtl_sdr	op1=write -f|-s|-d|-g|-b|-n|-p|-D=none
rtmon	ops=none op2=write -family=none
rtmpdump	net -r|--rtmp|-n|--host|-W|--swfVfy|-s|--swfUrl|-t|--tcUrl|-p|--pageUrl|-S|--socks|-i|--url=dest -o|--flv=write -c|--port|-l|--protocol|-y|--playpath|-a|--app|-C|--conn|-T|--token|-j|--jtv|-u|--subscribe|-A|--start|-B|--stop|-b|--buffer|-k|--skip|-f|--flashVer|-m|--timeout|-w|--swfhash|-x|--swfsize|-d|--auth=none safe=-h|--help
rtorrent	net ops=read -d=write -s=write -o|-O=code -b|-i=dest -p=none -n
rtv	net -s=none -l=dest --log=write --config|--theme=read --copy-config|--copy-mailcap safe=-h|--help|-V|--version|--list-themes
rubocop	ops=read -a|--autocorrect|--auto-correct|--safe-auto-correct|-A|--autocorrect-all|--auto-correct-all|-x|--fix-layout>ops=write -c|--config|-r|--require=code -o|--out|--cache-root=write -f|--format|--only|--except|--exclude-limit|-s|--stdin|--fail-level|-C|--cache=none safe=-h|--help|-v|--version|-V|--verbose-version|-L|--list-target-files|--show-cops|--show-docs-url
ruby	ruled op1=code op2+=none -e|-r=code -I|-C|-X=read -i>ops=write -E|--encoding|-F|--disable|--enable|--external-encoding|--internal-encoding=none safe=-h|--help|-v|--version|-c
run-mailcap	reads --action=none safe=--norun
run_init	later op1=cmd
runcon	op1=cmd -u|--user|-r|--role|-t|--type|-l|--range=none safe=--help|--version
runit	later
runlevel	reads
runlim	op1=cmd -o|--output-file=write -s|--space-limit|-t|--time-limit|-r|--real-time-limit=none safe=-h|--help|--version
runsv	ops=code safe=-h|--help
runsvchdir	later op1=none safe=-h|--help
runsvdir	ops=code safe=-h|--help
runuser	ruled op1=cmd -c|--command=sh --session-command=sh -s|--shell=sh -u|--user=none -g|--group=none -G|--supp-group=none -w|--whitelist-environment=none safe=-h|--help|-V|--version
rustc	-o=write --out-dir=write --emit|--print=write -l=none -C|--codegen=code --extern=code -L=read --crate-name=none --crate-type=none --edition=none --cfg=none --check-cfg=none --target=none --cap-lints=none -A|--allow|-W|--warn|-D|--deny|-F|--forbid=none --explain=none -Z=none safe=-h|--help|-V|--version|--explain
rustdoc	-o|--out-dir|--output=write --test-run-directory|--markdown-css|--html-in-header|--html-before-content|--html-after-content=read --extern-html-root-url=none --test>ops=code --extern=code -L=read -C|--codegen=code --crate-name=none --crate-type=none --edition=none --cfg=none --target=none -Z=none -w|--output-format=none --test-args=none safe=-h|--help|-V|--version
rustfmt	ops=write --config-path=read --config=none --edition=none --style-edition=none --emit=none --color=none --print-config=none safe=--check|-h|--help|-V|--version
s3cmd	ruled net ops=dest -c|--config|--files-from=read --add-destination=dest --upload-id|-D|--restore-days|--restore-priority|--max-delete|--limit|--default-mime-type|--server-side-encryption-kms-id|--add-encoding-exts|--multipart-chunk-size-mb|--ws-index|--ws-error|--cache-file=none --exclude-from|--include-from|--rexclude-from|--rinclude-from=read --exclude|--include|--rexclude|--rinclude=none --mime-type|--add-header|--remove-header|--acl-grant|--acl-revoke|--access_key|--secret_key|--access_token|--region|--bucket-location|--host|--host-bucket|--storage-class|--encoding|--expiry-date|--expiry-days|--expiry-prefix=none --proxy-host=dest --configure>later safe=-h|--help|--version|-n|--dry-run|--dump-config
s3cmd ls|la|du|info|listmp|getlifecycle|cflist|cfinfo|cfinvalinfo|ws-info|getpolicy|getcors|signurl	ruled reads net
s3cmd put	ruled net ops=send last=dest safe=-n|--dry-run
s3cmd get	ruled net ops=dest last=write safe=-n|--dry-run
s3cmd sync	ruled net ops=send last=write --delete-removed>last=delete --exclude-from|--include-from=read safe=-n|--dry-run
sa	-s|--merge>ops=write --other-usracct-file|--other-savacct-file|--other-acct-file=read -v|--ahz=none safe=-h|--help|-V|--version
sacct	reads net
sacctmgr	later net ops=none safe=-h|--help|-V|--version|-r|--readonly
sacctmgr list|show	reads net
sacctmgr dump	net ops=write
salloc	net op1=cmd -F|--nodefile|--bbf|--container=read -A|--account|-p|--partition|-N|--nodes|-n|--ntasks|-t|--time|-J|--job-name|-c|--cpus-per-task|--mem|--mem-per-cpu|-w|--nodelist|-x|--exclude|-C|--constraint|--gres|-q|--qos|-G|--gpus|--begin|-d|--dependency|-L|--licenses|-M|--clusters|--reservation|--uid|--gid=none -D|--chdir=read safe=-h|--help|-V|--version|--usage
samtools	ops=read -o=write safe=--help|--version
samtools view|sort|cat|dict|calmd|addreplacerg|collate|ampliconclip|consensus|mpileup|depad|fqidx|phase|split	ops=read -o|--output=write -U=write -f=none -F=none -q=none -T=read --reference=read -b=none
samtools index|faidx	op1=read op2+=write -o|--output=write
samtools merge	op1=write -o=write -b=read
samtools fixmate|markdup|rmdup	last=write
samtools fastq|fasta|bam2fq	-1|-2|-0|-s|-o=write
samtools reheader	op1=read -i|--in-place>op2=write
samtools flagstat|idxstats|stats|depth|coverage|tview|quickcheck|bedcov|view-header	reads
sass	ops=write -I|--load-path=read -r|--require=code --cache-location=write -t|--style|-E|--default-encoding|--precision=none safe=-h|-?|--help|-v|--version|-c|--check
sattach	reads net
sbatch	ruled net later op1=code op2+=none -o|--output=write -e|--error=write -i|--input|--bbf|--export-file|-F|--nodefile|--container=read -b --wrap=sh -D|--chdir=read -A|--account|-p|--partition|-N|--nodes|-n|--ntasks|-t|--time|-J|--job-name|-c|--cpus-per-task|--mem|--mem-per-cpu|-w|--nodelist|-x|--exclude|-C|--constraint|--gres|-q|--qos|-G|--gpus|--begin|-d|--dependency|-a|--array|-L|--licenses|-M|--clusters|--reservation|--export|--mail-type|--mail-user|--uid|--gid=none safe=-h|--help|-V|--version|--usage|--test-only
sbcast	net op1=send op2=write --exclude|-F|--fanout|-j|--jobid|-s|--size|-t|--timeout=none safe=-h|--help|-V|--version
sbcl	ops=none --script=code --load=code --eval=code --userinit=code --sysinit=code --core=read --dynamic-space-size|--control-stack-size|--tls-limit=none safe=--help|--version
sbigtopgm	reads
sbuild	net ops=code --build-dir=write --chroot-setup-commands|--starting-build-commands|--pre-build-commands|--post-build-commands|--finished-build-commands|--build-failed-commands|--anything-failed-commands|--chroot-cleanup-commands|--pre-realbuild-commands|--post-realbuild-commands=sh -c|--chroot|-d|--dist|--arch|--host|--build|-j|--jobs|--debbuildopts|--debbuildopt|--extra-repository|--extra-repository-key|--build-dep-resolver|-m|--maintainer|-e|--uploader|-k|--keyid|--chroot-mode=none --extra-package=read safe=-h|--help|--version
sc_analysis_dump	reads
sc_tracediff	reads
sc_ttlexp	reads
sc_warts2json	reads
sc_warts2pcap	-o=write -s=none
sc_warts2text	reads
sc_wartscat	-o=write
sc_wartsdump	reads
sc_wartsfilter	-i=read -o=write -a|-t=none
scamper	net ops=dest -o=write -f=read -P|-R=dest -U|-e|-d=write -c|-I|-O|-p|-w|-M|-l|-L|-C|-F|-n|-i=none safe=-?|-v
scan-build	op1=cmd -o=write --use-cc|--use-c++=sh --html-title=none -enable-checker|-disable-checker|-maxloop|-constraints|-store|-load-plugin=none safe=-h|--help|--help-checkers
scancel	net ops=none -A|--account|-n|--name|-p|--partition|-q|--qos|-s|--signal|-t|--state|-u|--user|-w|--nodelist|-M|--clusters|--reservation|--wckey=none safe=-h|--help|-V|--version|--usage
scanimage	-o|--output-file=write --batch=write -i|--icc-profile=read -d|--device-name|--format|--batch-start|--batch-count|--batch-increment|--resolution|--mode|-x|-y|-l|-t=none safe=-L|--list-devices|-n|--dont-scan|-T|--test|-A|--all-options|-h|--help|-V|--version|-f|--formatted-device-list
sccache	ruled op1=cmd --stats-format=none --package-toolchain=read safe=-s|--show-stats|-h|--help|-V|--version|--dist-status
sccmap	-o=write safe=-?
scdoc	reads
schroot	ruled op1=cmd -s|--shell=sh -c|--chroot|-u|--user|-n|--session-name|-o|--option|-d|--directory=none -b|--begin-session|-e|--end-session|-r|--run-session>ops=none safe=-l|--list|-i|--info|--config|--location|-h|--help|-V|--version
scim	reads -c|--config|-e|--engines|-f|--frontend=none
scontrol	later net ops=none -M|--clusters|-u|--uid=none safe=-h|--help|-V|--version
scontrol show|ping|listpids|version|pidinfo|getaddrs|help	reads net
scp	ruled net ops=send last=write -i=read -F=code -o=sh -S=sh -D=sh -J=dest -P=none -l=none -c=none -X=none
scrapy	ops=none --logfile|--profile|--lsprof|--pidfile=write -s|--set|-L|--loglevel=none safe=-h|--help
scrapy crawl	net ops=none -o|--output|-O|--overwrite-output|--logfile=write -a|-s|--set|-L|--loglevel|-t|--output-format=none
scrapy runspider	net op1=code op2+=none -o|--output|-O|--overwrite-output|--logfile=write -a|-s|--set|-L|--loglevel|-t|--output-format=none
scrapy fetch|view	reads net
scrapy shell	net ops=dest -c=code -s|--set|--spider=none
scrapy startproject|genspider	ops=write
scrapy settings|version|list	reads
scrapy check|bench	net ops=none
scrapy edit	ops=edit
screen	ruled op1=cmd -c=code -Logfile=write -X>ops=sh -S|-e|-h|-p|-t|-T=none -s=sh safe=-ls|-list|-v|--version|-help
screenfetch	-S=sh -a=read -o|-d|-D|-A|-c=none -u>net safe=-h|--help|-V|--version
screenkey	reads
script	ruled op1=write -c|--command=sh -T|--log-timing|-I|--log-in|-O|--log-out|-B|--log-io=write -E|--echo|-m|--logging-format|-o|--output-limit=none safe=-h|--help|-V|--version
scriptlive	ops=code -t|--timing=read -T|--log-timing=read -I|--log-in|-B|--log-io=code -c|--command=sh -d|--divisor|-m|--maxdelay=none safe=-h|--help|-V|--version
scriptreplay	reads -t|--timing|-T|--log-timing|-I|--log-in|-O|--log-out|-B|--log-io|-s|--typescript=read -d|--divisor|-m|--maxdelay|-x|--stream|-c|--cr-mode=none
scrot	ops=write -e|--exec|-S|--script=sh -t|--thumb|-q|--quality|-d|--delay|-l|--line|-D|--display|-a|--autoselect|-C|--class|-M|--monitor|-n|--note|-k|--stack|-s|--select=none -F|--file=write safe=-h|--help|-v|--version
scrub	ops=delete -p|--pattern|-b|--blocksize|-s|--device-size|-D|--dirent=none safe=-n|--dry-run|-h|--help|-v|--version
sd	op1=none op2=none op3+=write -f|--flags|-n|--max-replacements=none safe=-p|--preview|-h|--help|-V|--version
sdcv	reads
sdiag	reads net
sdiff	-o|--output=write -I|--ignore-matching-lines|-w|--width|--tabsize=none --diff-program=sh safe=--help|-v|--version
sdkmanager	later net ops=none --sdk_root=write --channel|--proxy|--proxy_port=none --proxy_host=dest safe=--list|--list_installed|--version|--help
secon	reads
secret-tool	ruled reads
secret-tool store|clear|lock	ruled ops=none --label|--collection=none
sed	ruled op1=code -e|--expression=code -f|--file=code -i|--in-place>op2+=write -l|--line-length=none safe=--help|--version
see	ops=read --action=none safe=--norun
selinuxenabled	reads
semanage	later ops=none safe=-h|--help|-l|--list
semanage export	-f|--output_file=write
semodule	later ops=none -i|--install=read -u|--upgrade=read -b|--base=read -r|--remove|-d|--disable|-e|--enable|-X|--priority|-s|--store|-p|--path|-c|--cil|-H|--hll|-E|--extract=none -p|--path|-S|--store-path=read safe=-l|--list-modules|-h|--help
semver	reads
sendmail	ruled net ops=dest -f|-F|-r|-B|-N|-R|-V|-X|-O|-o|-p|-q|-L=none -C=code -bi>later safe=-bv|-bp|-bt
sensible-browser	net op1=dest
sensible-editor	ops=edit
sensors	-c|--config-file=read -s>later safe=-h|--help|-v|--version
seq	ruled reads -f|--format|-s|--separator=none
sequin	reads
service	later ops=none safe=--status-all|-h|--help|--version
sesearch	reads
sestatus	reads
setarch	op1=none op2=cmd safe=--list|-h|--help|-V|--version
setcap	ruled later ops=perm -n=none safe=-v
setenforce	later ops=none
setfacl	ops=perm -m|--modify|-x|--remove=none -M|--modify-file|-X|--remove-file|--restore=read -s|--set=none --set-file=read safe=--test|-h|--help|-v|--version
setfattr	ops=perm -n|--name|-v|--value|-x|--remove=none --restore=read safe=-h|--help|--version
setfiles	later op1=read op2+=perm -c|-f|-r|-s=read -o=write -e|-T=none safe=-n
setfont	ops=read -o|-O|-ou|-om=write -m|-u|-C=read -h=none safe=-h|--help|-V|--version
setsebool	later ops=none
setserial	later ops=none safe=-g
setsid	ruled op1=cmd safe=-h|--help|-V|--version
setxkbmap	ops=none -config|-I|-keymap|-keycodes|-geometry|-symbols|-types|-compat=read -model|-layout|-variant|-option|-rules|-display|-device=none safe=-print|-query|-help|-h|-version
sfdisk	ruled later ops=write -o|--output|-w|--wipe|-W|--wipe-partitions|-X|--label|-Y|--label-nested|-u|--unit|-N|--partno|--part-type|--part-uuid|--part-label|--part-attrs|--sector-size|--color|--lock=none -O|--backup-file=write safe=-l|--list|-F|--list-free|-s|--show-size|-V|--verify|-d|--dump|-J|--json|-g|--show-geometry|-T|--list-types|-n|--no-act|-h|--help|-v|--version
sfdp	-o=write -T|-K|-G|-N|-E|-y|-s=none -l=read safe=-V|-?
sfill	ops=write
sftp	ruled net op1=dest -b=code -D=sh -S=sh -o=sh -F=code -i=read -J=dest -B|-c|-l|-P|-R|-s|-X=none
sg	ruled op1=none op2+=sh -c=sh
sg_raw	later ops=none -i|--infile|-c|--cmdfile=read -C|--cmdset|-Q|--scan=none -o|--outfile=write -b|--binary|-n|--nosense|-k|--skip|-r|--request|-s|--send|-t|--timeout=none safe=-h|--help|-V|--version
sgdisk	ruled later ops=write -b|--backup=write -l|--load-backup=read -R|--replicate=write -a|--set-alignment|-B|--byte-swap-name|-c|--change-name|-d|--delete|-i|--info|-j|--adjust-main-table|-n|--new|-N|--largest-new|-r|--transpose|-t|--typecode|-T|--transform-bsd|-u|--partition-guid|-U|--disk-guid|-A|--attributes|-m|--gpttombr|-h|--hybrid=none safe=-p|--print|-v|--verify|-P|--pretend|-L|--list-types|-O|--print-mbr|-D|--display-alignment|-?|--help|--usage|-V|--version
sgitopnm	reads
sh	ruled op1=code op2+=none -c=sh -o=none safe=-n
sh5util	-o|--output=write -p|--profiledir=read -j|--jobs|--user|-l|--level|-N|--node|-s|--series|-d|--data=none safe=-h|--help|--usage|-V|--version|-L|--list
sha1sum	ruled reads
sha224sum	reads
sha256sum	ruled reads
sha384sum	reads
sha512sum	ruled reads
shar	-o|--output-prefix=write -I|--input-file-list=read -C|--compactor=sh -g|--level-of-compression|-b|--bits-per-code|-l|--whole-size-limit|-L|--split-size-limit|-n|--archive-name|-s|--submitter|-d|--here-delimiter=none
shasum	reads
shc	-f=read -o=write -e|-m|-i|-x|-l=none safe=-h|-A
shellcheck	ruled reads -e|--exclude|-i|--include|-f|--format|-o|--enable|-s|--shell|-S|--severity|-W|--wiki-link-count=none --rcfile|-P|--source-path=read safe=-V|--version|--list-optional
shfmt	-w|--write>ops=write -i|--indent|-ln|--language-dialect|--filename|--apply-ignore=none safe=-f|--find|-h|--help|--version
shnsplit	ops=read -d=write -f|-F=read -o|-t|-a|-z|-n|-x|-i|-O|-P|-r|-U|-u|-e|-l|-m|-c=none safe=-h
shotcut	ops=edit
showfigfonts	reads
showkey	reads
showmount	reads net
shred	ruled ops=delete -n|--iterations|-s|--size=none --random-source=read safe=--help|--version
shuf	ruled -o|--output=write -i|--input-range|-n|--head-count=none --random-source=read safe=--help|--version
shutdown	ruled later ops=none safe=--help|--show|-k
sic	net -h=dest -p|-n|-k=none
siege	net ops=dest -f|--file|-R|--rc=read -l|-L|--log=write -g|--get|-p|--print=dest -c|--concurrent|-r|--reps|-t|--time|-d|--delay|-H|--header|-A|--agent|--user-agent|-T|--content-type|-m|--mark=none safe=-h|--help|-V|--version|-C|--config
sinfo	reads net
sipcalc	reads
sirtopnm	reads
size	reads --radix|--format|--target=none
skopeo	net ops=dest --policy=read --tmpdir=write --command-timeout|--override-arch|--override-os|--override-variant|--registries-conf=none safe=-h|--help|-v|--version
skopeo inspect|list-tags	reads net
skopeo copy|sync	net op1=dest op2=write --authfile=read --src-authfile|--dest-authfile=read
skopeo delete	net ops=dest
skopeo login|logout	net later ops=dest -p|--password|-u|--username=none --authfile=write --password-stdin
slabtop	reads -d|--delay|-s|--sort=none
sldtoppm	reads
sleep	ruled reads
slideshow	ops=code
slim	ops=none -p=read
slop	reads
slurmdbd	net ops=none -n=none safe=-h|-V
slurmrestd	net ops=dest -f=read -a|-s|-u|-g|-t|-d=none safe=-h|--help|-V
slurp	reads
smartctl	ops=read -q|--quietmode|-s|--smart|-o|--offlineauto|-S|--saveauto|-t|--test|--set|-d|--device|-T|--tolerance|-b|--badsum|-r|--report|-n|--nocheck|-l|--log|-v|--vendorattribute|-F|--firmwarebug|-P|--presets|-B|--drivedb|-f|--format|-g|--get=none
smbcacls	net op1=dest op2=perm -a|--add|-M|--modify|-D|--delete|-S|--set|-C|--chown|-G|--chgrp|-U|--user|-W|--workgroup|--option|--query-security-info|--set-security-info|--domain-sid=none -A|--authentication-file|-s|--configfile=read
smbclient	ruled net op1=dest -c|--command=code -T|--tar=none -D|--directory|-U|--user|-W|--workgroup|-p|--port|-m|--max-protocol|-n|--netbiosname|-I|--ip-address=none -A|--authentication-file=read -s|--configfile=read -l|--log-basename=write safe=-L|--list|-h|--help|-V|--version
smbget	net ops=dest -o|--outputfile=write -U|--user|-w|--workgroup=none -f|--rcfile=read
smbmap	net -H=dest --host-file=read -u|--username|-p|--password|-d|--domain|-s|--share|-P|--port|-A|-F|--depth|--search-path|--download|--delete=none -x|--execute=sh --upload=send
smbnetfs	net op1=write -o=none
smbpasswd	later net ops=none -r=dest -U=none -c=read safe=-h
smem	reads
sn	ops=write safe=-v|-vf|-t|-T|-tp|-Tp|-h|-?
snap	ruled reads safe=-h|--help|--version
snap install|remove|refresh|revert	ruled net ops=none --channel|--revision|--cohort|--name=none safe=-h|--help
snap enable|disable|set|unset|connect|disconnect|alias|unalias|prefer|ack|switch|login|logout|restart|start|stop|create-cohort|save|forget|restore|remodel|reboot|known|warnings|okay|sign	ruled later net ops=none --channel|--revision|--cohort|--name=none safe=-h|--help
snap run	ruled op1=cmd --shell>ops=none
snap download	ruled net ops=none --target-directory|--basename=write
snap try	ruled later op1=read
snap pack	ruled op1=read op2=write --filename=write
snap list|info|find|search|connections|interfaces|changes|change|tasks|services|logs|get|version|model|serial|whoami|help|aliases|debug|saved|validate|watch|abort|wait|routine	ruled reads
snapper	ruled later ops=none -c|--config|-t|--table-style|--machine-readable|--separator|-a|--ambit=none -r|--root=write safe=-h|--help|--version
snapper list|list-configs|status|diff|xadiff|get-config	ruled reads -c|--config=none
snapper undochange|rollback|delete|rm|cleanup	ruled later ops=none -c|--config=none
snapper create|create-config|delete-config|set-config|modify|setup-quota	ruled later ops=none -c|--config|-d|--description|-t|--type|--cleanup-algorithm|--userdata|--pre-number|-f|--fstype|--template=none --command=sh
sngrep	-I|--input|-k|--keyfile=read -O|--output=write -d|--device|-B|-l|-L|--capture-url=none safe=-h|-V
snmpbulkget	reads net
snmpdf	reads net
snmpget	reads net
snmpgetnext	reads net
snmpnetstat	reads net
snmpset	later net ops=none
snmpstatus	reads net
snmptable	reads net
snmptest	later net ops=none
snmpwalk	reads net
# addresses may carry EXEC:/SYSTEM: commands or file names inside one word
socat	ruled net ops=code -lf|-r|-R=write -lp=none safe=-h|-V|-hh|-hhh
sockstat	reads
soffice	ops=edit --convert-to|--infilter|--print-to-file|--printer-name|--unaccept|--language|--pt=none --accept=dest --outdir=write
solo	ruled later ops=none safe=-h|--help|--version
solo ls|version	ruled reads
sort	ruled -o|--output=write --compress-program=sh -T|--temporary-directory=write --files0-from=read --random-source=read -k|--key|-t|--field-separator|-S|--buffer-size|--parallel|--batch-size|--sort=none safe=-c|--check|-C|--help|--version
sox	last=write --effects-file=code --temp=write --plot|--combine|--replay-gain|--play-rate-arg|-C|--compression|--add-comment=none -t|--type|-r|--rate|-b|--bits|-c|--channels|-e|--encoding|-v|--volume|--buffer|--input-buffer|--comment=none --comment-file=read -n>last=none safe=-h|--help|--version|--help-effect|--help-format|--i|--info
soxi	reads
spa-acp-tool	reads
spa-inspect	reads
spa-json-dump	reads
spa-monitor	reads
spa-resample	last=write -r|--rate|-f|--format|-q|--quality|-c|--cpu=none
spctoppm	reads
speak-ng	-w=write -f|--path=read --phonout=write -l|--split|--punct|--sep|--tie|--compile=none -v|-s|-p|-a|-g|-b|-k=none safe=-h|--help|--version
speaker-test	reads -D|--device|-r|--rate|-c|--channels|-F|--format|-b|--buffer|-p|--period|-t|--test|-l|--nloops|-s|--speaker|-w|--wavfile|-W|--wavdir=none
spectacle	-o|--output=write -d|--delay=none
spectre-meltdown-checker	--kernel|--config|--map=read --variant|--cve|--arch-prefix|--batch|--vmm|--cpu=none --update-fwdb|--update-builtin-fwdb>net
speedcrunch	reads
speedometer	reads
speedtest	reads net
speedtest-cli	reads net
sphinx-build	op1=read op2=write -b|--builder|-D|--define|-A|--html-define|-t|--tag|-j|--jobs=none -d|--doctree-dir=write -c|--conf-dir=code -w|--warning-file=write safe=-h|--help|--version
split	ruled op1=read op2=write --filter=sh -a|--suffix-length|--additional-suffix|-b|--bytes|-C|--line-bytes|-l|--lines|-n|--number|-t|--separator|--numeric-suffixes|--hex-suffixes=none safe=--help|--version
sponge	ruled ops=write
spottopgm	reads
sprio	reads net
sprof	reads
sputoppm	reads
sq	ops=none
sq sign|encrypt|decrypt|merge-signatures|armor|dearmor|pki|packet|toolbox	-o|--output=write --signer-file|--recipient-file=read
sq key|cert|keyring|autocrypt|import|export|link|config	later net ops=none -o|--output=write
sq verify|inspect|version|help	reads
sqfscat	reads
sqfstar	op1=write -ef=read
sqlfluff	reads
sqlfluff fix|format	ops=write
sqlite-utils	op1=write op2+=none -p|--param|--attach=none --functions|--convert|--import|--load-extension=code
sqlite-utils rows|tables|views|schema|search|indexes|triggers	op1=read --load-extension=code
sqlite-utils convert	op1=write op2=none last=code --import|--load-extension=code --output=none
sqlite-utils memory	ops=read --functions|--convert|--import|--load-extension=code --save=write
sqlite3	ruled op1=write op2+=code -cmd=code -init=code -separator|-newline|-nullvalue|-vfs|-mmap|-pagecache|-lookaside|-heap|-maxsize|-escape=none -readonly|-safe>op1=read safe=-help|-version
sqlmap	ruled net -u|--url|-d|--proxy=dest -r|-l|-m|-c|--data-file=read --os-cmd=sh --file-write=send --file-dest=dest --file-read=none --sql-file=code --output-dir|-t|-s=write --data|--cookie|-p|--level|--risk|--dbms|--technique|-D|-T|-C|--batch|--threads|-g|--tamper|--random-agent|--user-agent|-H|--headers=none safe=-h|--help|-hh|--version
squeue	reads net
squid	net later ops=none -f=code -a|-u=dest -n|-k|-l|-d|-O|--kid=none safe=-v|-h|--help
sr	net ops=none
sreport	reads net
srftopam	reads
srm	ruled ops=delete safe=-h|--help|-V|--version
srun	ruled net op1=cmd -o|--output=write -e|--error=write -i|--input|--bbf|--container|-F|--nodefile=read --prolog|--epilog|--task-prolog|--task-epilog=sh -D|--chdir=read -A|--account|-p|--partition|-N|--nodes|-n|--ntasks|-t|--time|-J|--job-name|-c|--cpus-per-task|--mem|--mem-per-cpu|-w|--nodelist|-x|--exclude|-C|--constraint|--gres|-q|--qos|-G|--gpus|--begin|-d|--dependency|-L|--licenses|-M|--clusters|--reservation|--export|--mpi|--jobid|--uid|--gid|-m|--distribution|--cpu-bind|--mem-bind=none safe=-h|--help|-V|--version|--usage|--test-only
ss	-D|--diag=write -F|--filter=read -f|--family|-A|--query|--socket=none safe=-h|--help|-V|--version
ss-local	net -c=read --plugin=sh --plugin-opts|--key|--password|--mtu|-i=none -s|-p|-l|-k|-m|-b|-t|-a|-n|-u=none -f=write --acl=read
ssh	ruled net op1=dest op2+=sh -i=read -F=code -o=sh -L|-R|-D=dest -l=none -p=none -J=dest -W=dest -E=write -S=write -b|-B|-c|-e|-I|-m|-O|-P|-Q|-w=none safe=-V|-G
ssh-add	ruled ops=read -t|-E=none -e|-s|-S=read -h=dest -H|-T=read safe=-l|-L
ssh-agent	ruled op1=cmd -a=write -t|-E|-O|-P=none
ssh-copy-id	ruled later net op1=dest -i=send -p|-t=none -o=sh -F=code safe=-n|-h|-?
ssh-keygen	ruled -f=write -A>later -s|-D=read -a|-b|-C|-E|-I|-m|-M|-N|-n|-O|-P|-r|-R|-t|-V|-w|-z|-Z|-Y=none safe=-l|-L|-B|-y|-F|-Q
ssh-keyscan	ruled reads net -f=read -p|-t|-T=none
sshare	reads net
sshd	ruled net later ops=none -f=code -c|-h=read -E=write -o=sh -p|-g|-k|-C|-u=none safe=-t|-T|-V
sshfs	net op1=dest op2=write -o=sh -p=none -F=code
sshpass	ruled op1=cmd -p|-P|-d=none -f=read safe=-h|-V
sshuttle	net ops=dest -s|--subnets=read -t|--tmark|--sudoers-user|--seed-hosts|--latency-buffer-size=none -r|--remote=dest -e|--ssh-cmd=sh --python=sh -x|--exclude|-X|--exclude-from|-l|--listen|--method|-N|--auto-nets|--dns|--to-ns|--ns-hosts=none --pidfile=write later safe=-h|--help|-V|--version
sslscan	net --targets|--pk|--certs=read --xml=write --pkpass|--sni-name|--timeout|--sleep=none
sstat	reads net
st	ruled -e=cmd -c|-f|-g|-n|-t|-T|-w|-l=none -o=write
st-flash	later ops=none --area|--freq|--serial|--flash=none
st-flash read	op1=write
st-info	reads
st-util	net ops=none -p|--listen_port=dest -v|--verbose|-s|--stlink_version=none
st4topgm	reads
stack	ruled net ops=none safe=--help|--version
stack exec	ruled op1=cmd
stack run|ghci|repl|runghc|runhaskell|eval|script	ruled ops=code
stack install|upgrade|setup|new|init|config|update|build|test|bench|haddock|clean|purge|unpack|sdist|upload	ruled net ops=write
stack ls|path|query|list|ide|dot|hoogle|templates	ruled reads
startx	op1=cmd
stat	ruled reads -c|--format|--printf|--cached|-f=none
stdbuf	ruled op1=cmd -i|--input|-o|--output|-e|--error=none safe=--help|--version
steghide	ops=none -cf|--coverfile=read -ef|--embedfile=send -sf|--stegofile=write -xf|--extractfile=write -p|--passphrase|-e|--encryption|-z|--compress|-K=none safe=--help|--version|--license
stegsnow	ops=read last=write -p|-l|-m=none -f=read
step	ops=edit
stl2gts	reads
stow	ops=none -d|--dir=read -t|--target=write --ignore|--defer|--override=none safe=-n|--no|--simulate|-h|--help|-V|--version
strace	ruled op1=cmd -o|--output=write -e|-E|--env|-p|--attach|-u|--user|-b|--detach-on|-I|--interruptible|-a|--columns|-s|--string-limit|-S|--summary-sort-by|-X|--const-print-style|-O|-U|--summary-columns|--trace|--signal|--status|--abbrev|--verbose|--raw|--read|--write|--quiet|--decode-fds|--fault|--inject=none -P|--trace-path=read safe=-h|--help|-V|--version
streamlink	net op1=dest op2=none -o|--output|--record|-r|--record-and-pipe=write -p|--player=sh -a|--player-args=none --config=read --logfile=write safe=-h|--help|-V|--version|--plugins|--can-handle-url|--json
stress	ops=none --vm-stride|--vm-hang|-c|--cpu|-i|--io|-m|--vm|--vm-bytes|-d|--hdd|--hdd-bytes|-t|--timeout|--backoff=none safe=-n|--dry-run|-?|--help|--version
stress-ng	ops=none --temp-path=write --job=read -Y|--yaml=write --log-file=write safe=-n|--dry-run|-h|--help|--version
stressapptest	ops=none -f|-l|-d=write -n=dest -C|-i|-m|-M|-p|-s|-v|--filesize|--cache-size|--max_errors|--pause_delay|--pause_duration|--random-threads|--read-block-size|--read-threshold|--segment-size|--write-block-size|--write-threshold=none
strigger	net ops=none -p|--program=sh -i|--id|-j|--jobid|-o|--offset|--flags|--user|-M|--clusters=none --set|--clear>later safe=--get|-h|--help|-V|--version
strings	ruled reads -n|--bytes|-t|--radix|-e|--encoding|-s|--output-separator|-T|--target|-U|--unicode=none
strip	-o=write --target|--input-target|--output-target|-F|-I|-O|-R|--remove-section|-K|--keep-symbol|-N|--strip-symbol|--keep-section|--remove-relocations=none ops=write safe=--help|-V|--version|--info
strip-nondeterminism	ops=write -t|--type|-T|--timestamp|--normalizers=none safe=-h|--help|-V|--version
stty	ops=none -F|--file=read safe=-a|--all|-g|--save|--help|--version
stun	reads net
su	ruled op1=none op2+=code -c|--command=sh --session-command=sh -s|--shell=sh -g|--group|-G|--supp-group|-w|--whitelist-environment=none safe=-h|--help|-V|--version
subliminal	net ops=read -d|--directory=write
sublist3r	net -o|--output=write -d|--domain|-e|--engines|-t|--threads|-p|--ports=none
sudo	ruled op1=cmd -R|--chroot=read -u|--user|-g|--group|--host|-p|--prompt|-C|--close-from|-r|--role|-t|--type|-T|--command-timeout|-U|--other-user|-D|--chdir=none -s|--shell>op1=sh -e|--edit>ops=edit -i|--login>op1=sh safe=-l|--list|-V|--version|--help|-v|--validate|-K|--remove-timestamp
sudoedit	ops=edit -R|--chroot=read -u|--user|-g|--group|--host|-p|--prompt|-C|--close-from|-r|--role|-t|--type|-T|--command-timeout|-D|--chdir=none
sulogin	ops=none -t|--timeout=none
sum	reads
sunicontopnm	reads
sup	net ops=code
supervisorctl	later ops=none -c|--configuration=read -r|--history-file=write -s|--serverurl=dest -u|--username|-p|--password=none safe=-h|--help|-v|--version
supervisorctl status|avail|pid|tail|maintail|version|help|fg	reads
supervisord	net later ops=none -c|--configuration=code -l|--logfile|-j|--pidfile|-q|--childlogdir=write -d|--directory=read -u|--user|-m|--umask|-y|--logfile_maxbytes|-z|--logfile_backups|-e|--loglevel|-i|--identifier|-a|--minfds|--minprocs|--profile_options=none safe=-h|--help|-v|--version
surfraw	net ops=none -browser=sh
sv	later ops=none -w=none safe=-h
sv status|check|s|c	reads -w=none
svgtopam	reads
sview	reads net
svn	ruled net ops=read --config-dir=read --config-option=sh --username|--password|-r|--revision|-m|--message|--depth|--accept|-c|--change|-l|--limit|--encoding=none --editor-cmd|--diff-cmd|--diff3-cmd=sh -F|--file=read safe=-h|--help|--version
svn status|st|log|diff|di|info|list|ls|cat|blame|praise|annotate|ann|propget|pg|proplist|pl|help|mergeinfo	ruled reads net -r|--revision|-c|--change|-l|--limit|--depth|--username|--password=none
svn checkout|co|export	ruled net op1=dest last=write
svn commit|ci|import	ruled net ops=send -m|--message=none -F|--file=read
svn delete|del|remove|rm	ruled ops=delete -m|--message=none
svn move|mv|rename|ren	ruled ops=delete last=write -m|--message=none
svn copy|cp	ruled last=write -m|--message=none
svn revert|cleanup|update|up|switch|sw|merge|resolve|resolved|patch|upgrade|relocate|add|mkdir|lock|unlock|changelist|cl	ruled net ops=write
svn propset|ps|propedit|pe|propdel|pd	ruled op1=none op2=none op3+=write --editor-cmd=sh
swaks	ruled net -s|--server|--proxy=dest --tls-cert|--tls-key|--tls-ca-path=read --tls-get-peer-cert=write -t|--to|-f|--from|-h|--helo|--ehlo|-p|--port|-a|--auth|-au|--auth-user|-ap|--auth-password|--header|--protocol=none -d|--data|--body|--attach|--attach-body=send --pipe=sh safe=--help|--version
swaplabel	ops=write -L|--label|-U|--uuid=none safe=-h|--help|-V|--version
swapoff	later ops=none safe=-h|--help|-V|--version
swapon	later ops=write -p|--priority|-o|--options|-d|--discard=none safe=-s|--summary|--show|-h|--help|-V|--version
sway	-c|--config=code safe=-h|--help|-v|--version|-C|--validate
swaybg	reads -i|--image=read -o|--output|-m|--mode|-c|--color=none
swayidle	ops=sh -C=code -S|-w=none
swaylock	reads -C|--config=read -i|--image=read -c|--color|-s|--scaling=none
swaymsg	ops=code -s|--socket=read -t|--type=none safe=-h|--help|-v|--version
swaynag	-b|--button|-B|--button-no-terminal|-z|--button-dismiss|-Z|--button-dismiss-no-terminal=sh -m|--message|-t|--type|-e|--edge|-o|--output|-s|--dismiss-button|-f|--font=none -c|--config=read
swift	ruled net ops=dest -A|--auth|--os-auth-url=dest -U|--user|-V|--auth-version|-K|--key|--os-username|--os-password|--os-project-name|--os-tenant-name|--os-region-name|--os-storage-url=none
swift list|stat|capabilities|info|auth|tempurl	ruled reads net
swift upload	ruled net op1=dest op2+=send --object-name|-S|--segment-size|-H|--header=none
swift download	ruled net ops=dest -o|--output|-D|--output-dir=write
swift delete|post|copy	ruled net ops=dest
swig	-o|-outdir|-oh|-outcurrentdir=write -I=read ops=read safe=-help|-version
swipl	op1=code op2+=none -g|-t=code -s|-l|-f|-F|-x|-b=code -c|--home=read -o=write -p|-d=none safe=--help|--version|--arch|--dump-runtime-variables
switch_root	later op1=read op2=cmd safe=-h|--help|-V|--version
switcherooctl	reads
switcherooctl launch	op1=cmd -g|--gpu=none
sxiv	reads -A|-e|-g|-n|-N|-S|-s|-z|-G=none
sync	ruled reads safe=--help|--version
syncthing	net later ops=none --home|--config|--data|--logfile|--generate|--auditfile|--to=write --upgrade-to=dest --gui-password|--gui-user|--logflags|--log-max-old-files|--log-max-size|--password=none --gui-address=dest --gui-apikey=none safe=-h|--help|--version|--device-id|--paths
sysbench	op1=code op2+=none --config-file=read --mysql-host|--pgsql-host=dest safe=--help|--version
sysctl	ruled ops=none -p|--load=read -f=read -r|--pattern=none safe=-a|-A|-X|--all|-N|--names|-h|--help|-V|--version
sysdig	-w|--write=write -r|--read|--plugin-config-file=read -c|--chisel|-H|--plugin=code -m|--mesos-api=dest -M|-e=none -s|--snaplen|-n|--numevents|-p|--print|-k|--k8s-api|-K|--k8s-api-cert=none -C|--file-size|-W|--limit|-G|--seconds|-M=none safe=-h|--help|-L|--list|-l|--list-events|--version
systemctl	ruled ops=none -H|--host=dest -M|--machine|-t|--type|--state|-p|--property|-P|-n|--lines|-o|--output|-s|--signal|--kill-whom|--kill-value|--what|--timestamp|--job-mode|--preset-mode|--boot-loader-entry|--boot-loader-menu|--reboot-argument|--check-inhibitors|--when|--message=none --root=write --image=write safe=-h|--help|--version
systemctl status|show|cat|list-units|list-unit-files|list-sockets|list-timers|list-jobs|list-dependencies|list-machines|list-automounts|list-paths|is-active|is-enabled|is-failed|is-system-running|help|get-default|show-environment|whoami	ruled reads -H|--host|-M|--machine|-t|--type|--state|-p|--property|-P|-n|--lines|-o|--output=none
systemctl edit	ruled later ops=none --drop-in=none
systemd-analyze	reads --root|--image|--unit|--man|--generators|--offline|--threshold|--security-policy|--json|--iterations|--base-time|--from-pattern|--to-pattern|--fuzz|--order|--require|--profile|--tldr|--scale-svg|--detailed|-H|--host|-M|--machine=none
systemd-analyze set-log-level|set-log-target|log-level|log-target|service-watchdogs	later ops=none
systemd-ask-password	reads --icon|--id|--keyname|--credential|--timeout|--echo|--emoji=none
systemd-cat	op1=cmd -t|--identifier|-p|--priority|--stderr-priority|--namespace=none safe=-h|--help|--version
systemd-cgls	reads -u|--unit|--user-unit|-M|--machine|--xattr|--cgroup-id=none
systemd-cgtop	reads -n|--iterations|-d|--delay|--depth|--recursive|-M|--machine|--cpu|--order=none
systemd-creds	reads --transcode|--newline|--name|--timestamp|--not-after|--with-key|--tpm2-device|--tpm2-pcrs|--tpm2-public-key|--tpm2-signature|--json=none safe=-h|--help|--version
systemd-creds encrypt|decrypt	op1=read op2=write --name|--with-key|-H|-T|--tpm2-device|--tpm2-pcrs|--tpm2-public-key|--tpm2-public-key-pcrs|--tpm2-signature|--not-after|--timestamp=none
systemd-creds setup	later ops=none
systemd-cryptenroll	later ops=write --unlock-key-file|--unlock-fido2-device|--unlock-tpm2-device|--tpm2-public-key|--tpm2-signature|--tpm2-pcrlock|--pkcs11-token-uri=read --fido2-device|--tpm2-device|--tpm2-pcrs|--tpm2-public-key-pcrs|--wipe-slot|--fido2-credential-algorithm|--fido2-with-client-pin|--fido2-with-user-presence|--fido2-with-user-verification|--tpm2-with-pin|--tpm2-device-key=none safe=-h|--help|--version
systemd-delta	reads -t|--type|--diff=none
systemd-detect-virt	reads
systemd-dissect	ops=read -m|--mount|-M|-u|--umount|-U|--copy-from|-x|--copy-to|-a|--make-archive|--attach|--detach>op2+=write --with>op2=cmd --fsck|--growfs|--json|--discard|--root-hash|--root-hash-sig|--verity-data|--usr-hash|--usr-hash-sig|--image-policy|--loop-ref|--json=none safe=-h|--help|--version|-l|--list|--mtree|--discover|--validate
systemd-escape	reads --suffix|--template=none
systemd-firstboot	later ops=none --root|--image=write --welcome|--locale|--locale-messages|--keymap|--timezone|--hostname|--machine-id|--root-password|--root-password-hashed|--root-shell|--kernel-command-line|--image-policy=none --root-password-file=read safe=-h|--help|--version
systemd-hwdb	later ops=none -r|--root=write safe=-h|--help|--version
systemd-hwdb query	reads -r|--root=read
systemd-id128	reads -a|--app-specific=none
systemd-inhibit	ruled op1=cmd --what|--who|--why|--mode=none safe=--list|-h|--help|--version
systemd-machine-id-setup	later ops=none --root|--image=write safe=--print|-h|--help|--version
systemd-mount	op1=read op2=write -u|--umount>ops=write --automount|--automount-property|-o|--options|-t|--type|--description|-p|--property|--fsck|--timeout-idle-sec|--owner|-H|--host|-M|--machine=none safe=--list|-h|--help|--version
systemd-notify	ops=none --pid|--uid|--status|--fdname=none
systemd-nspawn	op1=cmd -Z|--selinux-context|-L|--selinux-apifs-context=none -D|--directory|-i|--image|--overlay|--bind|--private-users-ownership|--link-journal=write --template|--bind-ro|--load-credential|--set-credential|--oci-bundle=read -M|--machine|-u|--user|--uuid|-S|--slice|-p|--property|--private-users|--network-interface|--network-macvlan|--network-ipvlan|--network-veth-extra|--network-bridge|--network-zone|--network-namespace-path|--port|--capability|--drop-capability|-E|--setenv|--tmpfs|--chdir|--pivot-root|--kill-signal|--notify-ready|--personality|--register|--keep-unit|--volatile|--resolv-conf|--timezone|--hostname|--console|-a|--as-pid2|--system-call-filter|--rlimit|--oom-score-adjust|--cpu-affinity|--image-policy|--root-hash|--verity-data=none safe=-h|--help|--version
systemd-path	reads
systemd-repart	later ops=write --definitions=read --root|--image=write --dry-run|--empty|--seed|--size|--factory-reset|--key-file|--private-key|--certificate|--tpm2-device|--tpm2-pcrs|--tpm2-public-key|--copy-source|--json|--split|--include-partitions|--exclude-partitions|--defer-partitions|--sector-size|--architecture|--offline|--copy-from|--make-ddi|--generate-fstab|--generate-crypttab|--image-policy=none safe=-h|--help|--version
systemd-run	ruled later op1=cmd -u|--unit|-p|--property|--description|--slice|-E|--setenv|-H|--host|-M|--machine|--uid|--gid|--nice|--working-directory|--on-active|--on-boot|--on-startup|--on-unit-active|--on-unit-inactive|--on-calendar|--on-timezone-change|--on-clock-change|--timer-property|--path-property|--socket-property|--service-type|--slice-inherit|--json|--background=none safe=-h|--help|--version
systemd-socket-activate	net op1=cmd -l|--listen=dest -E|--setenv|--fdname=none safe=-h|--help|--version
systemd-stdio-bridge	ops=none -p|--bus-path=dest -M|--machine=none
systemd-sysext	later ops=none --root=write --image-policy|--mutable|--json=none safe=-h|--help|--version
systemd-sysext status|list	reads
systemd-sysusers	later ops=read --root|--image=write --replace=read --image-policy=none safe=--cat-config|--tldr|--dry-run|-h|--help|--version
systemd-tmpfiles	ruled later ops=code --root|--image=write --replace=read --prefix|--exclude-prefix|--image-policy=none safe=--cat-config|--tldr|--dry-run|-h|--help|--version
systemd-tty-ask-password-agent	reads
systemd-umount	ops=write safe=-h|--help|--version
systemsettings	reads
systool	reads
tac	ruled reads -s|--separator=none
tail	ruled reads -n|--lines|-c|--bytes|-s|--sleep-interval|--pid|--max-unchanged-stats=none
tar	ruled -f|--file=write -C|--directory=write --to-command|-I|--use-compress-program|--rsh-command|-F|--info-script|--new-volume-script|--checkpoint-action=sh -T|--files-from|-X|--exclude-from=read -g|--listed-incremental=write --exclude|-V|--label|-b|--blocking-factor|-N|--newer|--newer-mtime|--after-date|--owner|--group|--mode|--mtime|--transform|--xform|--strip-components|--format|--record-size|--checkpoint|--occurrence|--tape-length|-L|-K|--starting-file|--suffix|--sort|--xattrs-exclude|--xattrs-include|--warning|--quoting-style|--quote-chars|--no-quote-chars=none --index-file|--volno-file=write --rmt-command=sh --owner-map|--group-map|--exclude-ignore|--exclude-ignore-recursive|--exclude-tag|--exclude-tag-all|--exclude-tag-under=read --remove-files>ops=delete safe=-t|--list|-d|--diff|--compare|--test-label|--help|--usage|--version
task	ruled ops=none
task list|info|next|all|completed|export|projects|tags|summary|burndown|calendar|stats|count|ids|uuids|version|help|show|diagnostics|reports|timesheet|active|blocked|blocking|ready|waiting|unblocked|overdue|recurring|long|ls|minimal|newest|oldest|history|ghistory|columns|commands|udas	ruled reads
task execute	ruled ops=sh
taskset	ruled op1=none op2=cmd safe=-h|--help|-V|--version
taskset -p|--pid	ruled ops=none
tbl	reads
tc	later ops=none -b|-batch|-cf|-conf=read -n|-net|-netns=none safe=-h|-help|-V|-Version
tc qdisc show|list|ls	reads
tc class show|list|ls	reads
tc filter show|list|ls	reads
tc action|actions show|list|ls	reads
tc monitor	reads
tcc	ops=read -o|-MF=write -run>ops=code -soname|-I|-L|-l|-D|-U=none safe=-h|-hh|-v
tcpdump	ops=none -w=write -r|-F|-V=read -m=none -z=sh -i|--interface|-c|-C|-G|-W|-s|--snapshot-length|-E|-y|--linktype|-B|--buffer-size|-j|--time-stamp-type|-M|-T|-Z|--relinquish-privileges|--time-stamp-precision|-Q|--direction|--count|-m|-V=none safe=-D|--list-interfaces|-L|--list-data-link-types|-h|--help|--version|-J|--list-time-stamp-types
tcpflow	ops=none -o|-w|-X=write -r|-R|-Z=read -i|-b|-L|-m|-e|-E|--relinquish-privileges=none safe=-h|--help|-hh|-V|--version
tcpick	ops=none -i=none -r=read
tcpkill	net ops=none -i=none
tcpreplay	net ops=send -c|--cachefile|--load-opts=read --save-opts=write -T|--timer|-A|--decode|--maxsleep|--loopdelay-ms|--duration|--pps-multi|--unique-ip-loops|--nm-delay|--flow-expiry|--stats|-d|--dbug=none -i|--intf1|-I|--intf2|-M|--mbps|-x|--multiplier|-p|--pps|-l|--loop|-L|--limit=none
tcsh	ruled op1=code op2+=none -c=sh
tea	ruled ops=edit
tee	ruled ops=write safe=--help|--version
telegram-desktop	net ops=read -workdir=write
telinit	later ops=none
terminator	ops=none -x|--execute>ops=cmd -e|--command=sh -g|--config=code -l|--layout|-p|--profile|-T|--title|-r|--role|--geometry|-i|--icon|-s|--select-layout|--debug-classes|--debug-methods=none --working-directory=read safe=-h|--help|-v|--version
termshark	-r=read -w=write -i|-f|-Y|-d|-o=none
tesseract	op1=read op2=write -l|--psm|--oem|-c|--tessdata-dir|--user-words|--user-patterns|--dpi=none safe=--list-langs|--version|-v|--help|-h|--help-extra|--print-parameters
test	ruled reads
testdisk	later ops=write
testparm	reads --parameter-name|--section-name|--option=none --configfile=read
testssl	net ops=dest --basicauth|--mx|--ip|--xmpphost=none --logfile|--jsonfile|--jsonfile-pretty|--csvfile|--htmlfile|-oA|--outFile|-oL|-oj|-oJ|-oC|-oH|--outprefix=write --file|--add-ca|--sneaky=read --openssl=sh --proxy=dest --ip|--mx|--nodns|--starttls|-t|--xmpphost|--mode|--warnings|--connect-timeout|--openssl-timeout=none safe=-h|--help|-b|--banner|-v|--version
tex	ops=code -output-directory=write -jobname|-interaction|-fmt|-progname|-output-comment=none safe=-help|-version
texconfig	ops=none
texcount	reads
texdoc	reads net
texliveonfly	net later op1=code -c|--compiler|-a|--arguments|--texlive_bin=none
textql	ops=read -save-to=write -sql|-dlm|-output-dlm=none -output-file=write
tftp	ruled net op1=dest -c=code -m|-R|-w|-T|-B=none safe=-V
tgatoppm	--alphaout|-alphaout=write
thinkjettopbm	reads
thunar	ops=read -B|--bulk-rename>ops=delete --display=none safe=-?|--help|-V|--version
thunderbird	net ops=read -P|-p|-profile|--profile=write -compose|-addressbook|-mail|-options=none
tic	ops=read -o=write -e|-R|-Q|-w=none safe=-c|-V
tidy	-m|-modify>ops=write -w|-wrap|-access=none -o|-output|-f|-file=write -config=read safe=-v|-version|-h|-help|-help-config|-show-config
tifftopnm	--alphaout|-alphaout=write
tig	reads -C=read
time	ruled op1=cmd -o|--output=write -f|--format=none safe=--help|-V|--version
timedatectl	ruled later ops=none -H|--host=dest -M|--machine|-p|--property=none safe=-h|--help|--version
timedatectl status|show|list-timezones|timesync-status|show-timesync	ruled reads
timeout	ruled op1=none op2=cmd -s|--signal|-k|--kill-after=none safe=--help|--version
timeshift	ruled later ops=none --comments|--tags|--snapshot|--target|--target-device|--snapshot-device|--grub-device=none safe=--list|--list-snapshots|--list-devices|-h|--help|--version
timew	ops=none
timew summary|day|week|month|report|export|get|show|tags|diagnostics|help|extensions|gaps|version	reads
timg	-f=read -o=write -g|-p|--pixelation|-w|-b|-B|--grid|--title|--threads|--loops|--frames|--frame-offset|--rotate|--pattern-size|-U|--upscale=none safe=-h|--help|--version
timidity	-o|--output-file=write -c|--config-file|-L|--patch-path|-M|--pcm-file=read -d|--interface-path=code -O|-A|-s|-a|-E|-T=none
tio	ops=none --log-file=write -o|--output-delay|-O|--output-line-delay|-S|--socket|--alert=none --script=code --script-file=code -b|--baudrate|-d|--databits|-f|--flow|-s|--stopbits|-p|--parity|-m|--map|-c|--color|--socket=none safe=-h|--help|-v|--version|-l|--list
tldr	ruled reads net -f|--render=read -p|--platform|-L|--language|--color=none
tlmgr	later net ops=none --repository|--location=dest safe=-h|--help|--version
tlmgr info|search|list|check|conf|print-platform|print-platform-info|dump-tlpdb|shell|help|version|candidates	reads net
tlmgr backup	later ops=none --backupdir=write
tload	reads
tlp	later ops=none
tlp diskid	reads
tlp-stat	reads
tmux	ruled ops=none -f=code -S=write -L|-T=none -c=sh safe=-V
tmux new|new-session|new-window|neww|split-window|splitw|respawn-pane|respawnp|respawn-window|respawnw	ruled ops=sh -s|-n|-t|-e|-x|-y|-F|-l|-f|-b=none -c=read
tmux run-shell|run|if-shell|if|pipe-pane|pipep	ruled ops=sh -t|-d|-c=none
tmux send-keys|send	ruled ops=sh -t|-N=none
tmux source-file|source|set-option|set|set-window-option|setw|bind-key|bind|set-hook|command-prompt|confirm-before|confirm|display-menu|menu|display-popup|popup	ruled ops=code -t|-T|-p|-I|-x|-y|-w|-h|-d|-e=none
tmux list-sessions|ls|list-windows|lsw|list-panes|lsp|list-clients|lsc|list-keys|lsk|list-commands|lscm|list-buffers|lsb|show-options|show|show-window-options|showw|show-environment|showenv|show-buffer|showb|display-message|display|has-session|has|info|capture-pane|capturep|show-messages|showmsgs|show-hooks	ruled reads -t|-F|-f|-b|-S|-E=none
tmux save-buffer|saveb	ruled ops=write -b=none
tmux load-buffer|loadb	ruled ops=read -b=none
tmuxinator	ops=code safe=-h|--help|-v|--version
tmuxinator copy|c|delete|d|implode|i	ops=none
tmuxinator start|s|local|debug|stop	ops=code -n|--name|-p|--project-config=code
tmuxinator new|n|open|o|edit|e	ops=edit
tmuxinator list|l|ls|doctor|version|commands|completions	reads
todo	ops=none --database|--global-database|-l|--link=write -a|--add|-g|--graft|-R|--reparent|-p|--priority|-e|--edit|--remove|-d|--done|-D|--not-done|-f|--filter|--colour|--title|--date-format|--format|--use-format=none safe=--help|--version
todoman	ops=none -c|--config=read
togglesebool	later ops=none
toilet	reads -f|--font|-d|--directory|-w|--width|-F|--filter|-E|--export=none
tomb	ops=write -k=read -s|-o|-r|--kdf|--tomb-pwd|--tomb-old-pwd|--sphx-user|--sphx-host=none
tomb list|index|search	reads
toolbox	ruled ops=none safe=-h|--help|-v|--version
toolbox run	ruled op1=cmd -c|--container|-d|--distro|-r|--release=none
toolbox list|help	ruled reads
top	ruled reads -d|--delay|-n|--iterations|-p|--pid|-u|--filter-only-euser|-U|--filter-any-user|-o|--sort-override|-O|--list-fields|-w|--width|-E|--scale-summary-mem|-e|--scale-task-mem=none
topydo	ops=none -c|-d|-t=read
topydo ls|lsprj|lscon|listproject|listcontext|help|version	reads
tor	net ops=none -f|--torrc-file|--defaults-torrc=code --DataDirectory=write --hash-password|--key-expiration|--passphrase-fd|--keygen-family|--service=none safe=--dump-config|--list-fingerprint|-h|--help|--version|--verify-config|--list-torrc-options|--list-deprecated-options|--list-modules
torify	ruled op1=cmd
torsocks	ruled op1=cmd -u|--user|-p|--pass|-a|--address|-P|--port=none safe=-h|--help|--version
touch	ruled ops=none -d|--date|-t=none -r|--reference=read safe=--help|--version
tox	ruled ops=none -c|--conf=code -e|-r|-x|--override|-n|--workdir|-p|--parallel|--hashseed|--force-dep|-s|--skip-missing-interpreters=none --installpkg=read --result-json=write -i|--index-url=dest safe=--showconfig|-l|--listenvs|-a|--listenvs-all|--version|-h|--help|--help-ini|--hi
toybox	op1=cmd
tpm2	ruled later ops=none
tpm2 pcrread|getcap|getrandom|readpublic|print|nvread|nvreadpublic|getekcertificate|rc_decode|checkquote|hash|verifysignature|readclock|eventlog|geteccparameters|testparms|quote|sign|encryptdecrypt|rsaencrypt|rsadecrypt|unseal|gettime|getpolicydigest|pcrevent|makecredential|load	ruled -o|--output|-s|--signature|-m|--message=write -c|--context|-u|--public|-r|--private|-C|--object-context|-i|--input|-f|--format|-P|-p|--auth|-g|--hash-algorithm|-l|--pcr-list|-q|--qualification=read
tpp	ops=read -x>ops=code -l=write safe=-h|-v
tput	reads -T=none
tqdm	reads
tr	ruled reads
trace-cmd	ops=read -o=write -i=read safe=-h|--help|-v|--version
trace-cmd record|profile|stream	op1=cmd -o|--output|--temp=write -N=dest -e|-p|-l|-n|-g|-P|-b|-s|-m|-M|-C|-O|-B|-R|-f|-r|-H|-V|--user|--module|--max-graph-depth|--cmdlines-size|--ts-offset|--tsync-interval|--compression|--proxy|--name|--file-version=none
trace-cmd reset|start|stop|set|clear|restore|snapshot|agent|listen	later ops=none -o=write
trace-cmd report|list|stat|show|hist|options|check-events|dump|mem	reads -i|-o|-e|-F|-P|-w|-L=none
tracepath	reads net -l|-m|-p=none
transmission-cli	net op1=read -n|--new=read -w|--download-dir|-g|--config-dir=write -f|--finish=sh -p|--port|-u|--uplimit|-d|--downlimit|-t|--tos=none safe=-h|--help|-V|--version
transmission-create	op1=read -o|--outfile=write -t|--tracker|-c|--comment|-s|--piecesize|-w|--webseed|-x|--source=none safe=-h|--help|-V|--version
transmission-daemon	net -g|--config-dir|-w|--download-dir|--incomplete-dir|-x|--pid-file|-e|--logfile=write -c=read -p|--port|-r|--rpc-bind-address|-P|--peerport|-i|--bind-address-ipv4|-I|--bind-address-ipv6=dest -a|--allowed|-u|--username|-v|--password|-L|--peerlimit-global|-l|--peerlimit-torrent|-M|--no-portmap|--log-level=none safe=-h|--help|-V|--version|-d|--dump-settings
transmission-edit	ops=write -a|--add|-d|--delete|-r|--replace|-s|--source=none safe=-h|--help|-V|--version
transmission-remote	net op1=dest -a|--add=send --torrent-done-script=sh -w|--download-dir|-c|--incomplete-dir|--alt-speed-time-begin|--alt-speed-time-end|--alt-speed-days|-asd|--alt-speed-downlimit|-asu|--alt-speed-uplimit|--move|--find|-n|--auth|-ne|-t|--torrent|-u|--uplimit|-d|--downlimit|-g|--get|-G|--no-get|-pr|-ph|-pn|-pl|-L|--labels|-sr|--trash-torrent|-Bh|-Bn|-Bl|-gsr|--tracker-add|--tracker-remove|--start-paused|-b|--start|-S|--stop|-p|--port|-e|--cache=none safe=-h|--help|-V|--version
transmission-show	reads
trash	ops=delete safe=-h|--help|--version
trash-empty	ruled ops=none --trash-dir=delete safe=-h|--help|--version|--print-completion
trash-list	reads
trash-put	ops=delete --trash-dir=write safe=-h|--help|--version
trash-restore	ops=write --trash-dir=read safe=-h|--help|--version
trash-rm	ops=none --trash-dir=delete safe=-h|--help|--version
travis	ops=read -p|-i|-config=read safe=-help|-showconf
trayer	reads
tre	reads -l|--limit|-E|--exclude|-c|--color|-e|--editor=none
tred	-o=write
tree	ruled -o=write --infofile=read -I|-P|-L|--filelimit|--timefmt|-H|-T|--charset|--sort|--gitfile|--hintro|--houtro=none safe=--help|--version
treetime	--outdir|--plot-tree|--plot-rtt=write --aln|--tree|--dates|--vcf-reference=read --sequence-length|--clock-filter|--reroot|--gtr|--gtr-params|--clock-rate|--branch-length-mode|--max-iter|--coalescent|--verbose|--relax=none safe=-h|--help
troff	ops=read -U>ops=code -m|-M|-F|-d|-r|-n|-o|-T|-w|-W|-f=none
true	ruled reads
truncate	ruled ops=write -s|--size=none -r|--reference=read safe=--help|--version
trust	later ops=none --filter|--purpose|--format|--comment=none safe=--help
trust list|dump	reads
trust extract	ops=write --filter|--format|--purpose=none
ts	ruled reads
ts-node	op1=code op2+=none -I|--ignore|-D|--ignore-diagnostics=none -e|--eval|-p|--print|-r|--require|-C|--compiler|--loader=code -P|--project=read -O|--compiler-options|--cwd|--dir=none safe=-h|--help|-v|--version
tsc	ops=read --outDir|--outFile|--out|--declarationDir|--tsBuildInfoFile|--generateTrace=write -p|--project=read --target|--module|--lib|--jsx|--moduleResolution|--rootDir|--baseUrl=none safe=-v|--version|-h|--help|--all|--noEmit|--showConfig|--listFilesOnly
tshark	ops=none -w|--temp-dir=write -r|-H|-K=read -X=code -C|-N|-O|-t|-S|-u|-U|-M|-W|--hexdump=none -i|-f|-Y|-R|-c|-a|-b|-T|-e|-E|-o|-d|-s|-B|-y|-z|-j|-J|-G|-F|-l|--color=none --export-objects=write safe=-D|--list-interfaces|-L|-h|--help|-v|--version
tsort	reads
tt	ops=read -o|--output=write
tty	reads
tty-clock	reads
ttyplot	reads
tune.exfat	ops=write -L|--set-label|-I|--set-serial|-U|--set-volume-guid=none safe=-l|--print-label|-i|--print-serial|-u|--print-guid|-h|--help|-V|--version
tune2fs	ops=write -c|-C|-e|-E|-f|-g|-i|-I|-j|-J|-L|-m|-M|-o|-O|-r|-Q|-T|-u|-U=none -z=write safe=-l
tuned	later ops=none -p|--profile=none safe=-h|--help|-v|--version
tuned-adm	later ops=none
tuned-adm list|active|recommend|verify	reads
tuptime	reads
turbostat	op1=cmd -o|--out=write --enable|-i|--interval|-n|--num_iterations|-c|--cpu|-s|--show|-H|--hide|-a|--add|-N|--header_iterations=none safe=-h|--help|-v|--version|-l|--list
tv	reads
twine	net ops=send -r|--repository=none --repository-url=dest -u|--username|-p|--password|-c|--comment|-i|--identity|--sign-with=none --config-file|--client-cert|--cert=read safe=-h|--help|--version
twine check	reads
twm	ops=none -f=code -display=none
twopi	-o=write -T|-K|-G|-N|-E|-y|-s=none -l=read safe=-V|-?
tzselect	reads
udevadm	later ops=none safe=-h|--help|-V|--version
udevadm info|monitor|test|test-builtin|verify|cat|wait|lock	reads -q|--query|-p|--path|-n|--name|-a|--attribute-walk|-t|--timeout|-s|--subsystem-match|--tag-match|-N|--resolve-names|--action=none
udevmon	-c|--config=code
udiskie	ops=none -c|--config=code -f|--file-manager|--terminal|-p|--password-prompt|--notify-command=sh --password-cache=none safe=-h|--help|-V|--version
udiskie-mount	ops=read -o|--options=none -p|--password-prompt=sh -c|--config=code safe=-h|--help|-V|--version
udiskie-umount	ops=write -c|--config=code safe=-h|--help|-V|--version
udisksctl	ops=none -d|--drive=none -b|--block-device|-p|--object-path|-o|--options|-t|--filesystem-type=read -f|--file=read
udisksctl status|info|dump|monitor|help	reads -b|--block-device|-p|--object-path=read
ufw	ruled later ops=none safe=--dry-run|-h|--help|--version
ufw status|show|version|app	ruled reads
ug	--save-config=write --pager|--view|--filter=sh -e|--regexp|-g|--glob|-t|--file-type|-O|--file-extension|-M|--file-magic|-A|--after-context|-B|--before-context|-C|--context|-m|--max-count|-d|--directories|-D|--devices|-N|--neg-regexp|--format|--label|--colors|--encoding|--binary-files=none -f|--file=read safe=--help|-V|--version
ugrep	--save-config=write --pager|--view|--filter=sh -e|--regexp|-g|--glob|-t|--file-type|-O|--file-extension|-M|--file-magic|-A|--after-context|-B|--before-context|-C|--context|-m|--max-count|-d|--directories|-D|--devices|-N|--neg-regexp|--format|--label|--colors|--encoding|--binary-files=none -f|--file=read safe=--help|-V|--version
uinput	ops=none -d|-c=read
ul	reads -t|--terminal=none
umount	ruled ops=write -a|--all|-A|--all-targets>later -t|--types|-O|--test-opts|-N|--namespace=none safe=-h|--help|-V|--version
uname	ruled reads
unar	ops=read -o|--output-directory=write -p|--password|-e|--encoding|-E|--password-encoding|-k|--forks=none safe=-h|--help|-v|--version
uncompress	ops=delete -c|--stdout|--to-stdout>ops=read safe=-l|--list|-t|--test|-h|--help|-V|--version
uncrustify	ops=read -o|-p=write -L|--decode=none -c|-f|-F=read --replace|--no-backup>ops=write --prefix|--suffix|-l|--lang|--set=none safe=-h|-?|--help|-v|--version|--check|--show-config|--update-config|--universalindent|--detect
unexpand	reads -t|--tabs=none
unflatten	-o=write -l|-c=none
uniq	ruled op1=read op2=write -f|--skip-fields|-s|--skip-chars|-w|--check-chars|--group|--all-repeated=none safe=--help|--version
unison	net ops=write -root=write -sshcmd|-rshcmd|-servercmd|-sshargs|-rshargs|-diff|-merge|-copyprog|-copyprogrest=sh -logfile=write -path|-ignore|-ignorenot|-force|-prefer|-backup|-ui|-label|-times|-perms|-repeat|-retry|-batch=none safe=-help|-version|-doc
units	-L|--log|-H|--history=write -f|--file=read -o|--output-format|-d|--digits|-u|--units|-l|--locale=none safe=-h|--help|-V|--version|-c|--check|-I|--info
unix2dos	ruled ops=write -c|--convmode|-D|--display-enc=none safe=-h|--help|-V|--version|-i|--info
unix2mac	ops=write -c|--convmode|-D|--display-enc=none safe=-h|--help|-V|--version|-i|--info
unlink	ruled ops=delete safe=--help|--version
unopkg	later ops=none
unopkg list|validate	reads
unp	ops=read
unrtf	reads
unshadow	reads
unshare	ruled op1=cmd -R|--root|-w|--wd=read -S|--setuid|-G|--setgid|--map-user|--map-group|--map-users|--map-groups|--propagation|--setgroups|--kill-child|--monotonic|--boottime=none safe=-h|--help|-V|--version
unsquashfs	ops=read -d|-dest=write -max|-max-depth|-o|-offset=none -ef|-exclude-file|-e|-extract-file=read -p|-processors|-da|-fr|-data-queue|-frag-queue=none safe=-cat|-l|-ls|-ll|-lls|-lc|-llc|-s|-stat|-h|-help|-v|-version
unxz	ops=delete -c|--stdout|--to-stdout|-k|--keep>ops=read -S|--suffix|-T|--threads|-M|--memlimit=none --files|--files0=read safe=-l|--list|-t|--test|-h|--help|-V|--version
unzip	ruled -d=write -x|-P=none safe=-l|-t|-z|-Z|-p|-c|-v|-h|--help
unzipsfx	ops=read -d=write
unzstd	ops=read --rm>ops=delete -o=write --output-dir-flat|--output-dir-mirror=write -D=read safe=-l|--list|-t|--test|-h|--help|-V|--version
update-alternatives	ruled later ops=none --altdir|--admindir|--log|--instdir|--root=write safe=--display|--query|--list|--get-selections|--help|--version
update-ca-certificates	later ops=none --certsdir|--localcertsdir|--certbundle|--etccertsdir|--hooksdir=write safe=-h|--help
update-desktop-database	ops=write safe=-h|--help|--version
update-grub	later ops=none -o=write
update-initramfs	later ops=none -b=write -k=none safe=-h
update-rc.d	later ops=none safe=-n
upnpc	later net ops=none -z|-t|-m|-u|-p|-e|-r|-N|-n|-d|-D|-f|-A|-U|-G|-K=none safe=-l|-L|-s|-P
upower	reads
uprecords	reads
uptime	ruled reads
urxvt	ops=none -e=cmd -pe|-perl-lib=code -cd|-icon=read -visual|-fade|-fadecolor|-pr2|-mc|-T|-title|-n|-name|-fn|-fb|-fi|-fbi|-fg|-bg|-geometry|-g|-display|-d|-bd|-cr|-pr|-sl|-b|-w|-bl|-lsp|-letsp|-tn|-im|-imfont|-pt|-depth|-embed|-pty-fd|-icon|-bc|-uc|-keysym|-mod|-xrm|-sh|-tint|-color0|-color1|-hold=none safe=-help|--help
usbip	later net ops=none --tcp-port|-r|--remote|-b|--busid|-p|--port|-d|--device=none
usbip list|port	reads net
useradd	ruled later ops=none -d|--home-dir=write -k|--skel=read -R|--root|-P|--prefix=write -b|--base-dir=write -c|--comment|-e|--expiredate|-f|--inactive|-g|--gid|-G|--groups|-K|--key|-p|--password|-s|--shell|-u|--uid|-Z|--selinux-user|--btrfs-subvolume-home=none safe=-h|--help
userdbctl	reads
userdel	ruled later ops=none -R|--root|-P|--prefix=write safe=-h|--help
usermod	ruled later ops=none -d|--home|-R|--root|-P|--prefix=write -c|--comment|-e|--expiredate|-f|--inactive|-g|--gid|-G|--groups|-l|--login|-p|--password|-s|--shell|-u|--uid|-v|--add-subuids|-V|--del-subuids|-w|--add-subgids|-W|--del-subgids|-Z|--selinux-user=none safe=-h|--help
users	reads
utmpdump	-o|--output=write safe=-h|--help|-V|--version
# without -o the file written is named inside the input
uudecode	ops=code -o|--output-file=write -r|--load-opts=read
uuencode	op1=read op2=none
uuid	-o=write -v|-n|-F=none
uuidd	-p|--pid|-s|--socket=write -T|--timeout|-n|--uuids=none
uuidgen	reads
uuidparse	reads
uvcdynctrl	ops=none -i|--import|-L|--load=read -W|--save=write -d|--device|-s|--set|-g|--get|-a|--addctrl|-S|--set_raw=none safe=-h|--help|-V|--version|-l|--list|-c|--clist
uvicorn	net op1=code --limit-max-requests=none --host=dest --uds=write --env-file=read --log-config=code --ssl-keyfile|--ssl-certfile|--ssl-ca-certs=read --app-dir|--reload-dir=read --port|--fd|--root-path|--workers|--loop|--http|--ws|--lifespan|--interface|--log-level|--forwarded-allow-ips|--proxy-headers|--timeout-keep-alive|--limit-concurrency|--ssl-keyfile-password|--header|--h11-max-incomplete-event-size|--reload-include|--reload-exclude=none safe=--help|--version
v4l2-ctl	-d|--device|-e|--out-device|-E|--export-device=read -z|--media-bus-info=none --stream-to|--stream-to-hdr=write --stream-from|--stream-from-hdr=read -c|--set-ctrl|-v|--set-fmt-video|-p|--set-parm|-i|--set-input|-s|--set-standard|-f|--set-freq|-a|--set-audio-input|-C|--get-ctrl|--set-edid|--stream-count|--stream-mmap=none
v4l2loopback-ctl	ops=none
vacuumdb	net ops=none -h|--host=dest -p|--port|-U|--username|-d|--dbname|-t|--table|-n|--schema|-N|--exclude-schema|-j|--jobs|--min-xid-age|--min-mxid-age|-P|--parallel|--buffer-usage-limit|-S|--maintenance-db=none safe=-?|--help|-V|--version|--dry-run
vagrant	ruled net ops=none safe=-h|--help|-v|--version
vagrant status|global-status|version|ssh-config|list-commands|help|validate|port	ruled reads
vagrant ssh|winrm|powershell	ruled net -c|--command=sh
vagrant plugin	ruled later net ops=none
vagrant upload	ruled net op1=send
vagrant init	ruled ops=none -o|--output=write
vagrant package	ruled --output=write --vagrantfile|--include=read
vainfo	reads
vala	op1=code op2+=none -h|--internal-header|--depfile=write --shared-library|--includedir=none -X|--Xcc|--pkg=none --vapidir|-b|--basedir=read --cc=sh --run-args=none
valac	ops=read -h|--depfile|-o|--output|-d|--directory|-H|--header|--vapi|--gir|--library|--internal-header|--internal-vapi|--symbols|--deps=write -X|--Xcc|--pkg|--target-glib|-D|--define=none --vapidir|-b|--basedir|--girdir|--metadatadir=read --cc=sh safe=-?|--help|--version|--api-version
valgrind	ruled op1=cmd --log-file|--xml-file|--massif-out-file|--callgrind-out-file|--cachegrind-out-file|--vgdb-prefix=write --suppressions=read --db-command=sh --tool|--trace-children-skip|--log-fd|--xml-fd|--num-callers|--error-exitcode|--leak-check|--show-leak-kinds|--vgdb|--vgdb-error=none safe=-h|--help|--help-debug|--version
varnishlog	-w|-P=write -r|-Q|-n=read -k|-R=none -q|-g|-i|-I|-x|-X|-n|-T|-L|-t=none
vcsh	later ops=none -c=code
vcsh list|list-tracked|list-untracked|status|which|help|version|list-tracked-by	reads
vcsh run	op1=none op2=cmd
vcsh clone	later net op1=dest op2=none -b=none
vdir	reads
verilator	ops=read --Mdir|-o=write -f|-F|-v|-y|-FI=read -CFLAGS|-LDFLAGS|--top-module|--prefix|-G|-D|-j|-MAKEFLAGS|--x-assign|--x-initial=none --make=none safe=--help|--version|-V
vgcfgbackup	ops=none -f|--file=write safe=-h|--help|--version
vgcfgrestore	later ops=none -f|--file=read safe=-l|--list
vgchange	later ops=none safe=-h|--help|--version
vgcreate	later op1=none op2+=write -s|--physicalextentsize|-l|--maxlogicalvolumes|-p|--maxphysicalvolumes|--addtag|--alloc|--metadatatype|-M|--metadatasize=none safe=-h|--help|--version
vgdisplay	reads safe=-h|--help|--version
vgextend	later op1=none op2+=write safe=-h|--help|--version
vgremove	ruled later ops=none safe=-h|--help|--version
vgrep	reads safe=-h|--help|--version
vgs	reads -o|--options|-O|--sort|-S|--select|--separator|--units=none safe=-h|--help|--version
vgscan	ops=none safe=-h|--help|--version
vidir	ops=delete
viewnior	reads
vifm	ops=read -c|--remote-expr=code --remote>ops=code --select=read --choose-files|--choose-dir=write --delimiter|--server-name=none --on-choose=sh safe=-h|--help|-v|--version
vigr	later ops=none -R|--root=write safe=-h|--help
vimtutor	ruled reads
vipe	reads --suffix=none
vipw	later ops=none -R|--root=write safe=-h|--help
virsh	ruled later ops=none -c|--connect=dest -d|--debug=none -l|--log=write safe=-h|--help|-v|--version|-V|-r|--readonly
virsh list|dominfo|domstate|dumpxml|net-list|net-info|net-dumpxml|pool-list|pool-info|pool-dumpxml|vol-list|vol-info|vol-dumpxml|capabilities|version|nodeinfo|domblklist|domiflist|domblkinfo|domifaddr|domstats|snapshot-list|snapshot-info|snapshot-dumpxml|hostname|uri|sysinfo|help|domuuid|domid|domname|vcpuinfo|dommemstat|iface-list|secret-list|nwfilter-list|nodedev-list|nodedev-dumpxml	ruled reads -c|--connect=none
virsh save|managedsave|dump|screenshot|vol-download	ruled net ops=none last=write
virsh vol-upload	ruled net ops=none last=send
virt-clone	ops=none -f|--file|--nvram=write -u|--force-copy|--skip-copy|--check|-o|--original|-n|--name|--original-xml|-m|--mac|--uuid=none --connect=dest safe=-h|--help|--version
virt-install	net ops=none --disk|--filesystem=write --location=dest --cdrom|--initrd-inject|--cloud-init|--extra-args|--unattended|--import=read --name|-n|--memory|--vcpus|--os-variant|--osinfo|--network|-w|--graphics|--boot|--console|--serial|--controller|--video|--sound|--cpu|--metadata|--features|--events|--noautoconsole|--wait=none --connect=dest --autostart>later safe=-h|--help|--version|--print-xml|--dry-run
virt-manager	ops=none -c|--connect=dest
virt-qemu-run	op1=read -r|--root=write -s|--secret=none
virt-sparsify	op1=read op2=write --in-place>op1=write --tmp=write --key|--check-tmpdir|--ignore|--format|--convert|-o|--compress|-x=none safe=--help|-V|--version
virt-sysprep	-a|--add=write -c|--connect=dest -d|--domain|--format|--key|--mount-options|--operations|--enable|--root-password|--password|--ssh-inject|--hostname|--timezone|--write|--append-line|--delete|--scrub|--mkdir|--link|--chmod|--install|--uninstall|--update|--firstboot-install=none --run|--firstboot=code --run-command|--firstboot-command=sh --edit=code --upload|--copy-in=read safe=-n|--dry-run|--list-operations|--help|-V|--version
virt-viewer	net ops=none -c|--connect=dest -z|--zoom|-H|--hotkeys|--auto-resize|--cursor|--kiosk-quit=none
virt-what	reads
virt-xml	later ops=none -c|--connect=dest safe=--print-xml|--print-diff|-h|--help|--version
virt-xml-validate	reads
virtualenv	op1=write -p|--python=sh --discovery|--prompt|--seeder|--activators|--pip|--setuptools|--wheel|--creator=none --extra-search-dir|--app-data=read safe=-h|--help|--version
visudo	ruled later ops=none -f|--file=write safe=-c|--check|-h|--help|-V|--version
vite	ops=read -f|-a=read -e=write -t=none safe=-h
vkcube	reads
vlc	net ops=read --sout=write -I|--intf|--extraintf=none --lua-config=code --http-host=dest --http-port=none safe=-h|--help|-H|--full-help|--version
vlock	reads
vmstat	reads -p|--partition|-S|--unit=none
vmtouch	ops=read -P=write -b=read -m|-p|-i|-I=none
vmware-checkvm	reads
vnstat	reads -i|--iface|--style|--limit|--begin|-b|--end|-e|--rename|--setalias|--alert|--locale=none --config|--dbdir=read
vnstati	-o|--output=write -i|--iface|--style|-b|--begin|-e|--end|-c|--cache|--headertext|--scale|--locale|--limit=none --config|--dbdir=read
vpnc	later net ops=read --script=sh --secret|--vendor|--dh|--pfs=none --pid-file=write --gateway=dest --local-addr|--local-port|--udp-port|--dpd-idle|--ifname|--ifmode|--target-network|--id|--username|--domain|--application-version|--natt-mode=none safe=--help|--long-help|--version
vrms	reads
vt	ops=read -o=write -r|-i|-f|-I|-w|-n|-m|-s|-g=none
vulkaninfo	-o|--output=write
w	reads
w3m	net ops=read -config=code -bookmark=write -post=send -o|-T|-e|-s|-j|-I|-O|-header|-cols|-ppc|-ppl|-num|-M|-r|-l=none safe=-help|-version
wafw00f	net ops=dest -o|--output=write -i|--input|-H|--headers=read -p|--proxy=dest -t|--test|-f|--format=none safe=-h|--help|-l|--list|-V|--version
waitress-serve	net op1=code --listen|--host=dest --port|--unix-socket-perms|--threads|--url-scheme|--url-prefix|--ident|--backlog|--recv-bytes|--send-bytes=none --unix-socket=write safe=--help
wajig	later net ops=none
wajig search|show|list|listinstalled|listnames|policy|status|whichpackage|news|changelog|size|sizes|readme|detail|describe|help|listfiles|listcache|whatis|listalternatives|listsections|newupgrades|toupgrade|recommended|orphans|dependents|depends|finddeb|findfile|findpkg|listpackages|listall|fileinstalled|package-size	reads
wakeonlan	net ops=none -i=dest -p=none -f=read
wall	ruled ops=read -t|--timeout|-g|--group=none
wasm-objdump	reads
wasm-opt	ops=read -o=write
wasm2c	ops=read -o|--output=write
wasm2wat	ops=read -o|--output=write
wat2wasm	ops=read -o|--output=write
watch	ruled ops=sh -x|--exec>op1=cmd -n|--interval|-q|--equexit=none safe=-h|--help|-v|--version
watchman	ops=none -U|--sockname|-o|--logfile|--pidfile|--statefile=write --log-level|--output-encoding|--server-encoding=none safe=-h|--help|-v|--version
watchman trigger	later op1=read op2+=sh
watchman watch|watch-project|watch-del|watch-list|find|query|since|get-sockname|version|log-level|clock|list-capabilities|get-pid	reads
waybar	-c|--config=code -s|--style=read -l|--log-level=none
wayland-info	reads
waypipe	net ops=none -s|--socket=write -c|--compress|--threads|--display|--control|--drm-node|--remote-node=none --remote-bin=sh
waypipe ssh	net op1=dest op2+=sh
waypipe server	op1=cmd
wbmptopbm	reads
wc	ruled reads --files0-from=read
wdctl	ops=read -s|--settimeout|-p|--setpretimeout|-g|--setpregovernor|-o|--output|-f|--flags=none
wdiff	reads
weasyprint	net op1=read op2=write --pdf-identifier|--pdf-variant|--pdf-version|--custom-metadata=none -s|--stylesheet|-a|--attachment=read -u|--base-url|-m|--media-type|-e|--encoding|-r|--resolution|-O|--optimize-images=none safe=-h|--help|--version|--info
webpack	ops=read -c|--config=code -o|--output-path=write --entry=read --mode|--env|--name|--target=none
webpack serve	net ops=read -c|--config=code --host=dest --port=none
webpmux	ops=read -o=write -get|-set|-strip|-frame|-loop|-bgcolor|-duration=none
weechat	net -d|--dir=write -r|--run-command=code -P|--plugins=none
wev	reads -f|-F=none -M=read
wf-recorder	-f|--file=write -b|--bframes|-d|--device|-F|--filter|-m|--muxer|-o|--output|-g|--geometry|-c|--codec|-r|--framerate|-x|--pixel-format|-p|--codec-param|-C|--audio-codec|-R|--sample-rate|-X|--sample-format=none
wfuzz	net ops=dest -u=dest -p=dest -w|--recipe=read -z|-b|-H|--hc|--hl|--hw|--hh|--sc|--sl|--sw|--sh|-t|-s|-X|-e|-m|-R|--req-delay|--conn-delay|-V|--zP|--slice|--script|--script-args=none -d=send -f|--dump-recipe|--oF=write safe=-h|--help|--version|--dry-run|--script-help
wg	reads
wg set|setconf|addconf|syncconf	later ops=read
wg-quick	later op2=code
wg-quick strip	reads
wget	ruled net ops=dest -O|--output-document|-o|--output-file|-a|--append-output|-P|--directory-prefix|--save-cookies|--warc-file|--rejected-log|--hsts-file=write -i|--input-file|--load-cookies|--ca-certificate|--certificate|--private-key=read --post-file|--body-file|--post-data|--body-data=send -e|--execute|--config=code --use-askpass=sh --header|-U|--user-agent|--user|--password|--http-user|--http-password|--ftp-user|--ftp-password|-w|--wait|-t|--tries|-T|--timeout|-l|--level|-A|--accept|-R|--reject|-D|--domains|--exclude-domains|-I|--include-directories|-X|--exclude-directories|--method|--referer|-B|--base|--limit-rate|-Q|--quota|--cut-dirs|--bind-address=none -N|--timestamping|-r|--recursive|-m|--mirror>later safe=-h|--help|-V|--version|--spider
wget2	ruled net ops=dest -O|--output-document|-o|--output-file|-a|--append-output|-P|--directory-prefix|--save-cookies|--warc-file|--hsts-file|--stats-all|--stats-dns|--stats-site=write -i|--input-file|--load-cookies|--ca-certificate|--certificate|--private-key=read --post-file|--body-file|--post-data|--body-data=send -e|--execute|--config=code --use-askpass=sh --header|-U|--user-agent|--user|--password|--http-user|--http-password|-w|--wait|-t|--tries|-T|--timeout|-l|--level|-A|--accept|-R|--reject|-D|--domains|--exclude-domains|-I|-X|--method|--referer|-B|--base|--limit-rate|-Q|--quota|--cut-dirs|--max-threads=none -N|--timestamping|-r|--recursive|-m|--mirror>later safe=-h|--help|-V|--version|--spider
whatis	ruled reads -C|--config-file|-M|--manpath=read -s|--sections|--section|-m|--systems|-L|--locale=none
whatweb	net ops=dest --proxy=dest -c|--cookie|-u|--user|--proxy-user|--max-redirects|--follow-redirect|-g|--grep|--custom-plugin|--dorks|--search-plugins=none --log-brief|--log-verbose|--log-errors|--log-xml|--log-json|--log-json-verbose|--log-magictree|--log-object|--log-mongo-database|--log-sql|--log-sql-create|--log-elastic-index=write -i|--input-file=read -U|--user-agent|-a|--aggression|--url-prefix|--url-suffix|--url-pattern|-p|--plugins|--header|-t|--max-threads=none safe=-h|--help|--version|-l|--list-plugins|-I|--info-plugins
whereis	ruled reads
whiptail	reads
who	ruled reads
whoami	ruled reads
whois	ruled reads net -h|--host|-p|--port|-g|-i|-q|-s|-t|-T|-v=none
wifi-menu	later net ops=none
wiggle	ops=read -r|--replace>op1=write -o|--output=write -p|--strip=none safe=-h|--help|-V|--version
winicontopam	reads
winicontoppm	reads
# plain wipefs only lists, but -o erases at an offset given as its value, so operands count as wiped
wipefs	ruled ops=read -a|--all>ops=delete -o|--offset|-t|--types|-O|--output=none safe=-n|--no-act|-h|--help|-V|--version
wireplumber	-c|--config-file=code
wkhtmltopdf	net ops=read last=write --cookie-jar=write -p|--proxy=dest -d|--dpi=none --run-script=code --post|--post-file|--custom-header|--cookie|--username|--password|-O|--orientation|-s|--page-size|-T|-B|-L|-R|--title|--javascript-delay|--window-status|--zoom=none --user-style-sheet|--allow|--cache-dir=read safe=-h|--help|-H|--extended-help|-V|--version|--readme
wl-copy	reads -t|--type|-s|--seat=none
wl-paste	-w|--watch>op1=cmd -t|--type|-s|--seat=none
wlc	net ops=none --url=dest --config=read --key|--config-section|--format=none
wlc upload	net ops=send --input=send
wlc download	net ops=none -o|--output=write
wlc list-projects|list-components|list-translations|list-languages|show|ls|stats|lock-status|version	reads net
wlsunset	reads -l|-L|-t|-T|-S|-s|-d|-g|-o=none
wmctrl	ops=none -g|-w|-c|-C|-k|-r|-t|-s|-o|-n|-e|-b|-N|-I|-T|-i|-a|-R=none safe=-l|-d|-m|-h
wn	ruled reads
wodim	ops=read
wofi	-c|--conf=code -s|--style=read -S|--show|-p|--prompt|-W|--width|-H|--height|-x|--xoffset|-y|--yoffset|-t|--term|-D|--define|-e|--allow-images|-M|--matching=none
wondershaper	later ops=none -a|-u|-d=none safe=-h|-s
wordgrinder	ops=edit --lua|--config=code --convert=read safe=-h|--help
wormhole	ruled net ops=none --relay-url|--transit-helper=dest --dump-timing=write safe=-h|--help|--version
wormhole send|tx	ruled net ops=send --text=send --code|--code-length=none
wormhole receive|recv|rx	ruled net ops=none -o|--output-file=write --accept-file
wpa_cli	later ops=none -i|-g|-G=none -p=read -a=sh -P=write
wpa_cli status|list_networks|scan_results|ping|mib|help|interface_list|signal_poll|bss|get_network|get|pktcnt_poll|driver_flags|interface|level|license|version	reads -i|-p=none
wpa_passphrase	reads
wpa_supplicant	ruled later net ops=none -c|-I=read -f|-P|-C=write -i|-D|-b|-g|-G|-o|-O|-p|-e|-N=none safe=-h|-v|-L
wpaclean	op1=write
wpctl	ops=none
wpctl status|inspect|get-volume|settings	reads
wpexec	op1=code
write	ruled ops=none
wrk	net ops=dest -s|--script=code -c|--connections|-d|--duration|-t|--threads|-H|--header|--timeout=none safe=-v|--version
wtype	ops=sh -d|-s|-k|-P|-p|-M|-m=none
wuzz	net -d|--data|--data-binary=send -c|--config=read -x|--proxy=dest -H|--header|-X|--request|-t|--timeout|-j|--json|-T|--tls=none safe=-h|--help|-v|--version
x11vnc	net later ops=none -rfbport|-listen|-reflect=dest -sid|-autoport|-shiftcmap|-visual|-timeout|-sleepin=none -rfbauth|-passwdfile|-auth|-xauth=read -o|-logfile=write -accept|-afteraccept|-gone|-unixpw_cmd=sh -display|-id|-clip|-geometry|-passwd|-viewpasswd|-allow|-scale=none safe=-h|-help|-version
x86_64	op1=cmd safe=-h|--help|-V|--version
xargs	ruled op1=cmd -I|-i|--replace=none -a|--arg-file=read -d|--delimiter=none -n|--max-args=none -P|--max-procs=none -E|-e|--eof=none -L|--max-lines=none -s|--max-chars=none --process-slot-var=none safe=--help|--version
xauth	later ops=none -f=write
xauth list|info|nlist|version|help	reads -f=read
xauth extract|nextract	op1=write -f=read
xbacklight	ops=none -set|-inc|-dec|-time|-steps|-fps|-display=none
xbanish	reads
xbmtopbm	reads
xclip	reads -selection|-sel|-t|-target|-display|-l|-loops=none
xclock	reads -strftime|-hands|-highlight|-update|-padding|-face|-geometry|-display|-fg|-bg=none
xcursorgen	op1=read op2=write -p|--prefix=read
xdelta	last=write -m|--maxmem|-s=none safe=-h|--help|-v|--version
xdelta3	last=write -s=read -B|-W|-I|-P|-S|-A=none safe=-h|-V
xdg-desktop-menu	ops=read --mode=none
xdg-mime	ops=none
xdg-mime query	reads
xdg-open	ruled reads net
xdg-settings	ops=none
xdg-settings get|check	reads
xdg-user-dir	reads
xdg-user-dirs-update	ops=none --dummy-output=write --set=none safe=--help
xdotool	ruled ops=none -f|--file=code
xdotool exec	ruled op1=cmd --sync|--args|--terminator=none
xdp-filter	later ops=none
xdp-filter status|poll	reads
xe	ruled op1=cmd -f=read -N|-j|-I|-A|-n=none -s=sh
xetex	ops=code -output-directory=write -jobname|-interaction|-fmt|-progname|-output-comment|-output-driver=none safe=-help|-version
xev	reads
xeyes	reads
xfce4-screenshooter	-i|--imgur>net -s|--save=write -o|--open=sh -d|--delay=none
xfce4-terminal	ops=none -x|--execute>ops=cmd -e|--command=sh --working-directory|--default-working-directory=read -T|--title|--dynamic-title-mode|--geometry|--role|--startup-id|--icon|--display|--font|--tab|--window|--initial-title|--color-text|--color-bg=none safe=-h|--help|-V|--version
xfreerdp	net ops=dest
xfs_admin	ops=write -L|-U|-O|-r|-c=none safe=-l|-u
xfs_repair	ops=write -l|-r|-o|-m|-c=none safe=-n|-V
xgettext	ops=read -o|--output|-p|--output-dir|-d|--default-domain=write -f|--files-from|-D|--directory|-x|--exclude-file|--its|--style=read --check|--sentence-end=none -k|--keyword|-L|--language|--from-code|-c|--add-comments|--flag|--copyright-holder|--package-name|--package-version|--msgid-bugs-address|-m|--msgstr-prefix|-M|--msgstr-suffix|--its|--itstool|-w|--width=none safe=-h|--help|-V|--version
xhost	later ops=none
ximtoppm	--alphaout|-alphaout=write
xinput	ops=none
xinput list|list-props|query-state|test|test-xi2|version|watch-props	reads
xkbcli	reads
xkcdpass	reads -w|--wordfile=read -s|--separator=none -n|--numwords|--min|--max|-v|--valid-chars|-a|--acrostic|-c|--count|-d|--delimiter|-C|--case=none
xkill	ops=none -display|-id|-button=none
xlsclients	reads
xman	reads -helpfile=read -geometry|-pagesize=none
xmllint	-o|--output=write --shell>ops=write --schema|--relaxng|--dtdvalid|--schematron|--path=read --xpath|--pattern|--encode|--maxmem|--dtdvalidfpi=none safe=--version
xmlstarlet	reads
xmlstarlet ed|edit	op1=none op2+=read -L|--inplace>ops=write -d|--delete|-i|--insert|-a|--append|-s|--subnode|-m|--move|-r|--rename|-u|--update|-v|--value|-x|--expr|-t|--type|-n|-N=none
xmlstarlet tr|transform	op1=code
xmlto	op1=none op2=read -o=write -x|-m=code -p|--stringparam=none --searchpath=read safe=--help|--version
xmodmap	ops=read -e=none -display=none safe=-pm|-pk|-pke|-pp|-help|-grammar|-n
xmount	last=write --cache|--owcache=write --offset|--sizelimit|-o|--out|--inopts|--outopts|--morph|--morphopts=none safe=-h|--help|--version
xonsh	op1=code op2+=none -c=sh --rc=code -D|--shell-type=none safe=-h|--help|-V|--version
xpdf	ops=read -exec|-pagecmd=code -cfg=read -ps=write -remote|-g|-title|-rgb|-papercolor|-mattecolor|-z|-paper|-paperw|-paperh|-enc|-opw|-upw|-display|-fg|-bg|-font|-aa|-aaVector|-eol=none safe=-h|-v
xpmtoppm	--alphaout|-alphaout=write
xprop	reads -display|-id|-name|-font|-len|-f|-fs|-remove|-set=none
xrandr	ops=none --setmonitor|--delmonitor|--filter|--scale-from|--prop|--output|--mode|--rate|-r|--pos|--rotate|--reflect|--scale|--transform|--primary|--left-of|--right-of|--above|--below|--same-as|--crtc|--gamma|--brightness|--panning|--dpi|--fb|--fbmm|--set|--newmode|--rmmode|--addmode|--delmode|--setprovideroutputsource|--setprovideroffloadsink|--screen|-s|--size|-o|--orientation|-display|-d=none safe=--dryrun|-q|--query|--listmonitors|--listactivemonitors|--listproviders|--current|-v|--version|-h|--help
xrdb	ops=read -edit=write -get|-backup|-I|-D|-U|-display=none -cpp=sh safe=-query|-symbols|-n|-help|-version
xsel	-l|--logfile=write -t|--selectionTimeout|--display=none safe=-h|--help|--version
xset	ops=none
xset q	reads
xsetwacom	ops=none
xsetwacom list|get	reads
xsp	net --root=send --port|--applications|--appconfigdir|--appconfigfile|--nonstop=none --address=dest safe=--help|--version
xterm	ops=none -e=cmd -lf=write -class|-name|-title|-T|-n|-geometry|-fn|-fa|-fs|-fg|-bg|-bd|-bw|-cr|-display|-xrm|-into|-ziconbeep|-cc|-sl|-ti|-tm|-tn|-hc|-mc|-ms|-nb|-fb|-fi|-fw|-fwb|-fx|-fd|-b|-w|-bcf|-bcn|-kt|-selbg|-selfg=none safe=-help|-version
xtrlock	reads
xvfb-run	ruled op1=cmd -e|--error-file|-f|--auth-file=write -n|--server-num|-s|--server-args|-w|--wait|-p|--xauth-protocol=none safe=-h|--help
xvminitoppm	reads
xwdtopnm	reads
xwininfo	reads
xxd	ruled op1=read op2=write -c|-cols|-g|-groupsize|-l|-len|-s|-seek|-o|-offset|-n|-name=none safe=-h|-help|-v|-version
xxhsum	reads
xz	ruled ops=delete -c|--stdout|--to-stdout|-k|--keep>ops=read -S|--suffix|-T|--threads|-M|--memlimit|--memlimit-compress|--memlimit-decompress|-C|--check|-F|--format|--block-size|--block-list|--filters|--lzma1|--lzma2=none --files|--files0=read safe=-l|--list|-t|--test|-h|--help|-H|--long-help|-V|--version
xzcat	reads
xzcmp	reads
xzdiff	reads
xzegrep	reads
xzfgrep	reads
xzgrep	reads
xzless	reads
xzmore	reads
yacas	ops=code
yad	--command|--dclick-action|--select-action|--changed-action|--term|--button|--exec|--click-action|--cmd|--editable-cols|--complete=sh --filename=read --title|--text|--width|--height|--image|--window-icon|--timeout=none
yadm	later ops=none -Y|--yadm-dir|--yadm-data|--yadm-repo|--yadm-config|--yadm-encrypt|--yadm-archive|--yadm-bootstrap=read
yadm status|log|diff|show|list|version|help|introspect|config|blame|ls-files|branch|remote|describe|shortlog	reads
yadm clone	later net op1=dest -w=write
yadm bootstrap	later
yadm enter	op1=cmd
yadm encrypt	ops=none
yadm decrypt	later ops=none
yakuake	reads
yamllint	reads -c|--config-file=read -d|--config-data|-f|--format=none
yank	ops=read -outfile|-outseq=write
yara	reads -t|--tag|-i|--identifier|-d|--define|-p|--threads|-l|--max-rules|-a|--timeout|-x|--module-data|-z|--skip-larger|-k|--stack-size|--max-strings-per-rule=none
yarac	ops=read last=write -d|--define=none
yard	ops=read -o|--output-dir|-b|--db=write -e|--load|--plugin=code
yard server	net ops=read -p|--port=none -b|--bind=dest
yarn	ruled net ops=none --cwd=read safe=-h|--help|-v|--version
ybmtopbm	reads
ydotool	ops=sh
yes	ruled reads
yesod	net ops=none
ykinfo	reads
ykman	ruled later ops=none -d|--device|-r|--reader|-l|--log-level=none --log-file=write safe=-h|--help|-v|--version|--diagnose
ykman info|list	ruled reads
ykman piv info	ruled reads
ykman fido info	ruled reads
ykman oath info	ruled reads
ykman openpgp info	ruled reads
ykman otp info	ruled reads
ykman oath accounts list|code	ruled reads
yplan	ops=none
yq	ruled op1=none op2+=read -i|--in-place>op2+=write --arg|--argjson|--indent|-w|--width|--yaml-output-grammar-version|--yml-out-ver=none --rawfile|--slurpfile|-f|--from-file=read safe=-h|--help|--version
yt-dlp	net ops=dest --use-extractors|--default-search|--wait-for-video=none -o|--output|-P|--paths|--download-archive|--print-to-file|--cache-dir|--cookies=write --exec|--exec-before-download|--ffmpeg-location|--external-downloader|--downloader=sh --config-locations|--config-location=code -a|--batch-file|--load-info-json|--cookies-from-browser=read -f|--format|-S|--format-sort|--merge-output-format|--remux-video|--recode-video|--audio-format|--sub-langs|-u|--username|-p|--password|--user-agent|--referer|--add-headers|--limit-rate|-r|--retries|--match-filters|--playlist-items|-I|--downloader-args|--external-downloader-args|--postprocessor-args|--ppa|--sleep-interval|--min-sleep-interval|--max-sleep-interval|--parse-metadata|--replace-in-metadata|--output-na-placeholder|--convert-subs|--convert-thumbnails|--sub-format|--audio-quality|--extractor-args|--print|-O=none --proxy=dest -U|--update|--update-to>later safe=-h|--help|--version|-s|--simulate|-F|--list-formats|--list-subs|-j|--dump-json|-J|--dump-single-json|-g|--get-url|--list-extractors|--extractor-descriptions|--list-thumbnails
ytfzf	net ops=none
yuvsplittoppm	reads
yuvtoppm	reads
yuy2topam	reads
zabbix_agent2	net -c|--config=code -R|--runtime-control|-t|--test=none safe=-h|--help|-V|--version
zabbix_agentd	net -c|--config=code -R|--runtime-control|-t|--test=none safe=-h|--help|-V|--version
zabbix_server	net later -c|--config=code -R|--runtime-control=none safe=-h|--help|-V|--version
zathura	ops=read -x|--synctex-editor-command=sh -c|--config-dir|-d|--data-dir|--cache-dir|-p|--plugins-dir=read -P|--page|-e|--reparent|-w|--password|--mode|-f|--find|--synctex-forward|-l|--log-level=none safe=-h|--help|-v|--version
zbarcam	reads
zbarimg	reads
zcat	reads
zcmp	reads
zdb	reads
zdiff	reads
zdump	reads -c|-t=none
zegrep	reads
zeisstopnm	reads
zenity	reads
zfgrep	reads
zforce	ops=delete
zfs	ruled later ops=none safe=-?|--help|-V|--version
zfs list|get|diff|holds|userspace|groupspace|projectspace|version|wait	ruled reads
zfs program	ruled later op1=none op2=code
zgrep	reads
zic	later ops=read -d|-t=write -L=read -l|-p|-b|-r=none safe=--help|--version
zile	ops=edit -l|--load|-f|--funcall|-e|--eval=code safe=-h|--help|--version
zint	-o|--output=write -i|--input=read --primary|--rows|--cols|--dotsize|--separator|--addongap|-d|--data|-b|--barcode|--height|--scale|--border|--fg|--bg|--rotate|--secure|--vers|--mode|--primary|--filetype|--seg1|--eci=none safe=-h|--help|-t|--types|-e|--ecinos|--version
zip	ruled op1=write op2+=read -TT|--unzip-command=sh -O|--output-file|-b|--temp-path|-lf|--logfile-path=write -ds|--dot-size=none -x|--exclude|-i|--include|-P|--password|-n|--suffixes|-t|--from-date|-tt|--before-date|-Z|--compression-method|-s|--split-size=none -m|--move>op2+=delete -i@|-x@=read safe=-h|--help|-h2|--more-help|-L|--license|-sf|--show-files
zipalign	op1=none op2=read op3=write safe=-c
zipcloak	ops=write -O|--output-file|-b|--temp-path=write safe=-h|--help|-v|--version
zipgrep	reads
zipinfo	reads
zipnote	ops=read -w|--write>ops=write -b|--temp-path=write safe=-h|--help|-v|--version
zipsplit	ops=read -b=write -n|-r=none safe=-h|-v|-t
zless	reads
zlib-flate	reads
zmap	net ops=dest -o|--output-file|-l|--log-file|-L|--log-directory|-m|--metadata-file|-u|--status-updates-file=write -w|--allowlist-file|-b|--blocklist-file|-I|--list-of-ips|-C|--config=read -p|--target-port|--target-ports|-r|--rate|-B|--bandwidth|-n|--max-targets|-N|--max-results|-i|--interface|-S|--source-ip|-G|--gateway-mac|-M|--probe-module|-O|--output-module|-f|--output-fields|-c|--cooldown-time|-T|--sender-threads|-t|--max-runtime|-P|--probes|-s|--source-port|-e|--seed|--shards|--shard|--output-filter|--probe-args|--output-args|-v|--verbosity=none safe=-h|--help|-V|--version|--list-output-modules|--list-probe-modules|--list-output-fields|-d|--dryrun
zmore	reads
znc	net ops=none -d|--datadir=write safe=-h|--help|-v|--version
znew	ops=delete safe=-h|--help|-V|--version
zopflipng	op1=read op2=write --prefix|--iterations|--filters|--keepchunks|-m|-q=none safe=-h|--help
zoxide	ops=none safe=-h|--help|-V|--version
zoxide query|init	reads
zoxide import	ops=read --from=none
zpaq	op1=none op2=write op3+=read -to|-repack|-index=write -key|-method|-threads|-until|-not|-only|-index|-summary|-all|-fragment=none
zpaq l|list	reads
zpaq x|extract	op2=read op3+=none -to=write -index=read -key|-method|-threads|-until|-not|-only=none
zpool	ruled later ops=none safe=-?|--help|-V|--version
zpool list|status|get|iostat|history|events|version|wait	ruled reads
zpool create|add|attach|replace|labelclear|split|initialize	ruled later ops=write -o|-O|-m|-R|-t|-f=none
zramctl	ops=write -s|--size|-a|--algorithm|-t|--streams|-p|--algorithm-params|-o|--output=none safe=-h|--help|-V|--version
zrun	op1=cmd
zsh	ruled op1=code op2+=none -c=sh -o=none safe=-n|--version|--help
zstd	ruled ops=read --rm>ops=delete -o=write --output-dir-flat|--output-dir-mirror|--trace=write -D|--patch-from|--filelist=read -T|--threads|-B|--block-size|--format|--target-compressed-block-size|--memory|-M|--stream-size|--size-hint|--maxdict|--dictID|--train-cover|--train-fastcover|--train-legacy=none safe=-l|--list|-t|--test|-h|--help|-H|-V|--version
zstdcat	reads
zstdless	reads
zstdmt	ops=read --rm>ops=delete -o=write --output-dir-flat|--output-dir-mirror|--trace=write -D|--patch-from|--filelist=read -T|--threads|-B|--block-size|--format|--memory|-M|--stream-size|--size-hint=none safe=-l|--list|-t|--test|-h|--help|-H|-V|--version
zsync	net op1=dest -o|-k=write -i=read -u=dest -A=none safe=-V
zypper	ruled -R|--root=write --gpg-auto-import-keys>later -p|--plus-repo=dest -c|--config=read safe=-h|--help|-V|--version
zypper install|remove|rm|update|up|dist-upgrade|refresh	ruled net ops=none safe=-D|--dry-run|-h|--help
zypper in|dup|patch|addrepo|ar|removerepo|rr|modifyrepo|mr|renamerepo|nr|ref|addservice|as|removeservice|rs|modifyservice|ms|refresh-services|refs|addlock|al|removelock|rl|source-install|si|install-new-recommends|inr|verify|ve|clean|cc|migration|purge-kernels|removeptf	ruled later net ops=none safe=-D|--dry-run|-h|--help
zypper search|se|info|if|list-updates|lu|list-patches|lp|repos|lr|services|ls|packages|pa|patches|pch|patterns|pt|products|pd|what-provides|wp|locks|ll|ps|needs-rebooting|licenses|lifecycle|search-packages|sp	ruled reads
zypper download|source-download	ruled net ops=none --directory=write
# Programs people run that Debian installs under another name (alternatives)
# or that come from outside Debian: the editors, interpreters, shells and
# tools the gate's rules name.
vim	ruled ops=edit -c|--cmd|-S|-s|-u|-U|--remote-send|--remote-expr=code -i|-w|-W=write -T|-t|--servername|-r|-L=none -q=read --remote|--remote-silent|--remote-tab|--remote-wait=edit -es|-Es|-e|-E>ops=write safe=-h|--help|--version
vi	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t|-r|-L=none -q=read -es|-Es|-e|-E>ops=write safe=-h|--help|--version
view	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read safe=-h|--help|--version
rview	ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read safe=-h|--help|--version
rvim	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read safe=-h|--help|--version
evim	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none safe=-h|--help|--version
gvim	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t|--servername=none -q=read --remote|--remote-silent|--remote-tab=edit --remote-send|--remote-expr=code -es|-Es|-e|-E>ops=write safe=-h|--help|--version
vimdiff	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code safe=-h|--help|--version
vim.basic	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read -es|-Es|-e|-E>ops=write safe=-h|--help|--version
vim.tiny	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read -es|-Es|-e|-E>ops=write safe=-h|--help|--version
vim.nox	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read -es|-Es|-e|-E>ops=write safe=-h|--help|--version
vim.gtk3	ruled ops=edit -c|--cmd|-S|-s|-u|-U=code -i|-w|-W=write -T|-t=none -q=read -es|-Es|-e|-E>ops=write safe=-h|--help|--version
ex	ruled ops=edit -c|--cmd|-S|-u|-U=code -i|-w|-W=write -T|-t=none -s|-es|-Es|-e>ops=write safe=-h|--help|--version
nvi	ruled ops=edit -c=code -t|-w=none -s>ops=write safe=--help
editor	ops=edit -c|--cmd|-S|-u=code
emacs	ruled ops=edit -l|--load|--eval|-f|--funcall|--execute|-x=code --script=code --batch>ops=write -L|--directory=read -u|--user=none safe=--help|--version
emacs-nox	ruled ops=edit -l|--load|--eval|-f|--funcall|--execute|-x=code --script=code --batch>ops=write -L|--directory=read safe=--help|--version
emacsclient	ruled ops=edit -e|--eval=code -s|--socket-name|-f|--server-file|-a|--alternate-editor=none safe=-h|--help|-V|--version
pico	ruled ops=edit -o=read safe=-h|--help|-V|--version
mousepad	ruled ops=edit safe=-h|--help|-v|--version
subl	ruled ops=edit safe=-h|--help|-v|--version
code	ruled ops=edit --install-extension|--uninstall-extension=none --extensions-dir|--user-data-dir=write safe=-h|--help|-v|--version|--list-extensions
codium	ruled ops=edit --install-extension|--uninstall-extension=none --extensions-dir|--user-data-dir=write safe=-h|--help|-v|--version|--list-extensions
awk	ruled op1=code op2+=read -f|--file|-i|--include|-E|--exec|--source=code -v|--assign|-F|--field-separator=none -o|--pretty-print|-p|--profile|-d|--dump-variables=write safe=--help|--version
nawk	ruled op1=code op2+=read -f=code -v|-F=none safe=--version
mawk	ruled op1=code op2+=read -f=code -v|-F=none safe=-W
nc	ruled net ops=dest -e|-c=sh -o=write -s|-p|-w|-q|-i|-X|-x|-T|-V|-O|-I|-M|-m|-P=none safe=-h
netcat	ruled net ops=dest -e|-c=sh -o=write -s|-p|-w|-q|-i|-X|-x|-T|-V|-O|-I|-M|-m|-P=none safe=-h
nc.openbsd	ruled net ops=dest -e|-c=sh -s|-p|-w|-q|-i|-X|-x|-T|-V|-O|-I|-M|-m|-P=none safe=-h
nc.traditional	ruled net ops=dest -e|-c=sh -o=write -s|-p|-w|-q|-i|-g|-G=none safe=-h
busybox-nc	ruled net ops=dest -e=sh -s|-p|-w|-q|-i=none
cryptcat	ruled net ops=dest -e=sh -s|-p|-w|-i|-k=none
pwncat	ruled net ops=dest -e|-c|--exec=sh
telnet	ruled net ops=dest -e=none -l|-b|-X=none -n=write safe=-h
php	ruled op1=code op2+=none -r|-B|-R|-E=code -f|-F|-z=code -S=dest -t=send -d=none -c=read safe=-h|--help|-v|--version|-i|-m|-l
php8.2	ruled op1=code op2+=none -r|-B|-R|-E=code -f|-F|-z=code -S=dest -t=send -d=none -c=read safe=-h|--help|-v|--version|-i|-m|-l
lua	ruled op1=code op2+=none -e|-l=code safe=-v
lua5.4	ruled op1=code op2+=none -e|-l=code safe=-v
tclsh	ruled op1=code op2+=none -encoding=none
tclsh8.6	ruled op1=code op2+=none -encoding=none
wish	ruled op1=code op2+=none -display|-geometry|-name=none
julia	ruled op1=code op2+=none -e|--eval|-E|--print|-L|--load=code --project|-t|--threads|-p|--procs=none safe=-h|--help|-v|--version
Rscript	op1=code op2+=none -e=code safe=--help|--version
rscript	ruled op1=code op2+=none -e=code safe=--help|--version
deno	ruled net ops=none safe=-h|--help|-V|--version
deno run|test|bench|serve|repl|jupyter	ruled net op1=code op2+=none --config|--import-map|--lock=read --allow-read|--allow-write|--allow-net|--allow-env|--allow-run|--allow-ffi|--allow-sys=none
deno eval	ruled op1=code --config|--import-map=read
deno install|uninstall|compile|upgrade|cache|add|remove|outdated	ruled net ops=none -o|--output|--root=write
bun	ruled net ops=none safe=-h|--help|-v|--version
bun run|x|test	ruled op1=code op2+=none
bunx	ruled net op1=cmd
qjs	ruled op1=code op2+=none -e|--eval|-I|--include=code safe=-h|--help
jruby	ruled op1=code op2+=none -e|-r=code -I=read safe=-h|--help|-v|--version
truffleruby	ruled op1=code op2+=none -e|-r=code -I=read safe=-h|--help|-v|--version
ruby3.2	ruled op1=code op2+=none -e|-r=code -I|-C=read safe=-h|--help|-v|--version
perl5.36	ruled op1=code op2+=none -e|-E|-M|-m=code -I=read -i>op2+=write safe=-h|-v|-V
python3.11	ruled op1=code op2+=none -c|-m=code -W|-X=none safe=-h|--help|-V|--version
python2	ruled op1=code op2+=none -c|-m=code -W|-X|-Q=none safe=-h|--help|-V|--version
py	ruled op1=code op2+=none -c|-m=code safe=-h|--help|-V|--version
py3	ruled op1=code op2+=none -c|-m=code safe=-h|--help|-V|--version
pypy	ruled op1=code op2+=none -c|-m=code safe=-h|--help|-V|--version
osascript	ruled op1=code op2+=none -e=code -l=none
powershell	ruled ops=none -c|-Command|-EncodedCommand|-e=code -f|-File=code safe=-h|-Help|-Version
pwsh	ruled ops=none -c|-Command|-EncodedCommand|-e=code -f|-File=code safe=-h|-Help|-Version
ash	ruled op1=code op2+=none -c=sh safe=--help|--version
csh	ruled op1=code op2+=none -c=sh safe=--help|--version
ksh	ruled op1=code op2+=none -c=sh safe=--help|--version
mksh	ruled op1=code op2+=none -c=sh safe=--help|--version
yash	ruled op1=code op2+=none -c=sh safe=--help|--version
rc	ruled op1=code op2+=none -c=sh
iptables	ruled later ops=none -M|--modprobe=code -t|--table|-A|--append|-D|--delete|-I|--insert|-R|--replace|-N|--new-chain|-X|--delete-chain|-P|--policy|-E|--rename-chain|-F|--flush|-Z|--zero|-j|--jump|-s|--source|-d|--destination|-p|--protocol|-i|--in-interface|-o|--out-interface|-m|--match|--dport|--sport|-w|--wait=none safe=-L|--list|-S|--list-rules|-C|--check|-h|--help|-V|--version
ip6tables	ruled later ops=none -M|--modprobe=code -t|--table|-A|--append|-D|--delete|-I|--insert|-R|--replace|-N|--new-chain|-X|--delete-chain|-P|--policy|-E|--rename-chain|-F|--flush|-Z|--zero|-j|--jump|-s|--source|-d|--destination|-p|--protocol|-i|--in-interface|-o|--out-interface|-m|--match|--dport|--sport|-w|--wait=none safe=-L|--list|-S|--list-rules|-C|--check|-h|--help|-V|--version
iptables-legacy	ruled later ops=none -M|--modprobe=code safe=-L|--list|-S|--list-rules|-C|--check|-h|--help|-V|--version
iptables-nft	ruled later ops=none -M|--modprobe=code safe=-L|--list|-S|--list-rules|-C|--check|-h|--help|-V|--version
iptables-restore	ruled later op1=read -M|--modprobe=code safe=-t|--test|-h|--help|-V|--version
ip6tables-restore	ruled later op1=read -M|--modprobe=code safe=-t|--test|-h|--help|-V|--version
iptables-save	reads -f|--file=read
gmake	ruled ops=none -f|--file|--makefile=code -C|--directory|-I|--include-dir=read -o|--old-file|-W|--what-if|--new-file|--assume-new=none -j|--jobs|-l|--load-average=none safe=-h|--help|-v|--version|-q|--question
gsed	ruled op1=code -e|--expression=code -f|--file=code -i|--in-place>op2+=write -l|--line-length=none safe=--help|--version
gtar	ruled -f|--file=write -C|--directory=write --to-command|-I|--use-compress-program|--rsh-command|-F|--info-script|--new-volume-script|--checkpoint-action=sh -T|--files-from|-X|--exclude-from=read safe=-t|--list|--help|--version
bsdtar	ruled -f|--file=write -C|--directory=write -T|--files-from|-X|--exclude-from=read -s=none --use-compress-program=sh safe=-t|--list|--help|--version
brew	ruled net ops=none safe=-h|--help|-v|--version
brew list|ls|info|search|outdated|deps|uses|config|doctor|leaves|desc|home|cat	ruled reads
conda	ruled net ops=none -n|--name|-c|--channel=none -p|--prefix=write safe=-h|--help|-V|--version
conda list|info|search|env	ruled reads
mamba	ruled net ops=none -n|--name|-c|--channel=none -p|--prefix=write safe=-h|--help|-V|--version
micromamba	ruled net ops=none -n|--name|-c|--channel=none -p|--prefix=write safe=-h|--help|--version
choco	ruled net ops=none safe=-h|--help|-v|--version
scoop	ruled net ops=none safe=--help|--version
winget	ruled net ops=none safe=-?|--help|-v|--version
yay	ruled net ops=none safe=-h|--help|-V|--version|-Q|-Ss|-Si|-Qi|-Ql
paru	ruled net ops=none safe=-h|--help|-V|--version|-Q|-Ss|-Si|-Qi|-Ql
emerge	ruled net ops=none safe=-h|--help|-V|--version|-p|--pretend|-s|--search
eopkg	ruled net ops=none safe=-h|--help|--version
microdnf	ruled net ops=none safe=-h|--help|--version
yum	ruled net ops=none safe=-h|--help|--version|--assumeno
yum list|info|search|repolist|provides|check-update|history	ruled reads
pkg	ruled net ops=none safe=-h|--help|-v|--version|-n|--dry-run
pkgin	ruled net ops=none safe=-h|-v|-n
port	ruled net ops=none safe=-h|--help|-v|--version|-y
swupd	ruled net ops=none safe=-h|--help|-v|--version
xbps-install	net ops=none safe=-h|--help|-V|--version|-n|--dry-run
xbps-remove	ruled ops=none safe=-h|--help|-V|--version|-n|--dry-run
guix	ruled net ops=none safe=-h|--help|-V|--version
asdf	ruled net ops=none safe=--help|--version
mise	ruled net ops=none safe=-h|--help|-V|--version
rtx	ruled net ops=none safe=-h|--help|-V|--version
volta	ruled net ops=none safe=-h|--help|-v|--version
fnm	ruled net ops=none safe=-h|--help|-V|--version
nvm	ruled net ops=none safe=-h|--help|--version
nodenv	ruled net ops=none safe=-h|--help|-v|--version
pyenv	ruled net ops=none safe=-h|--help|-v|--version
goenv	ruled net ops=none safe=-h|--help|-v|--version
sdk	ruled net ops=none
uv	ruled net ops=none -p|--python|--index-url|--extra-index-url=none --directory|--project=read safe=-h|--help|-V|--version
uv run	ruled op1=cmd -p|--python|--with|--from=none --directory|--project=read
uvx	ruled net op1=cmd --from|--with|-p|--python=none
pdm	ruled net ops=none safe=-h|--help|-V|--version
pdm run	ruled op1=cmd
hatch	ruled net ops=none safe=-h|--help|--version
hatch run	ruled op1=cmd
rye	ruled net ops=none safe=-h|--help|-V|--version
rye run	ruled op1=cmd
pnpm	ruled net ops=none --prefix|-C|--dir=read --filter=none safe=-h|--help|-v|--version
pnpm exec|dlx	ruled op1=cmd
pnpx	ruled net op1=cmd
cpanm	ruled net ops=none -l|--local-lib=write safe=-h|--help|-V|--version|--info
luarocks	ruled net ops=none --tree=write safe=-h|--help|--version
gcloud	ruled net ops=none --project|--zone|--region|--format|--account|--configuration=none --key-file=read safe=-h|--help|--version
aliyun	ruled net ops=none safe=--help|--version
amplify	ruled net ops=none safe=-h|--help|-v|--version
argocd	ruled net ops=none safe=-h|--help|--version
atlas	ruled net ops=none safe=-h|--help|--version
atlasgo	ruled net ops=none safe=-h|--help|--version
auth0	ruled net ops=none safe=-h|--help|-v|--version
azcopy	ruled net ops=send last=write safe=-h|--help|--version
berglas	ruled net ops=none safe=-h|--help|--version
berglas exec	ruled net op1=cmd
cdk	ruled net ops=none safe=-h|--help|--version
chamber	ruled net ops=none safe=-h|--help|--version
chamber exec	ruled net op1=none op2+=cmd
cilium	ruled net ops=none safe=-h|--help|--version
civo	ruled net ops=none safe=-h|--help|--version
clusterctl	ruled net ops=none safe=-h|--help|--version
consul	ruled net ops=none safe=-h|--help|--version
copilot	ruled net ops=none safe=-h|--help|-v|--version
crictl	ruled net ops=none safe=-h|--help|-v|--version
croc	ruled net ops=send safe=-h|--help|-v|--version
doctl	ruled net ops=none safe=-h|--help|--version
docker-machine	ruled net ops=none safe=-h|--help|-v|--version
doppler	ruled net ops=none safe=-h|--help|-v|--version
doppler run	ruled net op1=cmd
eb	ruled net ops=none safe=-h|--help|--version
eksctl	ruled net ops=none -f|--config-file=read safe=-h|--help|--version
firebase	ruled net ops=none safe=-h|--help|-V|--version
flux	ruled net ops=none safe=-h|--help|-v|--version
fly	ruled net ops=none safe=-h|--help|-v|--version
flyctl	ruled net ops=none safe=-h|--help|-v|--version
glab	ruled net ops=none safe=-h|--help|-v|--version
glance	ruled net ops=none safe=-h|--help|--version
govc	ruled net ops=none safe=-h|-help|-v|-version
helm	ruled net ops=none -f|--values=read --kubeconfig=read -n|--namespace|--kube-context=none safe=-h|--help|--version
heroku	ruled net ops=none safe=-h|--help|-v|--version
ibmcloud	ruled net ops=none safe=-h|--help|-v|--version
incus	ruled net ops=none safe=-h|--help|--version
infisical	ruled net ops=none safe=-h|--help|-v|--version
infisical run	ruled net op1=cmd
ionosctl	ruled net ops=none safe=-h|--help|--version
istioctl	ruled net ops=none -f|--filename=read safe=-h|--help|--version
k0s	ruled net ops=none safe=-h|--help|--version
k3d	ruled net ops=none safe=-h|--help|--version
k3s	ruled net ops=none safe=-h|--help|-v|--version
k9s	ruled net ops=none safe=-h|--help
kind	ruled net ops=none --kubeconfig=write safe=-h|--help|--version
kn	ruled net ops=none safe=-h|--help
kops	ruled net ops=none safe=-h|--help
krew	ruled net ops=none safe=-h|--help
kubeadm	ruled net later ops=none safe=-h|--help
lima	ruled net op1=cmd
limactl	ruled net ops=none safe=-h|--help|-v|--version
limactl shell	ruled net op1=none op2+=cmd
linkerd	ruled net ops=none safe=-h|--help
linode-cli	ruled net ops=none safe=-h|--help|--version
lxd	ruled net ops=none safe=-h|--help|--version
microk8s	ruled net ops=none safe=-h|--help
minikube	ruled net ops=none safe=-h|--help
multipass	ruled net ops=none safe=-h|--help|-v|--version
nerdctl	ruled net ops=none safe=-h|--help|-v|--version
netlify	ruled net ops=none safe=-h|--help|-v|--version
nomad	ruled net ops=none safe=-h|--help|-v|--version
oc	ruled net ops=none -f|--filename|--kubeconfig=read safe=-h|--help
oci	ruled net ops=none safe=-h|--help|-v|--version
ocm	ruled net ops=none safe=-h|--help
okta	ruled net ops=none safe=-h|--help|-v|--version
op	ruled net ops=none safe=-h|--help|-v|--version
op run	ruled net op1=cmd --env-file=read
openstack	ruled net ops=none safe=-h|--help|--version
pscale	ruled net ops=none safe=-h|--help|-v|--version
pulumi	ruled net ops=none safe=-h|--help
pvesh	ruled net ops=none safe=-h|--help
pvesm	ruled ops=none safe=-h|--help|--version
qm	ruled ops=none
pct	ruled ops=none
rancher	ruled net ops=none safe=-h|--help|-v|--version
railway	ruled net ops=none safe=-h|--help|-V|--version
railway run	ruled net op1=cmd
rke	ruled net ops=none safe=-h|--help|-v|--version
rke2	ruled net ops=none safe=-h|--help|-v|--version
s5cmd	ruled net ops=none safe=-h|--help
sam	ruled net ops=none safe=-h|--help|--version
scw	ruled net ops=none safe=-h|--help
skaffold	ruled net ops=none safe=-h|--help
sls	ruled net ops=none safe=-h|--help|-v|--version
serverless	ruled net ops=none safe=-h|--help|-v|--version
supabase	ruled net ops=none safe=-h|--help|-v|--version
talosctl	ruled net ops=none safe=-h|--help
terraform	ruled net ops=none -chdir=read -var-file|-state|-backup=read -out|-state-out=write safe=-h|-help|--help|-v|-version|--version
tofu	ruled net ops=none -chdir=read -var-file|-state|-backup=read -out|-state-out=write safe=-h|-help|--help|-v|-version|--version
tkn	ruled net ops=none safe=-h|--help
turso	ruled net ops=none safe=-h|--help|-v|--version
upctl	ruled net ops=none safe=-h|--help
vault	ruled net ops=none safe=-h|--help|-v|--version
vcluster	ruled net ops=none safe=-h|--help|--version
velero	ruled net ops=none safe=-h|--help
vercel	ruled net ops=none safe=-h|--help|-v|--version
vultr-cli	ruled net ops=none safe=-h|--help
wrangler	ruled net ops=none safe=-h|--help|-v|--version
neonctl	ruled net ops=none safe=-h|--help|-v|--version
planetscale	ruled net ops=none safe=-h|--help|-v|--version
prisma	ruled net ops=none --schema=read safe=-h|--help|-v|--version
podman-machine	ruled ops=none
colima	ruled net ops=none safe=-h|--help|-v|--version
vboxmanage	ruled ops=none safe=-h|--help|-v|--version
vmrun	ruled ops=none safe=-h
prlctl	ruled ops=none safe=-h|--help|-V|--version
tilt	ruled net ops=none safe=-h|--help
fauna	ruled net ops=none safe=-h|--help|-v|--version
stripe	ruled net ops=none safe=-h|--help|-v|--version
cockroach	ruled net ops=none safe=-h|--help
mongosh	ruled net ops=dest --eval=code -f|--file=code --username|-u|--password|-p|--authenticationDatabase=none safe=-h|--help|--version
mongo	ruled net ops=dest --eval=code --username|-u|--password|-p|--authenticationDatabase=none safe=-h|--help|--version
mongodump	ruled net -o|--out|--archive=write --uri|--host=dest -d|--db|-c|--collection|-u|--username|-p|--password=none safe=--help|--version
mongocli	ruled net ops=none safe=-h|--help|-v|--version
cqlsh	ruled net ops=dest -e|--execute|-f|--file=code -u|--username|-p|--password|-k|--keyspace=none safe=-h|--help|--version
cypher-shell	ruled net ops=code -a|--address=dest -u|--username|-p|--password|-d|--database=none -f|--file=code safe=-h|--help|-v|--version
clickhouse-client	ruled net --query|-q|--queries-file=code --host|-h=dest --user|-u|--password|--database|-d|--port=none safe=--help|-V|--version
arangosh	ruled net --javascript.execute|--javascript.execute-string=code --server.endpoint=dest safe=-h|--help|--version
duckdb	ruled op1=write op2+=code -c|-s|-cmd=code -init=code safe=-h|-help|-version
redis	ruled net ops=none
valkey-cli	ruled net ops=none -h=dest -p|-a|-n|-u=none --rdb=write safe=--help|-v|--version
memcached-tool	ruled net op1=dest op2=none
mysqladmin	ruled net ops=none -h|--host=dest -u|--user|-p|--password|-P|--port=none safe=--help|-V|--version
neo4j-admin	ruled ops=none safe=-h|--help|--version
pg_ctl	ruled later ops=none -D|--pgdata=write -l|--log=write -o|--options=none safe=--help|-V|--version
sqlite	ruled op1=write op2+=code -cmd|-init=code safe=-help|-version
knex	ruled ops=none --knexfile=code safe=-h|--help|-V|--version
sequelize	ruled ops=none safe=-h|--help|-v|--version
sequelize-cli	ruled ops=none safe=-h|--help|-v|--version
typeorm	ruled ops=none safe=-h|--help|-v|--version
dbmate	ruled net ops=none safe=-h|--help|-v|--version
goose	ruled net ops=none -dir=read safe=-h|-help|-version
flyway	ruled net ops=none safe=-h|--help|-v|--version
liquibase	ruled net ops=none safe=-h|--help|--version
diesel	ruled net ops=none safe=-h|--help|-V|--version
sqlx	ruled net ops=none safe=-h|--help|-V|--version
migrate	ruled net ops=none -path|-source=read -database=dest safe=-help|-version
kopia	ruled net ops=none safe=-h|--help|--version
tarsnap	ruled net ops=none -f=none -C=write safe=-h|--help|--version|--list-archives|-t
borg2	ruled net ops=none safe=-h|--help|-V|--version
gosu	ruled op1=none op2+=cmd
su-exec	ruled op1=none op2+=cmd
chpst	ruled op1=cmd -u|-U|-e|-/|-n|-l|-L|-m|-d|-o|-p|-f|-c|-r|-t=none
setuidgid	ruled op1=none op2+=cmd
s6-setuidgid	ruled op1=none op2+=cmd
envuidgid	ruled op1=none op2+=cmd
envdir	ruled op1=read op2+=cmd
softlimit	ruled op1=cmd -m|-d|-s|-l|-a|-o|-p|-f|-c|-r|-t=none
minijail0	ruled op1=cmd -u|-g|-c|-b|-k|-P|-S|-C|-T|-K|-f|-m|-M|-L=none
nsjail	ruled op1=cmd -C|--config=read -u|--user|-g|--group|-R|--bindmount_ro|-B|--bindmount|-T|--tmpfsmount|-c|--chroot|-E|--env|-D|--cwd|-t|--time_limit|--rlimit_as|--rlimit_cpu=none
proot	ruled op1=cmd -r|--rootfs|-b|--bind|-m|--mount|-w|--pwd|--cwd|-q|--qemu|-k|--kernel-release=none
fakechroot	ruled op1=cmd -e|--environment|-c|--config-dir|-s|--use-system-libs|-l|--lib=none safe=-h|--help|-v|--version
fakeroot	ruled op1=cmd -l|--lib|--faked|-i|-s|-u|--unknown-is-real=none safe=-h|--help|-v|--version
eatmydata	ruled op1=cmd
nocache	ruled op1=cmd -n=none
unbuffer	ruled op1=cmd -p=none
proxychains	ruled op1=cmd -f=read -q
proxychains4	ruled op1=cmd -f=read -q
tsocks	ruled op1=cmd
graftcp	ruled op1=cmd -a|-p|-n|-f|-w|-b=none
trickle	ruled op1=cmd -d|-u|-w|-t|-l|-n=none -s
run-one	ruled op1=cmd
dtach	ruled op1=cmd -a|-A|-c|-n|-N=write -e|-E|-r|-z=none safe=-?
abduco	ruled op1=cmd -a|-A|-c|-n|-e=none safe=-v
nq	ruled op1=cmd safe=-h
tsp	ruled op1=cmd -L|-N|-D|-W|-E|-g|-n=none safe=-h|-l|-V
pueue	ruled ops=none safe=-h|--help|-V|--version
pueue add	ruled op1=cmd -l|--label|-g|--group|-d|--delay|-w|--working-directory=none
watchexec	ruled op1=cmd -w|--watch|-e|--exts|-i|--ignore|-d|--delay|--debounce|-f|--filter|-s|--signal=none -W=none safe=-h|--help|-V|--version
nodemon	ruled op1=code op2+=none -x|--exec=sh -w|--watch|-e|--ext|-i|--ignore|--delay|--signal=none safe=-h|--help|-v|--version
cross-env	ruled op1=cmd
env-cmd	ruled op1=cmd -f|--file|-e|--environments|-r|--rc-file=read
dotenv	ruled op1=cmd -e|-v|-c=none
dotenvx	ruled ops=none -f|--env-file=read
dotenvx run	ruled op1=cmd -f|--env-file=read
with-contenv	ruled op1=cmd
sops	ruled ops=read -i|--in-place>ops=write --output=write --config=read safe=-h|--help|-v|--version
sops exec-env|exec-file	ruled op1=read op2=sh
summon	ruled op1=cmd -f|-p|--provider|-D=none
teller	ruled ops=none safe=-h|--help|--version
teller run	ruled op1=cmd
aws-vault	ruled net ops=none safe=-h|--help|--version
aws-vault exec	ruled net op1=none op2+=cmd
vault-env	ruled op1=cmd
heaptrack	ruled op1=cmd -o|--output=write -p|--pid=none safe=-h|--help|-v|--version
catchsegv	ruled op1=cmd
grc	ruled op1=cmd -c|--config=read
darkhttpd	ruled net op1=send --port|--addr|--maxconn|--uid|--gid|--chroot=none --log=write safe=--help
miniserve	ruled net ops=send -p|--port|-i|--interfaces|-a|--auth=none safe=-h|--help|-V|--version
updog	ruled net -d|--directory=send -p|--port|--password=none safe=-h|--help|--version
webfsd	ruled net -r=send -p|-i|-u|-g=none -l|-L=write
twistd	ruled net ops=none --path=send --logfile|--pidfile=write safe=--help|--version
serve	ruled net ops=send -l|--listen|-p=none safe=-h|--help|-v|--version
pastebinit	ruled net ops=send -i=send -a|-b|-f|-t|-u|-p=none safe=-h|-l|-v
sprunge	ruled net ops=send
termbin	ruled net ops=send
ix	ruled net ops=send
ffsend	ruled net ops=send safe=-h|--help|-V|--version
magic-wormhole	ruled net ops=send safe=-h|--help|--version
transfer	ruled net ops=send
ncftpput	ruled net op1=dest op2=none op3+=send -u|-p|-P=none safe=-h
mail	ruled net ops=dest -a|-A|--attach=send -s|--subject|-c|-b|-r=none safe=-h|--help|-V|--version
mailx	ruled net ops=dest -a|-A|--attach=send -s|--subject|-c|-b|-r=none safe=-h|--help|-V|--version
websocat	ruled net ops=dest safe=-h|--help|-V|--version
wscat	ruled net -c|--connect=dest -l|--listen=dest -x|--execute=none safe=-h|--help|-V|--version
xh	ruled net ops=dest -o|--output=write -d|--download>net safe=-h|--help|-V|--version
diskutil	ruled ops=none
csrutil	ruled later ops=none
hdiutil	ruled ops=none
launchctl	ruled later ops=none
defaults	ruled ops=none
pmset	ruled ops=none safe=-g
networksetup	ruled ops=none
nvram	ruled ops=none
scutil	ruled ops=none
spctl	ruled later ops=none safe=--status|--assess
systemsetup	ruled later ops=none
sw_vers	ruled reads
tmutil	ruled ops=none
mas	ruled net ops=none
security	ruled ops=none
mkdosfs	ruled ops=write safe=--help|--version
mkexfatfs	ruled ops=write safe=--help|--version
mkfatfs	ruled ops=write safe=--help|--version
mkntfs	ruled ops=write safe=-h|--help|-V|--version|-n|--no-action
mkreiserfs	ruled ops=write safe=-h|--help|-V|--version
mkudffs	ruled ops=write safe=-h|--help|-v|--version
newfs	ruled ops=write safe=-N
gpart	ruled ops=none
dmsetup	ruled ops=none
qemu-x86_64	ruled op1=code op2+=none
qemu-aarch64	ruled op1=code op2+=none
box64	ruled op1=code op2+=none
bzr	ruled net ops=none safe=--help|--version
darcs	ruled net ops=none safe=--help|--version
lerna	ruled ops=none safe=-h|--help|-v|--version
turbo	ruled ops=none safe=-h|--help|--version
nx	ruled ops=none safe=-h|--help|--version
sbt	ruled ops=none safe=-h|--help|--version
mvn	ruled net ops=none -f|--file=read -s|--settings=read safe=-h|--help|-v|--version
fab	ruled net ops=none -f|--fabfile=code safe=-h|--help|-V|--version|-l|--list
just	ruled ops=none -f|--justfile=code -d|--working-directory=read safe=-h|--help|-V|--version|-l|--list|-n|--dry-run|--summary|--show|--evaluate
say	ruled reads
mpirun	ruled op1=cmd -n|-np|-c|--hostfile|-H|--host|--map-by|--bind-to=none safe=-h|--help|-V|--version
mpiexec	ruled op1=cmd -n|-np|-c|--hostfile|-H|--host|--map-by|--bind-to=none safe=-h|--help|-V|--version
ll	ruled reads
la	ruled reads
eza	ruled reads
lf	ruled ops=edit
gojq	ruled reads
jaq	ruled reads
tomlq	ruled reads
xq	ruled reads
capsh	ruled ops=sh --user|--caps|--drop|--inh|--addamb|--delamb|--secbits|--uid|--gid|--groups=none safe=--help|--print|--decode|--has-p|--has-i|--has-a|--supports|--current
setpriv	ruled op1=cmd --reuid|--regid|--ruid|--rgid|--euid|--egid|--groups|--inh-caps|--ambient-caps|--bounding-set|--securebits|--selinux-label|--apparmor-profile|--landlock-access|--landlock-rule=none safe=-h|--help|-V|--version|-d|--dump
run0	ruled op1=cmd -u|--user|-g|--group|-D|--chdir|--unit|--property|--description|--slice|--nice|--setenv|--background=none safe=-h|--help|--version
flatpak-spawn	ruled op1=cmd --env|--directory|--forward-fd|--sandbox-expose|--sandbox-expose-ro=none
prettier	ops=read -w|--write>ops=write --config|--ignore-path=read safe=-h|--help|-v|--version|-c|--check|-l|--list-different
tsx	op1=code op2+=none -e|--eval=code safe=-h|--help|-v|--version
vitest	ops=read -c|--config=code safe=-h|--help|-v|--version
playwright	net ops=none safe=-h|--help|-V|--version
cypress	ops=none safe=-h|--help|-v|--version
next	ops=none safe=-h|--help|-v|--version
nuxt	ops=none safe=-h|--help|-v|--version
astro	ops=none safe=-h|--help|-v|--version
tailwindcss	-i|--input|-c|--config=read -o|--output=write safe=-h|--help
babel	ops=read -o|--out-file|-d|--out-dir=write --config-file=code safe=-h|--help|-V|--version
rollup	ops=read -o|--file|-d|--dir=write -c|--config=code safe=-h|--help|-v|--version
parcel	ops=read --dist-dir|--cache-dir=write safe=-h|--help|-V|--version
pm2	ops=none safe=-h|--help|-v|--version
pm2 start	op1=code
dotnet	net ops=none safe=-h|--help|--version|--info|--list-sdks|--list-runtimes
dotnet run|test|watch	op1=none
stern	net reads
systemctl enable|disable|reenable|mask|unmask|link|preset|preset-all|set-default|add-wants|add-requires|set-property|revert|set-environment|unset-environment|import-environment	ruled later ops=none --root=write
parallel-ssh	net ops=sh -h|--hosts=read -H|--host=dest -l|--user|-p|--par|-t|--timeout=none -o|--outdir|-e|--errdir=write -O|--option|-x|--extra-args|-X|--extra-arg=sh -A|--askpass -i|--inline -I|--send-input -P|--print -v|--verbose safe=--help|--version
pssh	net ops=sh -h|--hosts=read -H|--host=dest -l|--user|-p|--par|-t|--timeout=none -o|--outdir|-e|--errdir=write -O|--option|-x|--extra-args|-X|--extra-arg=sh -A|--askpass -i|--inline -I|--send-input -P|--print -v|--verbose safe=--help|--version
pdsh	net ops=sh -w|-x=dest -R|-l|-f|-t|-u|-N|-g|-X|-M=none -S -b -d -L safe=-h|-V|-L
clush	net ops=sh -w|--nodes|-x|-X|-g|--group=dest -l|--user|-f|--fanout|-t|--connect_timeout|-u|--command_timeout|-R|--worker=none -o|--options=sh --copy|--rcopy=send --dest=dest -a|--all -b|--dshbak -B -L -q|--quiet -v|--verbose -S safe=-h|--help|--version
salt	net op1=none op2=none op3+=sh -t|--timeout|-L|--list|-G|--grain|-N|--nodegroup|-C|--compound|-E|--pcre|--out|-b|--batch-size=none safe=-h|--help|--version
salt-ssh	net op1=none op2=none op3+=sh -t|--timeout|-L|--list|-G|--grain|-N|--nodegroup|-E|--pcre|--out|-i|--roster-file=none --priv=read safe=-h|--help|--version
