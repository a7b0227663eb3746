/*
 * Keeps a bounded list of finished commands and renders it as text against a token budget.
 * Appending trims the oldest records; the situational block leaves out the newest one, which
 * resolveFocal supplies instead. Rendering makes two passes from newest to oldest, first choosing
 * command lines and then spending the remaining tokens on their outputs, before writing everything
 * out oldest first. The header is charged first and is not cut, so a long one leaves less room for
 * commands.
 */
#include "KorvexCore/SessionContextEnvelope.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "KorvexCore/TokenEstimator.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kIndent = "    ";

using text::join;

// The tail of an output that is longer than its allowance. A partial first
// line is dropped so the model sees whole lines after the mark.
std::string cutToTail(std::string_view output, std::size_t allowance) {
  const std::string_view tail = text::graphemeSuffix(output, allowance);
  // For "one\ntwo\nthree" and an allowance of 7 the tail is "o\nthree"; the cut piece "o" goes and
  // the mark followed by "three" on its own line remains. A tail without a line feed is part of
  // one long line and is kept whole after the mark.
  const std::size_t lineFeed = tail.find('\n');
  if (lineFeed == std::string_view::npos) return std::string(kEllipsis) + std::string(tail);
  // The only line feed ends the tail, so dropping up to it would leave no text at all.
  if (lineFeed + 1 == tail.size()) return std::string(tail);
  return std::string(kEllipsis) + "\n" + std::string(tail.substr(lineFeed + 1));
}

std::string indented(std::string_view rendered) {
  std::string out(kIndent);
  for (char c : rendered) {
    out.push_back(c);
    if (c == '\n') out += kIndent;
  }
  return out;
}

// The rate times what is left of the budget, in whole characters.
std::size_t allowanceFor(double rate, int remaining) {
  // A rate of 3.5 with 10 tokens left gives 35 characters. The negated comparison below also
  // catches NaN, and the clamp keeps oversized values away from the cast, where they would be
  // undefined behaviour.
  const double chars = std::floor(rate * static_cast<double>(remaining));
  // NOLINTNEXTLINE(bugprone-integer-division): half the largest size, a whole number on purpose
  if (!(chars < static_cast<double>(std::numeric_limits<std::size_t>::max() / 2))) {
    return std::numeric_limits<std::size_t>::max() / 2;
  }
  return chars < 1 ? 0 : static_cast<std::size_t>(chars);
}

// Pins the sum at the largest int, as a wrapped negative total would look like free budget.
int saturatingAdd(int a, int b) {
  if (b > 0 && a > std::numeric_limits<int>::max() - b) return std::numeric_limits<int>::max();
  return a + b;
}

}  // namespace

// With a capacity of 1 the situational block shows no commands, since its single record is the
// focal one.
SessionContextEnvelope::SessionContextEnvelope(int capacity, std::optional<std::string> cwd,
                                               std::optional<std::string> gitBranch,
                                               std::optional<std::string> projectSummary)
    : cwd(std::move(cwd)),
      gitBranch(std::move(gitBranch)),
      projectSummary(std::move(projectSummary)),
      capacity_(std::max(capacity, 1)) {}

void SessionContextEnvelope::append(CommandRecord record) {
  records_.push_back(std::move(record));
  if (records_.size() > static_cast<std::size_t>(capacity_)) {
    // Keeps the last capacity_ records; the constructor's minimum of 1 means the one just added
    // survives.
    records_.erase(records_.begin(), records_.end() - capacity_);
  }
}

std::vector<std::string> SessionContextEnvelope::headerLines() const {
  std::vector<std::string> lines;
  if (cwd && !cwd->empty()) lines.push_back("Working directory: " + *cwd);
  if (gitBranch && !gitBranch->empty()) lines.push_back("Git branch: " + *gitBranch);
  if (projectSummary && !projectSummary->empty()) lines.push_back("Project: " + *projectSummary);
  return lines;
}

