/*
 * Finds step references in a command and replaces those that have a usable output with its last
 * non-blank line, quoted. Outputs are looked up by the number in the reference, and a reference
 * that cannot be filled stays in the text as written.
 */
#include "Command/Runbooks/RunbookStepOutputs.hpp"

#include <charconv>

#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex::RunbookStepOutputs {
namespace {

const Regex& reference() {
  static const Regex regex(R"(\{\{\s*step([0-9]+)\.output\s*\}\})");
  return regex;
}

}  // namespace

// Searches from the end: "a\nb\r\n  \n" gives "b".
std::optional<std::string> lastNonBlankLine(const std::string& output) {
  const auto lines = text::split(output, '\n');
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::string_view line = *it;
    // Captured output holds the terminal's carriage returns too.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    return std::string(line.substr(first, last - first + 1));
  }
  return std::nullopt;
}

// With output 1 holding "a b\n", "echo {{step1.output}}" becomes "echo 'a b'". Matches are taken
// from the original command, so inserted text is not scanned again in this call.
std::string resolve(const std::string& command, const Outputs& outputs) {
  const auto matches = reference().allMatches(command);
  if (matches.empty()) return command;
  std::string out;
  std::size_t from = 0;
  for (const auto& match : matches) {
    const auto digits = match.text(command, 1);
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A number too large for 64 bits ends here. Because from does not move, the next append copies
    // the reference unchanged.
    if (ec != std::errc() || end != digits.data() + digits.size()) continue;
    const auto output = outputs.find(number);
    if (output == outputs.end()) continue;
    const auto line = lastNonBlankLine(output->second);
    if (!line) continue;
    out.append(command, from, match.begin() - from);
    out += shellquoting::singleQuoted(*line);
    from = match.end();
  }
  out.append(command, from);
  return out;
}

bool referencesStepOutput(const std::string& command) { return reference().matches(command); }

}  // namespace korvex::RunbookStepOutputs
