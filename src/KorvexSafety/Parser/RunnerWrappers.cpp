/*
 * Finds the command that a runner program starts, so that the caller can judge that command
 * instead of the runner. A table describes each runner's options, subcommand and leading words,
 * and unwrap walks the words by that row. The answer is either the index where the command starts
 * among the same words, or a shell text that still has to be parsed. Separately, heldCommand tells
 * which environment variables hold a command as their value.
 */
#include "KorvexSafety/Parser/RunnerWrappers.hpp"

#include <algorithm>
#include <map>

#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "Platform/Text.hpp"

namespace korvex::runner_wrappers {

namespace {

using Words = std::vector<std::string>;

// The form decides what unwrap returns when no shell option supplies the command: words and
// afterDash give an index into the caller's words, the other two a text to parse again.
enum class Form {
  words,      // the first word after the runner's options (and positionals) starts the command
  afterDash,  // the command follows "--" (the words before it name tools or a box); without it,
              // the first word after the options
  shellText,  // the words after the options are one shell text, joined
  eachText,   // every operand is a shell text of its own ("pee 'a' 'b'", "hyperfine 'a' 'b'")
};

// One row of the table. The rows are filled by position, so the order of the fields must not
// change without changing every row. Option names are stored without their dashes.
struct Runner {
  // A value may be attached to its letter or be the next word; optionStep tells the two apart.
  std::string_view shortValues;  // option letters that take a value
  // The form "--name=value" needs no entry, since it is a single word whether the name is listed
  // or not.
  StringSet longValues;          // long options that take the next word as their value
  // Counted after the subcommand, with the options in between skipped: in "aws-vault exec prof --
  // aws s3 ls" the one positional is "prof".
  std::size_t positionals = 0;   // words before the command (a profile, a user, a folder)
  // When set, it must be the first word after the runner's leading options, or unwrap gives no
  // result.
  std::string_view subcommand;   // the runner's subcommand that runs ("exec", "run"); empty: none
  Form form = Form::words;
  // Checked before the value options, so a name in both lists, such as hyperfine's "prepare",
  // gives its text to the result and is not just skipped.
  StringSet shellOptions = {};  // options whose value is a shell text ("--command", "--wrap")
};

// Built once, on the first call, and constant from then on, so references to its rows stay valid.
// The key is the runner's name as passed to unwrap, and a name can have only one row.
const std::map<std::string, Runner, std::less<>>& runners() {
  static const std::map<std::string, Runner, std::less<>> table{
      // agents and keyrings
      {"ssh-agent", {"aEPt", {}, 0, "", Form::words}},
      {"gpg-agent", {"", {"homedir", "options", "log-file"}, 0, "", Form::words}},
      {"dbus-launch", {"", {"config-file", "autolaunch"}, 0, "", Form::words}},
      {"dbus-run-session", {"", {"config-file", "dbus-daemon"}, 0, "", Form::words}},
      {"keyctl", {"", {}, 1, "session", Form::words}},
      {"aws-vault", {"dtr", {"duration", "mfa-token", "region", "prompt", "backend", "json"}, 1, "exec", Form::words}},
      {"op", {"", {"env-file", "account"}, 0, "run", Form::words}},
      {"doppler", {"pc", {"project", "config", "token", "mount"}, 0, "run", Form::words, {"command"}}},
      {"infisical", {"", {"env", "path", "projectId", "token", "domain"}, 0, "run", Form::words, {"command"}}},
      {"chamber", {"", {"backend"}, 1, "exec", Form::words}},
      {"berglas", {"", {}, 0, "exec", Form::words}},
      {"teller", {"c", {"config"}, 0, "run", Form::words}},
      {"dotenvx", {"f", {"env-file"}, 0, "run", Form::words}},
      {"dotenv", {"ecv", {}, 0, "", Form::words}},
      {"env-cmd", {"fer", {"file", "environments", "rc-file"}, 0, "", Form::words}},
      {"cross-env", {"", {}, 0, "", Form::words}},
      {"summon", {"pfD", {"provider", "yaml"}, 0, "", Form::words}},
      {"sops", {"", {}, 1, "exec-env", Form::shellText}},
      {"vault-env", {"", {}, 0, "", Form::words}},
      {"gosu", {"", {}, 1, "", Form::words}},
      {"su-exec", {"", {}, 1, "", Form::words}},
      {"setuidgid", {"", {}, 1, "", Form::words}},
      {"envuidgid", {"", {}, 1, "", Form::words}},
      {"envdir", {"", {}, 1, "", Form::words}},
      {"sshpass", {"pfde", {}, 0, "", Form::words}},
      // sandboxes and emulators
      {"unbuffer", {"", {}, 0, "", Form::words}},
      {"firejail", {"", {}, 0, "", Form::words}},
      {"proot", {"rbwqkM", {"rootfs", "bind", "cwd", "kill-on-exit"}, 0, "", Form::words}},
      {"fakeroot", {"lsi", {"lib", "faked"}, 0, "", Form::words}},
      {"fakechroot", {"ecsl", {"environment", "config-dir", "lib"}, 0, "", Form::words}},
      {"nsjail",
       {"CcDHMPuUgGTtRB",
        {"config", "chroot", "user", "group", "cwd", "hostname", "time_limit", "bindmount", "bindmount_ro",
         "tmpfsmount", "mode"},
        0,
        "",
        Form::words}},
      {"minijail0", {"abcdeghkLmMpPSTuvVU", {}, 0, "", Form::words}},
      {"qemu-x86_64", {"", {}, 0, "", Form::words}},
      {"qemu-aarch64", {"", {}, 0, "", Form::words}},
      {"box64", {"", {}, 0, "", Form::words}},
      {"catchsegv", {"", {}, 0, "", Form::words}},
      // environments and toolchains
      {"direnv", {"", {}, 1, "exec", Form::words}},
      {"poetry", {"", {"directory", "project"}, 0, "run", Form::words}},
      {"pipenv", {"", {}, 0, "run", Form::words}},
      {"uv", {"", {"with", "python", "project", "directory", "env-file", "package", "from"}, 0, "run", Form::words}},
      {"uvx", {"", {"with", "python", "from"}, 0, "", Form::words}},
      {"pdm", {"", {}, 0, "run", Form::words}},
      {"hatch", {"", {}, 0, "run", Form::words}},
      {"rye", {"", {}, 0, "run", Form::words}},
      {"conda", {"np", {"name", "prefix", "cwd"}, 0, "run", Form::words}},
      {"mamba", {"np", {"name", "prefix", "cwd"}, 0, "run", Form::words}},
      {"micromamba", {"np", {"name", "prefix", "cwd"}, 0, "run", Form::words}},
      {"bundle", {"", {"gemfile"}, 0, "exec", Form::words}},
      {"rbenv", {"", {}, 0, "exec", Form::words}},
      {"pyenv", {"", {}, 0, "exec", Form::words}},
      {"nodenv", {"", {}, 0, "exec", Form::words}},
      {"goenv", {"", {}, 0, "exec", Form::words}},
      {"asdf", {"", {}, 0, "exec", Form::words}},
      {"mise", {"C", {"cd", "env"}, 0, "exec", Form::afterDash, {"command"}}},
      {"rtx", {"C", {"cd"}, 0, "exec", Form::afterDash}},
      {"nix-shell",
       {"pIA", {"packages", "attr", "arg", "argstr", "include"}, 0, "", Form::shellText, {"run", "command"}}},
      {"nix", {"", {}, 0, "develop", Form::shellText, {"command", "c"}}},
      {"npx", {"p", {"package"}, 0, "", Form::words, {"c", "call"}}},
      {"bunx", {"p", {"package"}, 0, "", Form::words}},
      {"pnpx", {"", {}, 0, "", Form::words}},
      {"npm", {"", {"package", "workspace", "w"}, 0, "exec", Form::words, {"c", "call"}}},
      {"pnpm", {"C", {"dir", "filter"}, 0, "exec", Form::words, {"c"}}},
      {"yarn", {"", {"cwd"}, 0, "exec", Form::words}},
      {"bun", {"", {}, 0, "x", Form::words}},
      {"xvfb-run", {"nsefwl", {"server-num", "server-args", "error-file", "auth-file", "wait"}, 0, "", Form::words}},
      {"systemd-inhibit", {"", {"what", "who", "why", "mode"}, 0, "", Form::words}},
      {"flatpak-spawn", {"", {"directory", "env", "forward-fd"}, 0, "", Form::words}},
      {"toolbox", {"cdr", {"container", "distro", "release"}, 0, "run", Form::words}},
      {"distrobox", {"n", {"name", "additional-flags"}, 0, "enter", Form::afterDash}},
      {"distrobox-enter", {"n", {"name", "additional-flags"}, 0, "", Form::afterDash}},
      {"schroot", {"cudp", {"chroot", "user", "directory"}, 0, "", Form::words}},
      // watchers, spoolers, job runners
      {"entr", {"", {}, 0, "", Form::words, {"s"}}},
      {"nodemon",
       {"wexdV", {"watch", "ext", "delay", "signal", "config", "ignore"}, 0, "", Form::words, {"exec", "x"}}},
      {"watchexec",
       {"wefdp", {"watch", "exts", "filter", "debounce", "ignore", "signal", "shell"}, 0, "", Form::words}},
      {"reflex", {"rRgd", {"regex", "inverse-regex", "glob", "config"}, 0, "", Form::words}},
      {"tsp", {"LDNE", {}, 0, "", Form::words}},
      {"nq", {"", {}, 0, "", Form::words}},
      {"pueue", {"wdgl", {"working-directory", "delay", "group", "label", "after"}, 0, "add", Form::shellText}},
      {"run-one", {"", {}, 0, "", Form::words}},
      {"retry", {"tdm", {"times", "delay", "tries", "until", "while"}, 0, "", Form::words}},
      {"chronic", {"", {}, 0, "", Form::words}},
      {"ifne", {"", {}, 0, "", Form::words}},
      {"lckdo", {"", {}, 1, "", Form::words}},
      {"sem", {"jP", {"id", "jobs", "semaphoretimeout", "st"}, 0, "", Form::words}},
      {"pee", {"", {}, 0, "", Form::eachText}},
      {"hyperfine",
       {"wrmMpcsnNSuoL",
        {"warmup", "runs", "min-runs", "max-runs", "prepare", "cleanup", "setup", "command-name", "shell",
         "export-json", "export-markdown", "parameter-list", "parameter-scan", "style", "time-unit", "output"},
        0,
        "",
        Form::eachText,
        {"prepare", "cleanup", "setup", "p", "c", "s"}}},
      {"dtach", {"erz", {}, 1, "", Form::words}},
      {"abduco", {"e", {}, 1, "", Form::words}},
      {"daemonize", {"aceEloprpuv", {}, 0, "", Form::words}},
      {"srun",
       {"cnNpJtwoeAD",
        {"ntasks", "nodes", "partition", "job-name", "time", "account", "output", "error", "cpus-per-task", "mem",
         "gres", "chdir"},
        0,
        "",
        Form::words}},
      {"sbatch",
       {"nNpJtAoeD",
        {"ntasks", "nodes", "partition", "job-name", "time", "account", "output", "error"},
        0,
        "",
        Form::words,
        {"wrap"}}},
      {"mpirun",
       {"nH",
        {"np", "host", "hostfile", "machinefile", "n", "npernode", "map-by", "bind-to", "x", "mca"},
        0,
        "",
        Form::words}},
      {"mpiexec",
       {"nH",
        {"np", "host", "hostfile", "machinefile", "n", "npernode", "map-by", "bind-to", "x", "mca"},
        0,
        "",
        Form::words}},
      // tracers, profilers, resource limits, network wrappers
      {"perf", {"eoptcCG", {"event", "output", "pid", "tid", "cpu", "repeat", "call-graph"}, 1, "", Form::words}},
      {"rr", {"", {}, 0, "record", Form::words}},
      {"heaptrack", {"o", {"output"}, 0, "", Form::words}},
      {"cpulimit", {"lpe", {"limit", "pid", "exe"}, 0, "", Form::words}},
      {"trickle", {"duwtlnL", {}, 0, "", Form::words}},
      {"cgexec", {"g", {}, 0, "", Form::words}},
      {"numactl", {"CNmpiP", {"physcpubind", "cpunodebind", "membind", "preferred", "interleave"}, 0, "", Form::words}},
      {"prlimit", {"p", {"pid"}, 0, "", Form::words}},
      {"faketime", {"f", {}, 1, "", Form::words}},
      {"chpst", {"uUbeln/mdofpcrt", {}, 0, "", Form::words}},
      {"softlimit", {"mdsaloprtcf", {}, 0, "", Form::words}},
      {"torsocks", {"uapP", {"user", "pass", "address", "port"}, 0, "", Form::words}},
      {"torify", {"", {}, 0, "", Form::words}},
      {"proxychains", {"f", {}, 0, "", Form::words}},
      {"proxychains4", {"f", {}, 0, "", Form::words}},
      {"tsocks", {"", {}, 0, "", Form::words}},
      {"graftcp", {"apfs", {}, 0, "", Form::words}},
      {"eatmydata", {"", {}, 0, "", Form::words}},
      {"nocache", {"n", {}, 0, "", Form::words}},
      {"ccache", {"", {}, 0, "", Form::words}},
      {"sccache", {"", {}, 0, "", Form::words}},
      {"distcc", {"", {}, 0, "", Form::words}},
      {"grc", {"c", {"config"}, 0, "", Form::words}},
      {"rlwrap", {"aAbcCDefFgHilmMnNoOpPqrRsSt", {}, 0, "", Form::words}},
      {"really", {"", {}, 0, "", Form::words}},
      {"caffeinate", {"tw", {}, 0, "", Form::words}},
      {"with-contenv", {"", {}, 0, "", Form::words}},
      {"s6-setuidgid", {"", {}, 1, "", Form::words}},
  };
  return table;
}

// Says how many words an option takes up: 2 when its value is the next word, otherwise 1. An
// option that is not in the row counts as a flag and takes one word. The result may lead past the
// last word, so callers must check their index again.
std::size_t optionStep(std::string_view w, const Runner& r) {
  if (w.size() > 2 && w[0] == '-' && w[1] == '-') {
    const auto name = w.substr(2);
    // With conda's row "--name base" takes two words and "--name=base" one.
    return (name.find('=') == std::string_view::npos && r.longValues.contains(name)) ? 2 : 1;
  }
  for (std::size_t k = 1; k < w.size(); ++k) {
    // The first letter that takes a value ends the cluster, because whatever follows it in the
    // word is that value. With the letters "np", "-n" and "-vn" take the next word too, while
    // "-nbase" is complete.
    if (r.shortValues.find(w[k]) != std::string_view::npos) return k + 1 == w.size() ? 2 : 1;
  }
  return 1;
}

}  // namespace

// Expects the runner itself at words[i], and i must be a valid index. No result means that the
// name has no row, that the required subcommand is not there, or that no command is left after the
// options. In a result, a text means that the command must be parsed from it; the index is then 0
// and says nothing.
std::optional<Unwrapped> unwrap(const std::string& name, const Words& words, std::size_t i) {
  const auto found = runners().find(name);
  if (found == runners().end()) return std::nullopt;
  const auto& r = found->second;
  // From here on k is the next word not yet accounted for.
  std::size_t k = i + 1;
  // Options before the subcommand, then the subcommand itself.
  if (!r.subcommand.empty()) {
    while (k < words.size() && words[k].size() > 1 && words[k][0] == '-') k += optionStep(words[k], r);
    // Another subcommand starts no command of the user's: "uv pip install x" stops here because
    // "pip" is not "run".
    if (k >= words.size() || words[k] != r.subcommand) return std::nullopt;
    ++k;
  }
  // Set by a shell option during the walk below. It takes precedence over the operands, and a
  // later option replaces an earlier one.
  std::optional<std::string> shellValue;
  Words texts;  // eachText: the shell texts of options and operands
  // An option whose value is a shell text may stand after operands too
  // ("nix develop .#x --command CMD").
  if (r.form != Form::eachText && !r.shellOptions.empty()) {
    // Bounds the search to 16 words from the first one after the runner or its subcommand. It also
    // stops at "--", because options after that belong to the command being run and not to the
    // runner.
    constexpr std::size_t kLookAhead = 16;
    for (std::size_t m = k; m < words.size() && m < k + kLookAhead && words[m] != "--"; ++m) {
      const auto& w = words[m];
      // Unlike the walk below, this search passes over operands instead of stopping at them. A
      // lone "-" counts as an operand.
      if (w.size() < 2 || w[0] != '-') continue;
      // One dash or two are dropped alike, so the entry "c" covers "-c" as well as "--c".
      const auto body = std::string_view(w).substr(w[1] == '-' ? 2 : 1);
      const auto eq = body.find('=');
      // Without "=" eq is npos, and substr then gives the whole body as the name.
      if (!r.shellOptions.contains(body.substr(0, eq))) continue;
      // An attached value is the whole text: "--command=ls" gives "ls". Only the first "="
      // separates, so any later one stays in the value.
      if (eq != std::string_view::npos) return Unwrapped{0, std::string(body.substr(eq + 1))};
      // nix's --command takes the rest of the words as the command.
      if (name == "nix" && m + 1 < words.size()) return Unwrapped{0, text::join(words, " ", m + 1)};
      // An option that ends the line has no value and gives no result here; the walk below then
      // steps over it.
      if (m + 1 < words.size()) return Unwrapped{0, words[m + 1]};
    }
  }
  // A copy to count down, since the row is shared by every call.
  std::size_t positionals = r.positionals;
  // Walks over options and leading words until the command's first word or "--". Every branch
  // either moves k forward or leaves the loop, so it ends.
  for (; k < words.size();) {
    const auto& w = words[k];
    if (w == "--") {
      ++k;
      break;
    }
    // The first operand after the expected positionals starts the command, so the walk must stop
    // there: later options belong to that command. Empty words and a lone "-" count as operands.
    if (w.size() < 2 || w[0] != '-') {
      if (positionals > 0) {
        --positionals;
        ++k;
        continue;
      }
      break;
    }
    // An option whose value is a shell text: "--command CMD", "-c CMD".
    const auto body = std::string_view(w).substr(w[1] == '-' ? 2 : 1);
    // The name is cut at "=" so that "--prepare=make" and "--prepare make" meet the same entry.
    const auto eq = body.find('=');
    const auto optName = body.substr(0, eq);
    // Must come before optionStep, which would step over the value without keeping it.
    if (r.shellOptions.contains(optName)) {
      std::optional<std::string> value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (k + 1 < words.size()) {
        value = words[k + 1];
        // Moves onto the value, and the step at the end of this branch then moves past it, so the
        // value is not read again as an operand.
        ++k;
      }
      if (value) {
        // With eachText the option's text is one of several commands, so it joins the list instead
        // of replacing the operands.
        if (r.form == Form::eachText) {
          texts.push_back(*value);
        } else {
          shellValue = value;
        }
      }
      ++k;
      continue;
    }
    // An option without a shell text is only stepped over, together with its value if that is the
    // next word.
    k += optionStep(w, r);
  }
  // An option that expects a value but ends the line takes k one past the size, and the tests
  // below count on k being at most the size.
  k = std::min(k, words.size());
  if (r.form == Form::afterDash) {
    // Searches from just after the runner, not from k, because the walk stops at the first
    // operand, which may be a tool or box name. In "distrobox enter box -- ls -l" the walk stops
    // at "box", word 2; the "--" is word 3, so the command starts at word 4. Without a "--" the
    // walk's own k stands.
    const auto dash = std::find(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end(), "--");
    if (dash != words.end()) k = static_cast<std::size_t>(dash - words.begin()) + 1;
  }
  // Comes before the forms are looked at, so a runner whose command came from an option does not
  // have its operands taken for one.
  if (shellValue) return Unwrapped{0, *shellValue};
  if (r.form == Form::eachText) {
    // The option texts are already in the list, so they come before the operands, as in "hyperfine
    // --prepare 'make clean' make", which gives "make clean ; make".
    for (std::size_t m = k; m < words.size(); ++m) texts.push_back(words[m]);
    if (texts.empty()) return std::nullopt;
    // The separator keeps the texts apart as commands of their own when the result is parsed.
    // Joined by a space alone, the second would become arguments of the first.
    return Unwrapped{0, text::join(texts, " ; ")};
  }
  // Tested only after the two cases above, since their text may come from options with no operand
  // left on the line.
  if (k >= words.size()) return std::nullopt;
  // "sops exec-env f.yaml 'cmd a'" skips the file as its positional and gives "cmd a". Several
  // remaining words are joined with spaces into one text.
  if (r.form == Form::shellText) return Unwrapped{0, text::join(words, " ", k)};
  // An index keeps the words as the caller split them, so an argument that contains spaces stays
  // one argument.
  return Unwrapped{k, std::nullopt};
}

// Covers variables whose value some program will run, such as an editor, a pager or a remote
// shell. The value comes back unchanged, for the caller to parse as a command.
std::optional<std::string> heldCommand(std::string_view name, std::string_view value) {
  static const StringSet commands{"RSYNC_RSH",
                                  "RSYNC_CONNECT_PROG",
                                  "CVS_RSH",
                                  "SVN_SSH",
                                  "BORG_RSH",
                                  "RCLONE_SFTP_SSH",
                                  "UNISON_SSH",
                                  "SUDO_EDITOR",
                                  "FCEDIT",
                                  "KUBE_EDITOR",
                                  "GH_EDITOR",
                                  "GH_PAGER",
                                  "SYSTEMD_EDITOR",
                                  "SVN_EDITOR",
                                  "HGEDITOR",
                                  "CVSEDITOR",
                                  "TIG_EDITOR",
                                  "BAT_PAGER",
                                  "DELTA_PAGER",
                                  "PSQL_PAGER",
                                  "PSQL_EDITOR",
                                  "MYSQL_PAGER",
                                  "AWS_PAGER",
                                  "GLAB_PAGER",
                                  "DIFFPROG",
                                  "MERGE",
                                  "FZF_DEFAULT_COMMAND",
                                  "TAR_RSH_COMMAND",
                                  "RSH",
                                  "CC",
                                  "CXX",
                                  "CPP",
                                  "LD",
                                  "AR",
                                  "MAKE",
                                  "MAKESHELL",
                                  "PERLDOC_PAGER",
                                  "LESSEDIT",
                                  "TERMINAL"};
  // No result means that the name is not listed. A listed name with an empty value still gives a
  // result, an empty string, so the two cases stay distinct.
  if (!commands.contains(name)) return std::nullopt;
  return std::string(value);
}

}  // namespace korvex::runner_wrappers
