#pragma once
// Reads the "stream-json" lines the Claude Code tool prints: the text deltas
// of blocks announced as text blocks, and the final result of a run that
// streamed none. Pure; one parser per run.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvex {

struct CLIStreamParser {
  std::set<long long> textBlockIndices;
  bool streamedAnything = false;
  std::optional<std::string> finalResult;
  // Any "result" line at all, success or not: the run said it ended.
  bool sawResult = false;
  // Any stream-json line at all: the tool took the streamed form.
  bool sawEvent = false;

  std::optional<std::string> text(std::string_view line);
};

namespace CLISignInDetection {
// True when a tool's failure text says the user is not signed in.
bool matches(std::string_view text);
}  // namespace CLISignInDetection

}  // namespace korvex
