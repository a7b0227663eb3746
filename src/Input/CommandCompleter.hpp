#pragma once
// Tab completion of the input line's last word: the first word from the
// executable names on the command search path, a later word (or any word
// with a "/") from a directory's entries. Words are split at spaces; what is
// inserted is shell-escaped, so a hostile file name (a space, ";", "$(", a
// backquote) stays one literal word, while the match list shows bare names.

#include <optional>
#include <string>
#include <vector>

namespace korvex {

struct CommandCompleter {
  struct Result {
    std::string line;                  // the whole line after completion
    std::vector<std::string> matches;  // bare names, sorted
    friend bool operator==(const Result&, const Result&) = default;
  };

  // Absent in the application: the command lookup path answers instead.
  std::optional<std::vector<std::string>> pathDirectories;

  std::optional<Result> complete(const std::string& line, const std::optional<std::string>& cwd) const;

  // A name as one literal shell word for bash, zsh and fish: every byte
  // outside letters, digits and "._/+,@:-" (and outside UTF-8 sequences)
  // gets a backslash.
  static std::string escapeForShell(const std::string& name);
  static std::string longestCommonPrefix(const std::vector<std::string>& texts);

 private:
  struct Candidate {
    std::string display;        // the bare name
    std::string directoryPart;  // the typed text before the name
    bool isDir = false;
  };
  std::vector<Candidate> commandCandidates(const std::string& prefix) const;
  static std::vector<Candidate> pathCandidates(const std::string& prefix, const std::optional<std::string>& cwd);
};

}  // namespace korvex
