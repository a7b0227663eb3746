/*
 * Rules that turn what is known about the local model server into panel texts. health() folds
 * three facts into one state and label() names it; showsUpdateNote() compares a reported version
 * with the minimum.
 */
#include "UI/Models/EnginePanelState.hpp"

#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Platform/Text.hpp"

namespace korvex::EnginePanelState {

std::string_view label(Health health) {
  switch (health) {
    case Health::running: return "Running";
    case Health::offline: return "Stopped";
    case Health::checking: return "Checking…";
    case Health::updateAvailable: return "Update available";
    case Health::integrityFailed: return "Integrity check failed";
  }
  return "";
}

// The order is the priority: a failed integrity check wins over everything, an unanswered probe
// means still checking, and the version counts only for a server that answered.
Health health(std::optional<bool> reachable, bool versionTooOld, bool integrityFailed) {
  if (integrityFailed) return Health::integrityFailed;
  if (!reachable) return Health::checking;
  if (!*reachable) return Health::offline;
  if (versionTooOld) return Health::updateAvailable;
  return Health::running;
}

bool showsUpdateNote(std::string_view version, std::string_view minimum) {
  // Trimmed first so that a version of only whitespace counts as not reported.
  const auto trimmed = text::trimWhitespaceAndNewlines(version);
  if (trimmed.empty()) return false;
  return !OllamaLifecycle::versionGate(trimmed, minimum);
}

std::string modelsPathLabel(bool ranOurEngine, const std::string& ownedPath) {
  return ranOurEngine ? ownedPath : "Managed by your Ollama install";
}

}  // namespace korvex::EnginePanelState
