#include "AI/RollbackPlanner.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "KorvexSafety/Parser/Tokenizer.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"

namespace korvex {

const RollbackPlan RollbackPlan::none{};

namespace RollbackPlanner {
namespace {

using Words = std::vector<std::string>;

constexpr std::array<std::string_view, 5> kListOperators = {"|", "||", "&&", ";", "&"};
constexpr std::array<std::string_view, 3> kRedirections = {">", ">>", "<"};
constexpr std::array<std::string_view, 12> kSystemRoots = {"/System",  "/usr", "/bin",     "/sbin",
                                                           "/etc",     "/var", "/Library", "/Applications",
                                                           "/private", "/opt", "/boot",    "/root"};
// Enough to step past any ordinary pile of earlier backups; past it there is no plan.
constexpr int kMaxBackupSuffix = 999;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

template <std::size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

std::string basename(const std::string& path) {
  std::string last;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t j = std::min(path.find('/', i), path.size());
    if (j > i) last = path.substr(i, j - i);
    i = j + 1;
  }
  return last.empty() ? path : last;
}

bool hasGlob(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// The tokenizer leaves "$x" and "`…`" inside words, so a target holding them
// names something only the shell knows; a plan written for the literal text
// would back up or undo a different file than the command touches.
bool hasExpansion(std::string_view s) { return s.find_first_of("$`") != std::string_view::npos; }

bool isPlainOperand(std::string_view s) { return !s.empty() && !hasGlob(s) && !hasExpansion(s); }

std::string canonicalizeAbsolute(const std::string& path) {
  if (!startsWith(path, "/")) return path;
  Words parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t j = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

bool isIrreversibleTarget(const std::string& path, const std::string& home) {
  const std::string expanded = startsWith(path, "~") ? home + path.substr(1) : path;
  if (expanded == "/" || expanded == home) return true;
  const std::string canonical = canonicalizeAbsolute(expanded);
  return canonical == "/" || isOneOf(canonical, kSystemRoots);
}

std::string endOfOptions(const Words& following) {
  return std::any_of(following.begin(), following.end(), [](const auto& w) { return startsWith(w, "-"); }) ? "-- " : "";
}

std::optional<std::pair<std::string, Words>> unwrapPrivilege(Words words) {
  std::size_t i = 0;
  while (i < words.size()) {
    const std::string name = basename(words[i]);
    if (name != "sudo" && name != "doas") {
      return std::make_pair(name, Words(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()));
    }
    ++i;
    while (i < words.size() && startsWith(words[i], "-")) {
      const bool takesUser = words[i] == "-u" || words[i] == "--user";
      ++i;
      if (takesUser && i < words.size()) ++i;
    }
  }
  return std::nullopt;
}

RollbackPlan planGit(const Words& args) {
  Words flags, operands;
  for (const auto& a : args) (startsWith(a, "-") ? flags : operands).push_back(a);
  const std::string sub = operands.empty() ? "" : operands.front();
  const auto hasFlag = [&](std::string_view f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };
  if (sub == "checkout" || sub == "switch") {
    if (hasFlag("-b") || hasFlag("-c") || hasFlag("--create") || hasFlag("--")) return RollbackPlan::none;
    if (operands.size() != 2) return RollbackPlan::none;
    const std::string& target = operands[1];
    if (sub == "checkout" &&
        (target.find('.') != std::string::npos || startsWith(target, "/") || startsWith(target, "~"))) {
      return RollbackPlan::none;
    }
    return {RollbackKind::inverse, "git " + sub + " -", std::string(kCheckoutNote)};
  }
  if (sub == "commit") {
    if (hasFlag("--amend")) return RollbackPlan::none;
    return {RollbackKind::inverse, "git reset --soft HEAD~1", std::string(kCommitNote)};
  }
  if (sub == "reset" && hasFlag("--hard")) return {RollbackKind::none, std::nullopt, std::string(kResetHardNote)};
  return RollbackPlan::none;
}

RollbackPlan planRemove(const Words& args, const NameTaken& nameTaken, const std::string& home) {
  const Words targets = positionalTargets(args);
  if (targets.size() != 1) return RollbackPlan::none;
  const std::string target = stripTrailingSlash(targets.front());
  if (!isPlainOperand(target) || isIrreversibleTarget(target, home)) return RollbackPlan::none;
  std::string backup = target + ".bak";
  for (int n = 1; nameTaken && nameTaken(backup); ++n) {
    if (n > kMaxBackupSuffix) return RollbackPlan::none;
    backup = target + ".bak." + std::to_string(n);
  }
  // The marker keeps a target such as "-f" an operand of cp.
  return {RollbackKind::backupFirst, "cp -a -- " + quotePath(target) + " " + quotePath(backup),
          std::string(kRemoveNote)};
}

RollbackPlan planMove(const Words& args) {
  const Words ops = positionalTargets(args);
  if (ops.size() != 2 || !isPlainOperand(ops[0]) || !isPlainOperand(ops[1]) || ops[1] == "/dev/null") {
    return RollbackPlan::none;
  }
  const std::string& source = ops[0];
  const std::string& dest = ops[1];
  return {RollbackKind::inverse, "mv " + endOfOptions({dest, source}) + quotePath(dest) + " " + quotePath(source),
          std::string(kMoveNote)};
}

RollbackPlan planMakeDir(const Words& args, const std::string& home) {
  const Words ops = positionalTargets(args);
  if (ops.size() != 1) return RollbackPlan::none;
  const std::string folder = stripTrailingSlash(ops.front());
  if (!isPlainOperand(folder) || isIrreversibleTarget(folder, home)) return RollbackPlan::none;
  return {RollbackKind::inverse, "rmdir " + endOfOptions({folder}) + quotePath(folder), std::string(kMakeDirNote)};
}

std::string homeOr(const std::optional<std::string>& home) { return home ? *home : paths::homeDirectory().string(); }

}  // namespace

std::string stripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::vector<std::string> positionalTargets(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool afterMarker = false;
  for (const auto& a : args) {
    if (afterMarker) {  // NOLINT(bugprone-branch-clone): after "--" every word is an operand, as a plain word is
      out.push_back(a);
    } else if (a == "--") {
      afterMarker = true;
    } else if (!startsWith(a, "-") || a == "-") {
      out.push_back(a);
    }
  }
  return out;
}


std::string quoteWord(std::string_view word) {
  const auto plain = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string quotePath(std::string_view path) {
  if (path.size() > 2 && startsWith(path, "~/")) return "~/" + quoteWord(path.substr(2));
  return quoteWord(path);
}

RollbackPlan plan(std::string_view line, const NameTaken& nameTaken, const std::optional<std::string>& home) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(line);
  if (trimmed.empty()) return RollbackPlan::none;
  const auto tokens = Tokenizer::tokenize(trimmed);
  Words words;
  for (const auto& t : tokens) {
    if (Tokenizer::isOp(t)) {
      const std::string& op = Tokenizer::textOf(t);
      if (isOneOf(op, kListOperators) || isOneOf(op, kRedirections)) return RollbackPlan::none;
    } else {
      words.push_back(Tokenizer::textOf(t));
    }
  }
  if (words.empty()) return RollbackPlan::none;
  const auto unwrapped = unwrapPrivilege(std::move(words));
  if (!unwrapped) return RollbackPlan::none;
  const auto& [name, args] = *unwrapped;
  if (name == "git") return planGit(args);
  if (name == "rm") return planRemove(args, nameTaken, homeOr(home));
  if (name == "mv") return planMove(args);
  if (name == "mkdir") return planMakeDir(args, homeOr(home));
  return RollbackPlan::none;
}

NameTaken takenOnDisk(std::string cwd, const std::optional<std::string>& home) {
  return [cwd = std::move(cwd), home = homeOr(home)](const std::string& path) {
    std::filesystem::path p;
    if (path == "~" || startsWith(path, "~/")) {
      p = home + path.substr(1);
    } else if (startsWith(path, "/")) {
      p = path;
    } else {
      p = std::filesystem::path(cwd) / path;
    }
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(p, ec);
    // Anything but a clear "nothing there" counts as taken: a backup never
    // lands on a name it could not check.
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return st.type() != std::filesystem::file_type::not_found;
  };
}

}  // namespace RollbackPlanner

BackupThenRunOutcome BackupThenRunOutcome::decide(const GateDecision& backupGate) {
  if (const auto* allow = std::get_if<GateDecision::Allow>(&backupGate.value)) return {Run{allow->command}};
  if (const auto* confirm = std::get_if<GateDecision::Confirm>(&backupGate.value)) {
    return {Refuse{"the backup itself needs confirmation (" + confirm->warning + ")"}};
  }
  return {Refuse{"the backup was blocked (" + std::get<GateDecision::Block>(backupGate.value).reason + ")"}};
}

}  // namespace korvex
