/*
 * Pure functions that turn the managed engine's state into texts, actions and picker rows.
 * resolve() on the activity surface picks one kind from progress, phase and failure, and calls
 * failureText() and actionsFor() for a failure. The picker's resolve() merges the saved model with
 * the fetched ids.
 */
#include "UI/Models/ManagedEnginePresentation.hpp"

#include <cmath>

#include "LLM/Engines/MLXEngineRules.hpp"
#include "Platform/Text.hpp"

namespace korvex {

std::string mlxDownloadConfirmMessage(std::int64_t ramBytes, const std::vector<RecommendedModel>& catalog,
                                      const std::optional<EngineManifest>& manifest) {
  std::vector<std::string> sentences;
  // The model sentence is left out when no default model is found for this amount of memory, and
  // the engine sentence when there is no manifest; the last sentence is unconditional.
  if (auto model = RecommendedModels::firstRunDefaultModel(ramBytes, catalog))
    sentences.push_back("Will install " + model->displayName + " (~" + ByteCountFormat::file(model->approxBytes) +
                        ").");
  if (manifest) sentences.push_back("Engine: MLX " + manifest->version + " (~64 MB).");
  sentences.push_back("On-device \u2014 nothing leaves your computer.");
  return text::join(sentences, " ");
}

// Progress wins over a phase and a phase over a failure, so an earlier failure stays out of sight
// while work is under way. With none of the three the surface stays at Kind::nothing.
MLXActivitySurface MLXActivitySurface::resolve(std::optional<double> progress, const std::optional<std::string>& phase,
                                               std::optional<CatalogFailureKind> failure) {
  MLXActivitySurface s;
  if (progress) {
    // NaN or infinity counts as 0, because converting either to int is undefined. With 0.125 and
    // no phase, the text is "Setting up MLX (managed)… 13%".
    const double fraction = std::isfinite(*progress) ? *progress : 0.0;
    s.kind = Kind::progress;
    s.percent = int(std::round(fraction * 100));  // halves away from zero
    s.text = phase.value_or("Setting up MLX (managed)\u2026") + " " + std::to_string(s.percent) + "%";
  } else if (phase) {
    s.kind = Kind::phase;
    s.text = *phase;
  } else if (failure) {
    s.kind = Kind::failure;
    s.text = failureText(*failure);
    s.actions = actionsFor(*failure);
  }
  return s;
}

std::string MLXActivitySurface::failureText(CatalogFailureKind kind) {
  switch (kind) {
    case CatalogFailureKind::integrityFailed: return "The downloaded MLX engine failed verification.";
    case CatalogFailureKind::diskFull: return "Not enough free disk space to set up MLX.";
    case CatalogFailureKind::offline: return "You appear to be offline.";
    default: return "Setting up MLX (managed) didn't finish.";
  }
}

std::vector<CatalogRowAction> MLXActivitySurface::actionsFor(CatalogFailureKind kind) {
  using A = CatalogRowAction;
  // The order of the actions is part of the result, since surfaces compare equal only with the
  // same sequence. An engine that is too old gets no plain retry, and an invalid cloud key isn't
  // offered the cloud key route.
  switch (kind) {
    case CatalogFailureKind::engineTooOld: return {A::updateOllama, A::downloadManagedEngine, A::useCloudKey};
    case CatalogFailureKind::cloudKeyInvalid: return {A::retry};
    default: return {A::retry, A::useCloudKey};
  }
}

std::string MLXActivitySurface::actionTitle(CatalogRowAction action) {
  switch (action) {
    case CatalogRowAction::retry: return "Retry";
    case CatalogRowAction::updateOllama: return "Update Ollama";
    case CatalogRowAction::downloadManagedEngine: return "Download the MLX engine";
    case CatalogRowAction::useCloudKey: return "Use a cloud key instead";
  }
  return "";
}

// With "b" saved and only "a" fetched, the rows are "b (saved)" and "a", and the first row's id is
// still plain "b". A saved model leaves `selection` empty, so a fetched id is never proposed over
// it.
ModelPickerRows::Resolution ModelPickerRows::resolve(const std::string& configured,
                                                     const std::vector<std::string>& fetched) {
  Resolution r;
  for (const auto& id : fetched) r.rows.push_back({id, id});
  if (!configured.empty()) {
    bool listed = false;
    for (const auto& id : fetched) listed = listed || id == configured;
    if (!listed) r.rows.insert(r.rows.begin(), Row{configured, configured + " (saved)"});
    return r;
  }
  // With nothing saved the first fetched id is proposed; with nothing fetched either, both rows
  // and selection stay empty.
  if (!fetched.empty()) r.selection = fetched.front();
  return r;
}

std::optional<std::string> usableModelText(const std::string& field) {
  const auto trimmed = std::string(text::trimSpacesAndTabs(field));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace korvex
