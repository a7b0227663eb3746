#pragma once
// What the AI tab shows of the managed engine, as pure values: the download
// confirmation's message, the activity surface (progress, phase or the last
// failure with its recovery actions), the model picker's texts, and the
// rows of a model picker that keeps a saved model selectable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LLM/Engines/RecommendedEngine.hpp"
#include "LLM/Engines/RecommendedModels.hpp"
#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex {

enum class CatalogRowAction { retry, updateOllama, downloadManagedEngine, useCloudKey };

namespace ManagedEngineTexts {
inline constexpr const char* confirmTitle = "Set up MLX (managed)?";
inline constexpr const char* pickerTitle = "Choose an MLX model";
inline constexpr const char* recommendedHeading = "Recommended for your computer";
inline constexpr const char* fieldPlaceholder = "HF repo id (e.g. Qwen/Qwen2.5-3B-Instruct-GGUF)";
inline constexpr const char* unlistedCaption =
    "Couldn\u2019t list models from the engine \u2014 type any GGUF repo id.";
inline constexpr const char* listedCaption =
    "Any GGUF model on Hugging Face works \u2014 type a repo id to use one that isn\u2019t listed.";
inline constexpr const char* mayBeSlow = "may be slow on your computer\u2019s RAM";
inline constexpr const char* updateOllamaURL = "https://ollama.com/download";
}  // namespace ManagedEngineTexts

// Up to three sentences: the model to install, the engine, and where it runs.
std::string mlxDownloadConfirmMessage(std::int64_t ramBytes, const std::vector<RecommendedModel>& catalog,
                                      const std::optional<EngineManifest>& manifest);

struct MLXActivitySurface {
  enum class Kind { nothing, progress, phase, failure };
  Kind kind = Kind::nothing;
  int percent = 0;  // progress
  std::string text;
  std::vector<CatalogRowAction> actions;  // failure
  friend bool operator==(const MLXActivitySurface&, const MLXActivitySurface&) = default;

  static MLXActivitySurface resolve(std::optional<double> progress, const std::optional<std::string>& phase,
                                    std::optional<CatalogFailureKind> failure);
  static std::string failureText(CatalogFailureKind kind);
  static std::vector<CatalogRowAction> actionsFor(CatalogFailureKind kind);
  static std::string actionTitle(CatalogRowAction action);
};

namespace ModelPickerRows {
struct Row {
  std::string id;
  std::string title;
  friend bool operator==(const Row&, const Row&) = default;
};
struct Resolution {
  std::vector<Row> rows;
  std::optional<std::string> selection;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};
Resolution resolve(const std::string& configured, const std::vector<std::string>& fetched);
}  // namespace ModelPickerRows

// "Use model": the field trimmed of spaces and tabs; nothing when empty.
std::optional<std::string> usableModelText(const std::string& field);

}  // namespace korvex
