#pragma once
// Removing a saved custom connection from the AI tab: what the confirmation
// says, and the staged form's fields when it shows the server being removed
// (it falls back to the local model server; the rest waits for Apply).

#include <optional>
#include <string>

#include "LLM/Route/ConnectionCatalog.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

struct SettingsAIForm;

namespace SavedConnectionDeletion {

struct ResetState {
  std::string providerTypeString = "ollama";
  std::optional<Uuid> activeCustomServerID;
  bool activeCustomRequiresKey = false;
  std::optional<Uuid> hydratedActiveServerID;
  std::string baseURL;
  std::string modelIdentifier;
  friend bool operator==(const ResetState&, const ResetState&) = default;
};

// Only when the form shows the server being deleted.
std::optional<ResetState> resetState(const Uuid& deleting, const std::optional<Uuid>& activeCustomServerID);
// True when the form was reset.
bool resetForm(SettingsAIForm& form, const Uuid& deleting);

inline constexpr const char* alertTitle = "Remove connection?";
std::string alertMessage(const std::optional<ConnectionEntry>& pending);

}  // namespace SavedConnectionDeletion

}  // namespace korvex
