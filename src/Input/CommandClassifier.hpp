#pragma once
// Tells a typed line's kind from its text alone and a look at the command
// search path: a shell command, a plain-language request, or a line that
// could be either. Lines that run as commands but are not are caught after
// the fact: on exit 127 `resolveFirstWord` says whether the first word
// really was not found. No state is kept between calls.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvex {

enum class InputKind { literal, naturalLanguage, ambiguous };

struct Classification {
  InputKind kind = InputKind::literal;
  std::string payload;  // what is to be run or translated
  bool readsLikeEnglish = false;
  friend bool operator==(const Classification&, const Classification&) = default;
};

// A leading "~" or "~user" replaced by that home folder; nothing when the
// user is unknown. Other words are returned unchanged.
std::optional<std::string> expandTilde(const std::string& word);

struct CommandClassifier {
  enum class FirstWordResolution { notFound, ran, cannotTell };

  // Absent in the application: the command lookup path answers instead.
  std::optional<std::vector<std::string>> pathDirectories;
  std::optional<std::set<std::string>> shellNamesOverride;

  Classification classify(const std::string& line) const;
  FirstWordResolution resolveFirstWord(const std::string& line, const std::optional<std::string>& cwd) const;

  // The fixed sets, built once.
  static const std::set<std::string>& knownCommands();
  static const std::set<std::string>& proseWords();
  static const std::set<std::string>& shellBuiltins();
  static bool isShellMetacharacter(char32_t c);

 private:
  static bool isPlainWordShaped(const std::string& line, const std::vector<std::string>& tokens);
  static bool isExecutable(const std::string& word, const std::vector<std::string>& directories);
  std::vector<std::string> classifyDirectories() const;
};

}  // namespace korvex
