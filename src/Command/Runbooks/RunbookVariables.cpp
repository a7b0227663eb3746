/*
 * Finds, fills and proposes the {{name}} placeholders of runbook commands. For a draft,
 * suggestVariables() picks words shared by several commands and names them, and parameterize()
 * then puts the placeholders in. For a replay, extract() lists the names to ask for and one of the
 * substitute functions fills them in.
 */
#include "Command/Runbooks/RunbookVariables.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex::RunbookVariables {
namespace {

// The name allows no dot, so "{{step1.output}}" does not match and is left for RunbookStepOutputs.
const Regex& placeholder() {
  static const Regex regex(R"(\{\{\s*([A-Za-z0-9_-]+)\s*\}\})");
  return regex;
}

// Words too common to be worth a variable. Entries must be lower case, since tokens are lowercased
// before the lookup.
const std::set<std::string>& stopList() {
  static const std::set<std::string> words = {
      "git",    "cd",      "ls",     "pwd",      "sudo",   "docker", "npm",   "npx",    "yarn",  "pnpm",
      "pip",    "pip3",    "python", "python3",  "brew",   "make",   "echo",  "cat",    "run",   "push",
      "pull",   "fetch",   "clone",  "checkout", "switch", "branch", "add",   "commit", "merge", "rebase",
      "status", "install", "build",  "test",     "origin", "main",   "master"};
  return words;
}

bool isBranchWord(const std::string& lower) {
  return lower == "checkout" || lower == "switch" || lower == "branch" || lower == "-b";
}

std::vector<std::string> tokens(std::string_view command) {
  std::vector<std::string> out;
  for (auto piece : text::split(command, ' '))
    if (!piece.empty()) out.emplace_back(piece);
  return out;
}

// The order of the tests decides: "git@host:a/b" holds a slash and is a path before the @ is
// looked at. "nginx:1.25" and "v1.2.3" are tags. A branch is recognised only by its company, a
// word such as checkout in the same command.
std::string baseName(const std::string& literal, const std::vector<std::vector<std::string>>& tokenized) {
  static const Regex version(R"(^v?[0-9]+(\.[0-9]+)+$)");
  static const Regex tagged(R"(:[A-Za-z0-9._-]*[0-9])");
  if (literal.find('/') != std::string::npos) return "path";
  if (literal.find('@') != std::string::npos) return "host";
  if (version.matchesWhole(literal) || tagged.matches(literal)) return "tag";
  for (const auto& command : tokenized) {
    if (std::find(command.begin(), command.end(), literal) == command.end()) continue;
    for (const auto& token : command)
      if (isBranchWord(text::lowercase(token))) return "branch";
  }
  return "value";
}

}  // namespace

// Names come in order of first appearance, each once, even when several commands share one.
std::vector<std::string> extract(const std::vector<std::string>& commands) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& command : commands)
    for (const auto& match : placeholder().allMatches(command)) {
      std::string name(match.text(command, 1));
      if (seen.insert(name).second) names.push_back(std::move(name));
    }
  return names;
}

std::vector<std::string> extract(const std::vector<RunbookStep>& steps) {
  std::vector<std::string> commands;
  commands.reserve(steps.size());
  for (const auto& step : steps) commands.push_back(step.command);
  return extract(commands);
}

// One pass over the original text: an inserted value that itself looks like a placeholder is not
// expanded, and a name without a value stays as written.
std::string substitute(const std::string& command, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t from = 0;
  for (const auto& match : placeholder().allMatches(command)) {
    const auto value = values.find(std::string(match.text(command, 1)));
    if (value == values.end()) continue;
    out.append(command, from, match.begin() - from);
    out += value->second;
    from = match.end();
  }
  out.append(command, from);
  return out;
}

// Values made only of the plain characters go in bare, others single-quoted, so "my file" stays
// one word. An empty value does not match the pattern and is quoted too.
std::string substituteAsWords(const std::string& command, const std::map<std::string, std::string>& values) {
  static const Regex plain(R"(^[A-Za-z0-9_./:@%+=,-]+$)");
  std::map<std::string, std::string> words;
  for (const auto& [name, value] : values)
    words.emplace(name, plain.matchesWhole(value) ? value : shellquoting::singleQuoted(value));
  return substitute(command, words);
}

// For "git checkout feature-x" and "git push origin feature-x", the stop list removes all but
// feature-x, which is found in two commands and gets the name branch.
std::vector<Suggestion> suggestVariables(const std::vector<std::string>& commands) {
  std::vector<std::vector<std::string>> tokenized;
  tokenized.reserve(commands.size());
  for (const auto& command : commands) tokenized.push_back(tokens(command));
  std::vector<std::string> literals;
  std::unordered_map<std::string, int> counts;
  for (const auto& command : tokenized) {
    std::set<std::string> inThisCommand;
    for (const auto& token : command) {
      if (text::graphemeCount(token) < 2 || token.front() == '-' || stopList().contains(text::lowercase(token)))
        continue;
      // Counts commands, not occurrences: a word used twice in one command still counts once.
      if (!inThisCommand.insert(token).second) continue;
      // The vector keeps first-seen order, which the unordered map cannot; the numbering of names
      // below depends on it.
      if (counts[token]++ == 0) literals.push_back(token);
    }
  }
  std::vector<Suggestion> out;
  std::set<std::string> used;
  for (const auto& literal : literals) {
    if (counts[literal] < 2) continue;
    const std::string base = baseName(literal, tokenized);
    std::string name = base;
    // A taken name gets a number from 2 on: value, value2, value3.
    for (int n = 2; used.contains(name); ++n) name = base + std::to_string(n);
    used.insert(name);
    out.push_back(Suggestion{literal, name});
  }
  return out;
}

std::vector<std::string> parameterize(const std::vector<std::string>& commands,
                                      const std::vector<Suggestion>& suggestions) {
  std::unordered_map<std::string, std::string> names;
  for (const auto& s : suggestions) names.emplace(s.literal, s.name);
  std::vector<std::string> out;
  out.reserve(commands.size());
  for (const auto& command : commands) {
    std::vector<std::string> pieces;
    // Empty pieces are kept here, unlike in tokens(), so runs of spaces survive the join. Only
    // whole pieces are replaced: with "web" as the literal, "web-1" stays as it is.
    for (auto piece : text::split(command, ' ')) {
      const auto name = names.find(std::string(piece));
      pieces.push_back(name == names.end() ? std::string(piece) : "{{" + name->second + "}}");
    }
    out.push_back(text::join(pieces, " "));
  }
  return out;
}

}  // namespace korvex::RunbookVariables
