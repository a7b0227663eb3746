/*
 * Supplies the fixed system prompts for command translation and failure analysis, builds the user
 * message that goes with the second, and reads the user's own system prompt from the settings.
 */
#include "LLM/Providers/LLMProvider.hpp"

#include "Configuration/ConfigurationManager.hpp"

namespace korvex::ProviderPrompts {

const std::string& commandTranslation() {
  // Built on the first call and kept until the program exits, so callers may hold the returned
  // reference.
  static const std::string text =
      "You are an expert terminal command translator for Linux. Convert the natural-language instruction into a "
      "single executable shell command. Respond with ONLY the command \u2014 no explanation, no markdown, no "
      "backticks.";
  return text;
}

const std::string& failureAnalysis() {
  static const std::string text =
      "You are a precise terminal assistant. Given a failed command and its output, explain the likely cause "
      "briefly and give a concrete fix. If a corrected command is appropriate, put it on its own line.";
  return text;
}

std::string failureAnalysisMessage(const std::string& command, const std::string& errorMessage) {
  return "Command that failed:\n`" + command + "`\n\nOutput / error received:\n```\n" + errorMessage +
         "\n```\n\nDiagnose the problem and suggest how to fix it.";
}

// Asks the configuration manager on each call and caches nothing here.
std::string configuredSystemPrompt() { return ConfigurationManager::shared().getConfiguration().llm.systemPrompt; }

}  // namespace korvex::ProviderPrompts
