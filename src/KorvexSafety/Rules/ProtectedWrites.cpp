// Writers that the verb rules do not know by name, aimed at protected
// targets: what sponge, xxd, openssl, gpg, socat, a download into a folder
// or a clone writes there. A program without rules of its own that names a
// start-up or trust file is at least worth a look.

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

std::optional<std::string> optionValue(const Words& args, std::initializer_list<std::string_view> names) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    for (auto n : names) {
      if (args[k] == n && k + 1 < args.size()) return args[k + 1];
      if (text::startsWith(args[k], std::string(n) + "=")) return args[k].substr(n.size() + 1);
    }
  }
  return std::nullopt;
}

// A folder that a download or a clone puts new files in: its start-up files
// and system paths count, the home folder itself only gains a file.
std::optional<RiskAssessment> intoFolder(const std::string& folder, const Words& note) {
  const auto kind = ProtectedTargets::classify(folder);
  if (kind == ProtectedTargets::Kind::home) return std::nullopt;
  return ProtectedTargets::anyWrite(folder, note);
}

// Programs that only read the files they are given (or let a person edit
// them on the screen).
const StringSet& readers() {
  static const StringSet set{
      "cat", "less", "more", "most", "head", "tail", "grep", "egrep", "fgrep", "rg", "ag", "ack", "bat", "batcat",
      "diff", "colordiff", "cmp", "comm", "wc", "file", "stat", "ls", "ll", "la", "exa", "eza", "lsd", "tree", "du",
      "source", ".", "vim", "vi", "nvim", "view", "vimdiff", "nano", "pico", "micro", "emacs", "emacsclient", "code",
      "codium", "gedit", "kate", "mousepad", "subl", "xdg-open", "ssh", "ssh-add", "ssh-keygen", "ssh-copy-id", "sftp",
      "mosh", "autossh", "git", "kubectl", "helm", "k9s", "docker", "podman", "gpg", "gpg2", "md5sum", "sha1sum",
      "sha256sum", "sha512sum", "b2sum", "cksum", "readlink", "realpath", "dirname", "basename", "test", "[", "echo",
      "printf", "touch", "mkdir", "find", "fd", "fdfind", "shellcheck", "bash", "sh", "zsh", "fish", "dash", "jq", "yq",
      "xxd", "od", "hexdump", "strings", "base64", "sort", "uniq", "cut", "column", "nl", "tac", "rev", "fold", "fmt",
      "pr", "expand", "iconv", "awk", "sed", "tar", "zip", "7z", "gzip", "bzip2", "xz", "zstd", "rsync", "cp", "scp",
      "ln", "mv", "tee", "install", "chmod", "chown", "chgrp", "rm", "unlink", "export", "alias", "unalias", "declare",
      "typeset", "local", "set", "unset", "exec", "eval", "command", "type", "which", "whereis", "env", "printenv",
      "sudo", "aws", "gcloud", "az", "terraform", "ansible", "ansible-playbook", "ssh-keyscan", "keychain", "openssl",
      "curl", "wget", "systemctl", "crontab", "mc", "ranger", "nnn", "lf", "lsof", "fuser", "getfacl", "lsattr",
      "namei", "tmux", "screen", "dos2unix", "unix2dos", "vimtutor", "man", "python", "python3", "perl", "ruby", "node",
      "php", "dd", "truncate", "shred", "wipefs",
      // Shell keywords: the words they hold are judged where they are used.
      "for", "select", "case", "in", "while", "until", "if", "elif", "then", "do", "done", "fi", "esac", "end",
      "function", "!", "{", "}", ":", "true", "false"};
  return set;
}

}  // namespace

RiskAssessment protectedWrites(const std::string& cmd, const Words& args, bool privileged) {
  const auto note = privilegeNote(privileged);
  const auto ops = operandsOf(args);
  Words written;
  std::optional<std::string> folder;
  if (cmd == "sponge") {
    written = ops;
  } else if (cmd == "xxd" && (hasShortLetter(args, 'r') || hasWord(args, {"-revert"})) && ops.size() >= 2) {
    written.push_back(ops[1]);
  } else if (cmd == "openssl") {
    if (auto out = optionValue(args, {"-out"})) written.push_back(*out);
  } else if (cmd == "gpg" || cmd == "gpg2") {
    if (auto out = optionValue(args, {"-o", "--output"})) written.push_back(*out);
  } else if (cmd == "patch") {
    if (auto out = optionValue(args, {"-o", "--output"})) written.push_back(*out);
    if (!ops.empty()) written.push_back(ops.front());
  } else if (cmd == "socat") {
    // Its file addresses: "FILE:path", "CREATE:path", "OPEN:path,…".
    for (const auto& a : ops) {
      const auto colon = a.find(':');
      if (colon == std::string::npos) continue;
      const auto kind = text::uppercase(a.substr(0, colon));
      if (kind == "FILE" || kind == "CREATE" || kind == "OPEN" || kind == "GOPEN") {
        written.push_back(a.substr(
            colon + 1, a.find(',', colon) == std::string::npos ? std::string::npos : a.find(',', colon) - colon - 1));
      }
    }
  } else if (cmd == "wget" || cmd == "wget2") {
    folder = optionValue(args, {"-P", "--directory-prefix"});
  } else if (cmd == "curl") {
    folder = optionValue(args, {"--output-dir"});
  } else if (cmd == "git" && !ops.empty() && ops.front() == "clone" && ops.size() >= 3) {
    folder = ops.back();
  } else if (cmd == "aria2c") {
    folder = optionValue(args, {"-d", "--dir"});
  }
  RiskAssessment result = RiskAssessment::safe;
  for (const auto& w : written) {
    if (auto r = ProtectedTargets::anyWrite(w, note)) result = SecurityValidator::worse(result, *r);
  }
  if (folder) {
    if (auto r = intoFolder(*folder, note)) result = SecurityValidator::worse(result, *r);
  }
  if (result.tier > Tier::safe || readers().contains(cmd) || cmd.empty()) return result;
  // Unknown is not safe: a program without rules that is handed a start-up
  // or trust file may write it.
  for (const auto& a : args) {
    const auto eq = a.find('=');
    const auto value = text::startsWith(a, "-") && eq != std::string::npos ? a.substr(eq + 1) : a;
    if (!text::startsWith(value, "-") && ProtectedTargets::isStartupFile(value)) {
      return lastingWith(Tier::caution,
                         "Hands " + value + ", a file that runs or is trusted on your behalf, to " + cmd +
                             " — check what it does with it.",
                         note);
    }
  }
  return result;
}

}  // namespace korvex::class_rules
