#include "Input/CommandCompleter.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "Input/CommandClassifier.hpp"
#include "Input/HistorySuggester.hpp"
#include "LLM/CLI/LoginShellPath.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace stdfs = std::filesystem;

namespace {

// The entries of a directory in the order the file system gives them;
// nothing when it cannot be read.
std::vector<std::string> entryNames(const std::string& directory) {
  std::vector<std::string> out;
  std::error_code ec;
  stdfs::directory_iterator it(directory, ec);
  for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) out.push_back(it->path().filename().string());
  return out;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A name that holds a control character, a line break or an invisible
// character cannot be shown or typed as it is: it is not offered.
bool offerable(const std::string& name) { return !HistorySuggester::hidesItsOwnContent(name); }

}  // namespace

std::string CommandCompleter::escapeForShell(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
                       c == '.' || c == '_' || c == '/' || c == '+' || c == ',' || c == '@' || c == ':' || c == '-';
    if (!plain) out += '\\';
    out += ch;
  }
  return out;
}

std::string CommandCompleter::longestCommonPrefix(const std::vector<std::string>& texts) {
  if (texts.empty()) return "";
  std::string_view prefix = texts.front();
  for (std::size_t i = 1; i < texts.size() && !prefix.empty(); ++i) {
    while (!prefix.empty() && !texts[i].starts_with(prefix))
      prefix = text::graphemePrefix(prefix, text::graphemeCount(prefix) - 1);
    // A cut inside a cluster of the other text is no common character.
    while (!prefix.empty() && !text::isGraphemeBoundary(texts[i], prefix.size()))
      prefix = text::graphemePrefix(prefix, text::graphemeCount(prefix) - 1);
  }
  return std::string(prefix);
}

std::vector<CommandCompleter::Candidate> CommandCompleter::commandCandidates(const std::string& prefix) const {
  if (prefix.empty()) return {};
  const std::vector<std::string> dirs = pathDirectories ? *pathDirectories : CommandLookupPath::resolved();
  std::vector<Candidate> out;
  std::set<std::string> seen;
  for (const auto& dir : dirs) {
    for (const auto& name : entryNames(dir)) {
      if (!name.starts_with(prefix) || seen.count(name) || !offerable(name)) continue;
      if (!CommandLookupPath::isRunnableFile(join(dir, name))) continue;
      seen.insert(name);
      out.push_back({name, "", false});
    }
  }
  return out;
}

std::vector<CommandCompleter::Candidate> CommandCompleter::pathCandidates(const std::string& prefix,
                                                                          const std::optional<std::string>& cwd) {
  // A bare "~" or "~user" is not expanded: it matches entries by its text.
  const bool expand = prefix.starts_with('~') && prefix.find('/') != std::string::npos;
  std::string expanded = prefix;
  if (expand) {
    auto e = expandTilde(prefix);
    if (!e) return {};
    expanded = *e;
  }
  std::string directoryPart;
  std::string namePrefix;
  std::string typedDirectory;  // the typed word up to and including its last "/"
  if (!expanded.empty() && expanded.back() == '/') {
    directoryPart = expanded.size() == 1 ? "/" : expanded.substr(0, expanded.size() - 1);
    typedDirectory = prefix;
  } else if (const auto slash = expanded.rfind('/'); slash != std::string::npos) {
    directoryPart = slash == 0 ? "/" : expanded.substr(0, slash);
    namePrefix = expanded.substr(slash + 1);
    typedDirectory = prefix.substr(0, prefix.rfind('/') + 1);
  } else {
    namePrefix = expanded;
  }
  std::string base = cwd ? *cwd : stdfs::current_path().string();
  std::string directory;
  if (directoryPart.starts_with('/'))
    directory = directoryPart;
  else if (!directoryPart.empty())
    directory = join(base, directoryPart);
  else
    directory = base;

  std::vector<Candidate> out;
  for (const auto& name : entryNames(directory)) {
    if (name.starts_with('.') && !namePrefix.starts_with('.')) continue;
    if (!name.starts_with(namePrefix) || !offerable(name)) continue;
    out.push_back({name, typedDirectory, isDirectory(join(directory, name))});
  }
  return out;
}

std::optional<CommandCompleter::Result> CommandCompleter::complete(const std::string& line,
                                                                   const std::optional<std::string>& cwd) const {
  if (line.empty()) return std::nullopt;
  const bool endsWithSpace = line.back() == ' ';
  const std::size_t lastSpace = line.rfind(' ');
  const std::string word = endsWithSpace ? "" : line.substr(lastSpace == std::string::npos ? 0 : lastSpace + 1);
  const std::string head = line.substr(0, line.size() - word.size());
  std::size_t wordCount = 0;
  for (const auto piece : text::split(line, ' '))
    if (!piece.empty()) ++wordCount;
  const bool pathMode = endsWithSpace || wordCount > 1 || word.find('/') != std::string::npos;

  const std::vector<Candidate> candidates = pathMode ? pathCandidates(word, cwd) : commandCandidates(word);
  if (candidates.empty()) return std::nullopt;

  // A file name that begins with "-" would be read as an option: "./" in
  // front keeps it a name.
  const auto lead = [&](const std::string& directoryPart, const std::string& name) {
    return pathMode && directoryPart.empty() && name.starts_with('-') ? std::string("./") : directoryPart;
  };
  if (candidates.size() == 1) {
    const Candidate& only = candidates.front();
    return Result{
        head + lead(only.directoryPart, only.display) + escapeForShell(only.display) + (only.isDir ? "/" : " "),
        {only.display}};
  }
  // Every candidate shares the typed directory part, so the common prefix of
  // the replacements is that part and the escaped common prefix of the names.
  std::vector<std::string> names;
  names.reserve(candidates.size());
  for (const auto& c : candidates) names.push_back(c.display);
  const std::string commonName = longestCommonPrefix(names);
  const std::string common = lead(candidates.front().directoryPart, commonName) + escapeForShell(commonName);
  Result result{line, names};
  if (text::graphemeCount(common) > text::graphemeCount(word)) result.line = head + common;
  std::sort(result.matches.begin(), result.matches.end());
  return result;
}

}  // namespace korvex
