#pragma once
// Variables of a runbook step, "{{name}}": filled in once for the whole run
// from the run sheet. Also the literals worth turning into variables when a
// runbook is drafted from history. Pure functions.

#include <map>
#include <string>
#include <vector>

#include "Command/Runbooks/Runbook.hpp"

namespace korvex::RunbookVariables {

struct Suggestion {
  std::string literal;
  std::string name;  // without braces
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// Each name once, in order of first appearance.
std::vector<std::string> extract(const std::vector<std::string>& commands);
std::vector<std::string> extract(const std::vector<RunbookStep>& steps);
// Values go in as given (the run sheet's user typed them for this shell);
// unknown names stay as written, and a value is never substituted again.
std::string substitute(const std::string& command, const std::map<std::string, std::string>& values);
// What the run sheet sends: each value as one shell word, so that a value is
// never read as syntax (a plain word stays as typed, anything else is
// single-quoted, an empty value is an empty word).
std::string substituteAsWords(const std::string& command, const std::map<std::string, std::string>& values);
std::vector<Suggestion> suggestVariables(const std::vector<std::string>& commands);
std::vector<std::string> parameterize(const std::vector<std::string>& commands,
                                      const std::vector<Suggestion>& suggestions);

}  // namespace korvex::RunbookVariables
