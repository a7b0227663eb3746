#pragma once
// The curated chat models offered for each local engine, and the rules that
// turn a catalog into choices by the computer's physical memory: the marks
// of every model, the one model of a first run, and a picker's rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

enum class ModelRole { tiny, standard, coder, large };
std::string_view toString(ModelRole role);
std::optional<ModelRole> parseModelRole(std::string_view text);

struct RecommendedModel {
  std::string id;
  std::string ollamaTag;
  std::string displayName;
  std::int64_t approxBytes = 0;
  std::int64_t minRAMBytes = 0;
  int contextWindow = 0;
  std::string license;
  std::string expectedDigest;
  ModelRole role = ModelRole::standard;
  std::string tagline;
  friend bool operator==(const RecommendedModel&, const RecommendedModel&) = default;
};

struct ModelChoice {
  RecommendedModel model;
  bool isRecommended = false;
  bool mayBeSlow = false;
  friend bool operator==(const ModelChoice&, const ModelChoice&) = default;
};

struct ModelRow {
  RecommendedModel model;
  bool isRecommended = false;
  bool mayBeSlow = false;
  bool isInstalled = false;
  const std::string& id() const { return model.id; }
  friend bool operator==(const ModelRow&, const ModelRow&) = default;
};

struct RecommendedModels {
  int schemaVersion = 1;
  std::vector<RecommendedModel> models;

  // Any missing key, wrong type or unknown role makes the whole catalog unreadable.
  static std::optional<RecommendedModels> decode(std::string_view bytes);
  static std::optional<RecommendedModels> bundled();
  static std::optional<RecommendedModels> bundledMLX();

  static std::vector<ModelChoice> recommend(std::int64_t ramBytes, const std::vector<RecommendedModel>& models);
  static std::vector<ModelChoice> recommend(std::uint64_t ramBytes, const std::vector<RecommendedModel>& models);
  static std::optional<RecommendedModel> firstRunDefaultModel(std::int64_t ramBytes,
                                                              const std::vector<RecommendedModel>& models);
  static std::vector<ModelRow> pickerRows(std::int64_t ramBytes, const std::vector<std::string>& installed,
                                          const std::vector<RecommendedModel>& models);
  friend bool operator==(const RecommendedModels&, const RecommendedModels&) = default;
};

// The computer's physical memory, clamped to the signed 64-bit range.
std::int64_t physicalMemoryBytes();

}  // namespace korvex