std::string SessionContextEnvelope::commandLine(const CommandRecord& record) {
  std::vector<std::string> details;
  if (record.exitCode) details.push_back("exit " + std::to_string(*record.exitCode));
  // Runs under a tenth of a second show no duration.
  if (record.durationSeconds && *record.durationSeconds >= 0.1) {
    details.push_back(text::formatFixed(*record.durationSeconds, 1) + "s");
  }
  std::string line = "$ " + (record.command.empty() ? std::string("(command not captured)") : record.command);
  if (!details.empty()) line += " \u2014 " + join(details, ", ");
  return line;
}

std::string SessionContextEnvelope::situationalBlock(bool isLocal, CloudContextLevel cloudLevel, int tokenBudget,
                                                     double charsPerToken) const {
  const CloudContextLevel level = isLocal ? CloudContextLevel::commandsAndOutput : cloudLevel;
  if (level == CloudContextLevel::off) return {};
  std::vector<const CommandRecord*> earlier;
  // On an empty list size() - 1 would wrap to a huge number and the reserve would throw.
  if (records_.size() > 1) {
    earlier.reserve(records_.size() - 1);
    for (std::size_t i = 0; i + 1 < records_.size(); ++i) earlier.push_back(&records_[i]);
  }
  return renderRecords(earlier, headerLines(), level == CloudContextLevel::commandsAndOutput, tokenBudget,
                       charsPerToken);
}

std::string SessionContextEnvelope::renderRecords(const std::vector<const CommandRecord*>& records,
                                                  const std::vector<std::string>& header, bool includeOutputs,
                                                  int tokenBudget, double charsPerToken) const {
  struct Chosen {
    const CommandRecord* record;
    std::string line;
    std::string renderedOutput;
  };
  const double rate = TokenEstimator::effectiveRate(charsPerToken);
  int total = TokenEstimator::tokens(join(header, "\n"), charsPerToken);

  // Newest first; the newest is always chosen so the block never loses the
  // command right before the focal one.
  std::vector<Chosen> chosen;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    std::string line = commandLine(**it);
    const int candidate = saturatingAdd(total, TokenEstimator::tokens(line, charsPerToken));
    // With a budget of 20, a header of 8 and lines of 5, 4 and 6, the total goes 13, 17, then 23,
    // so the third is left out. Stopping here instead of trying older, shorter lines keeps the
    // chosen commands consecutive.
    if (candidate > tokenBudget && !chosen.empty()) break;
    chosen.push_back({*it, std::move(line), {}});
    total = candidate;
  }

  if (includeOutputs) {
    // The newest command has first claim on the remaining tokens. With 10 left at an effective
    // rate of 4, an output of 100 characters is cut to its last 40 or fewer, and older outputs get
    // whatever is left after that.
    for (auto& entry : chosen) {
      const std::string& output = entry.record->output;
      if (output.empty()) continue;
      const int remaining = tokenBudget - total;
      // The total never shrinks, so no older output could fit either.
      if (remaining < 1) break;
      const std::size_t allowance = allowanceFor(rate, remaining);
      if (allowance < 1) continue;
      std::string rendered = text::graphemeCount(output) <= allowance ? output : cutToTail(output, allowance);
      if (rendered.empty()) continue;
      total = saturatingAdd(total, TokenEstimator::tokens(rendered, charsPerToken));
      entry.renderedOutput = std::move(rendered);
    }
  }

  std::vector<std::string> entries = header;
  // The choice was made newest first; walking it backwards restores the order in which the
  // commands ran.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    entries.push_back(std::move(it->line));
    if (!it->renderedOutput.empty()) entries.push_back(indented(it->renderedOutput));
  }
  return join(entries, "\n");
}

SessionContextEnvelope::Focal SessionContextEnvelope::resolveFocal(const std::string& shellOutput,
                                                                   std::optional<std::int32_t> shellExit,
                                                                   std::optional<std::string> fallbackCommand) const {
  if (records_.empty()) return {std::move(fallbackCommand), shellOutput, shellExit};
  const CommandRecord& newest = records_.back();
  Focal focal;
  // Once a record exists, a missing command or exit code stays unset and the passed-in values are
  // not used for them. Only an empty output is replaced by the shell's.
  if (!newest.command.empty()) focal.command = newest.command;
  focal.output = newest.output.empty() ? shellOutput : newest.output;
  focal.exitCode = newest.exitCode;
  return focal;
}

}  // namespace korvex
