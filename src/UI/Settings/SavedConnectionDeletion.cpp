/*
 * Moves the staged form off a saved server that is being deleted and words the confirmation.
 * resetForm lets resetState decide, and a form showing another server, or none, stays untouched.
 */
#include "UI/Settings/SavedConnectionDeletion.hpp"

#include "UI/Settings/SettingsAIForm.hpp"

namespace korvex::SavedConnectionDeletion {

std::optional<ResetState> resetState(const Uuid& deleting, const std::optional<Uuid>& activeCustomServerID) {
  if (!activeCustomServerID || *activeCustomServerID != deleting) return std::nullopt;
  return ResetState{};
}

bool resetForm(SettingsAIForm& form, const Uuid& deleting) {
  const auto reset = resetState(deleting, form.activeCustomServerID);
  if (!reset) return false;
  // A list still loading for the removed server is dropped.
  ++form.loadModelsGeneration;
  form.providerTypeString = reset->providerTypeString;
  form.activeCustomServerID = reset->activeCustomServerID;
  form.activeCustomRequiresKey = reset->activeCustomRequiresKey;
  form.hydratedActiveServerID = reset->hydratedActiveServerID;
  // The preset, key field and model list have no counterpart in ResetState, so they are cleared
  // here directly; a key left in the field would otherwise stay beside the fallback provider.
  form.activePresetID.reset();
  form.baseURL = reset->baseURL;
  form.keyField = SettingsKeyField::empty();
  form.modelIdentifier = reset->modelIdentifier;
  form.availableModels.clear();
  form.modelsUnavailable = false;
  return true;
}

std::string alertMessage(const std::optional<ConnectionEntry>& pending) {
  return "\u201C" + (pending ? pending->displayName : std::string("This connection")) +
         "\u201D and its saved key are deleted from the keyring. This cannot be undone.";
}

}  // namespace korvex::SavedConnectionDeletion
