/*
 * Walks the history from its newest entry back and keeps the best line that extends the typed
 * prefix. An entry can offer its command and the request it was translated from, and both must
 * pass `fits`.
 */
#include "Input/HistorySuggester.hpp"

#include "Platform/Text.hpp"

namespace korvex::HistorySuggester {

namespace {

constexpr std::size_t maximumCharacters = 2048;

bool fits(const std::string& candidate, const std::string& prefix) {
  if (candidate.size() <= prefix.size() || !candidate.starts_with(prefix)) return false;
  // "e" is no prefix of an "e" that a combining mark follows.
  if (!text::isGraphemeBoundary(candidate, prefix.size())) return false;
  // Counts visible characters rather than bytes, and only after the cheaper prefix tests have
  // passed.
  if (text::graphemeCount(candidate) > maximumCharacters) return false;
  return !hidesItsOwnContent(candidate);
}

}  // namespace

bool hidesItsOwnContent(char32_t c) {
  if (c == 0x09 || c == 0x200D) return false;
  // Listed one by one because Unicode classes them as neither control nor format characters, so
  // the test below would let them through.
  if (c == 0x2028 || c == 0x2029 || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x3164) return true;
  return text::isControl(c) || text::isFormat(c);
}

bool hidesItsOwnContent(const std::string& line) {
  for (const char32_t c : text::toScalars(line))
    if (hidesItsOwnContent(c)) return true;
  return false;
}

std::optional<Suggestion> suggest(const std::string& prefix, const std::vector<HistoryEntry>& entries,
                                  const std::optional<std::string>& cwd) {
  if (text::trimWhitespace(prefix).empty()) return std::nullopt;
  std::optional<Suggestion> best;
  bool bestHere = false;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const bool here = cwd && it->cwd && *cwd == *it->cwd;
    const auto consider = [&](const std::string& line, Suggestion::Kind kind) {
      // A later find replaces the first only if it is from the current folder and the held one is
      // not.
      if (!best || (here && !bestHere)) {
        best = Suggestion{line, kind};
        bestHere = here;
      }
    };
    if ((!it->exitCode || *it->exitCode <= 1) && fits(it->command, prefix))
      consider(it->command, Suggestion::Kind::command);
    if (it->isTranslated && it->originalInput && fits(*it->originalInput, prefix))
      consider(*it->originalInput, Suggestion::Kind::englishAsk);
    // Nothing older can win once a line from this folder is held, or when no folder is given.
    if (best && (bestHere || !cwd)) break;
  }
  return best;
}

}  // namespace korvex::HistorySuggester
