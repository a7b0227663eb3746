/*
 * Builds an unsaved Runbook from commands that were already run. The list form works in a fixed
 * order: denoise, redact, look for words that recur, put placeholders in their place. The other
 * form keeps the failed command and its fix as steps. Both end in fresh(), which gives new ids and
 * sets both dates to the same instant.
 */
#include "Command/Runbooks/RunbookCapture.hpp"

#include <array>

#include "Command/Runbooks/RunbookVariables.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex::RunbookCapture {
namespace {

Runbook fresh(std::string name, const std::vector<std::string>& commands) {
  Runbook runbook;
  runbook.name = std::move(name);
  for (const auto& command : commands) runbook.steps.push_back(RunbookStep{Uuid::random(), command});
  runbook.createdAt = runbook.updatedAt = std::chrono::system_clock::now();
  return runbook;
}

}  // namespace

bool isNoise(std::string_view firstWord) {
  static constexpr std::array<std::string_view, 12> words = {"ls",      "ll",  "la",   "pwd",   "clear",  "cls",
                                                             "history", "top", "htop", "which", "whoami", "man"};
  const std::string lower = text::lowercase(firstWord);
  for (auto word : words)
    if (lower == word) return true;
  return false;
}

// Repeats are compared with the last command kept, after noise is gone: make, ls, make gives a
// single make, while make, test, make keeps all three.
std::vector<std::string> denoise(const std::vector<std::string>& commands) {
  std::vector<std::string> kept;
  for (const auto& raw : commands) {
    const std::string command = text::trimmed(raw);
    if (command.empty() || text::startsWith(command, "/runbook")) continue;
    if (isNoise(std::string_view(command).substr(0, command.find(' ')))) continue;
    if (!kept.empty() && kept.back() == command) continue;
    kept.push_back(command);
  }
  return kept;
}

Runbook draft(const std::vector<std::string>& commands, const std::string& defaultName) {
  std::vector<std::string> cleaned;
  // Redacted before the variable search, so both the suggestions and the final steps are made from
  // the redacted text.
  for (const auto& command : denoise(commands)) cleaned.push_back(SecretRedactor::redact(command));
  const auto suggestions = RunbookVariables::suggestVariables(cleaned);
  return fresh(defaultName, RunbookVariables::parameterize(cleaned, suggestions));
}

Runbook draft(const std::optional<std::string>& failed, const std::string& fixed) {
  const std::string fix = SecretRedactor::redact(text::trimmed(fixed));
  const std::string was = failed ? SecretRedactor::redact(text::trimmed(*failed)) : std::string();
  // Without a failed command the fix alone gives the title; otherwise the title quotes the failed
  // one, cut to 54 graphemes.
  const std::string source = was.empty() ? fix : was;
  std::vector<std::string> steps;
  if (!was.empty()) steps.push_back("# was: " + was);
  steps.push_back(fix);
  return fresh("Fix: " + std::string(text::graphemePrefix(source, 54)), steps);
}

}  // namespace korvex::RunbookCapture
