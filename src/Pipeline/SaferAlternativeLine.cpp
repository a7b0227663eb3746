/*
 * Cuts a command line into stages in one quote-aware pass, then swaps a safer form in for a single
 * stage. Stages are byte offsets into the original line, so the operators and blanks around the
 * swapped one survive untouched. The result is empty when the line cannot be cut, when two stages
 * match, or when none of several does.
 */
#include "Pipeline/SaferAlternativeLine.hpp"

namespace korvex::safer_alternative_line {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> stages(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t start = 0;
  // Blank stretches add no range, so a trailing ; makes no empty stage. For cd x && rm y the
  // ranges are [0, 4) and [8, 12).
  const auto close = [&](std::size_t end) {
    std::size_t b = start;
    std::size_t e = end;
    while (b < e && blank(line[b])) ++b;
    while (e > b && blank(line[e - 1])) --e;
    if (b < e) out.emplace_back(b, e);
  };
  enum class Quote { none, single, dbl };
  Quote quote = Quote::none;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == Quote::single) {
      if (c == '\'') quote = Quote::none;
      continue;
    }
    // Tested after the single-quote branch, where a backslash is literal. Elsewhere the next byte
    // is skipped, so \; does not cut and \" does not close a quote.
    if (c == '\\') {
      ++i;
      continue;
    }
    if (quote == Quote::dbl) {
      if (c == '"') quote = Quote::none;
      // A substitution inside double quotes runs commands of its own.
      if (c == '`' || (c == '$' && i + 1 < line.size() && line[i + 1] == '(')) return std::nullopt;
      continue;
    }
    switch (c) {
      case '\'': quote = Quote::single; break;
      case '"': quote = Quote::dbl; break;
      case '(':
      case ')':
      case '{':
      case '}':
      case '`': return std::nullopt;
      case '<':
        if (i + 1 < line.size() && line[i + 1] == '<') return std::nullopt;
        break;
      case '\n':
      case '\r':
      case ';':
        close(i);
        start = i + 1;
        break;
      case '|': {
        // For || and |& the index moves onto the second byte, so it is neither read as another
        // operator nor left in the next stage.
        const std::size_t width = i + 1 < line.size() && (line[i + 1] == '|' || line[i + 1] == '&') ? 2 : 1;
        close(i);
        i += width - 1;
        start = i + 1;
        break;
      }
      case '&': {
        // A redirection's ampersand (2>&1, &>file, <&3) belongs to its stage.
        if (i > 0 && (line[i - 1] == '>' || line[i - 1] == '<')) break;
        if (i + 1 < line.size() && line[i + 1] == '>') break;
        const std::size_t width = i + 1 < line.size() && line[i + 1] == '&' ? 2 : 1;
        close(i);
        i += width - 1;
        start = i + 1;
        break;
      }
      default: break;
    }
  }
  close(line.size());
  return out;
}

std::optional<std::string> place(
    std::string_view line, const std::string& alternative,
    const std::function<std::optional<std::string>(const std::string& stage)>& stageAlternative) {
  const auto found = stages(line);
  if (!found || found->empty()) return std::nullopt;
  std::optional<std::pair<std::size_t, std::size_t>> match;
  for (const auto& [b, e] : *found) {
    // An empty answer never equals the alternative, so stages without a safer form are passed
    // over.
    if (stageAlternative(std::string(line.substr(b, e - b))) != alternative) continue;
    // Two stages with the same alternative: which one was meant is unknown.
    if (match) return std::nullopt;
    match = std::pair{b, e};
  }
  if (!match) {
    // One stage: the gate's alternative is the line's own.
    if (found->size() == 1) return alternative;
    return std::nullopt;
  }
  return std::string(line.substr(0, match->first)) + alternative + std::string(line.substr(match->second));
}

}  // namespace korvex::safer_alternative_line
