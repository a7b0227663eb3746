/*
 * Reads the model catalogs from the bundled resources and ranks their entries against a given
 * amount of memory. The ranking works on lists sorted by memory need: recommend() marks the
 * largest model that fits, firstRunDefaultModel() prefers the standard role, and pickerRows()
 * joins both results with the names already installed. Nothing is cached, so each call works from
 * its arguments alone. Memory amounts are signed 64-bit, and larger values are clamped before they
 * get here.
 */
#include "LLM/Engines/RecommendedModels.hpp"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "LLM/Engines/RecommendedEngine.hpp"
#include "Platform/Json.hpp"

namespace korvex {

// The standard role is written "default" in catalogs, so the text "standard" does not parse.
std::string_view toString(ModelRole role) {
  switch (role) {
    case ModelRole::tiny: return "tiny";
    case ModelRole::standard: return "default";
    case ModelRole::coder: return "coder";
    case ModelRole::large: return "large";
  }
  return "default";
}

std::optional<ModelRole> parseModelRole(std::string_view text) {
  // Comparing against toString() keeps reading and writing in step. A new role needs an entry in
  // this list as well as in the switch, or it will not parse.
  for (auto role : {ModelRole::tiny, ModelRole::standard, ModelRole::coder, ModelRole::large})
    if (toString(role) == text) return role;
  return std::nullopt;
}

namespace {

constexpr std::size_t maxCatalogBytes = 1u << 20;

std::optional<RecommendedModels> load(const char* name) {
  const auto bytes = readBundledJSON(name, maxCatalogBytes);
  return bytes ? RecommendedModels::decode(*bytes) : std::nullopt;
}

// The stable sort keeps catalog order among models with equal needs, and that order decides ties
// in the callers.
std::vector<RecommendedModel> byMemory(std::vector<RecommendedModel> models) {
  std::stable_sort(models.begin(), models.end(),
                   [](const auto& a, const auto& b) { return a.minRAMBytes < b.minRAMBytes; });
  return models;
}

}  // namespace

std::optional<RecommendedModels> RecommendedModels::decode(std::string_view bytes) {
  try {
    const auto document = json::parse(bytes, {maxCatalogBytes, 8});
    if (!document.is_object()) return std::nullopt;
    RecommendedModels catalog;
    catalog.schemaVersion = int(json::requireInt(document, "schemaVersion", INT32_MIN, INT32_MAX));
    for (const auto& entry : json::requireArray(document, "models")) {
      if (!entry.is_object()) return std::nullopt;
      RecommendedModel m;
      m.id = json::requireString(entry, "id");
      m.ollamaTag = json::requireString(entry, "ollamaTag");
      m.displayName = json::requireString(entry, "displayName");
      m.approxBytes = json::requireInt(entry, "approxBytes");
      m.minRAMBytes = json::requireInt(entry, "minRAMBytes");
      m.contextWindow = int(json::requireInt(entry, "contextWindow", INT32_MIN, INT32_MAX));
      m.license = json::requireString(entry, "license");
      m.expectedDigest = json::requireString(entry, "expectedDigest");
      auto role = parseModelRole(json::requireString(entry, "role"));
      // One unknown role rejects the whole catalog, not just its entry. An empty "models" array,
      // by contrast, decodes to an empty catalog.
      if (!role) return std::nullopt;
      m.role = *role;
      m.tagline = json::requireString(entry, "tagline");
      catalog.models.push_back(std::move(m));
    }
    return catalog;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<RecommendedModels> RecommendedModels::bundled() { return load("recommended-models"); }
std::optional<RecommendedModels> RecommendedModels::bundledMLX() { return load("recommended-mlx-models"); }

std::vector<ModelChoice> RecommendedModels::recommend(std::int64_t ram, const std::vector<RecommendedModel>& models) {
  const auto sorted = byMemory(models);
  if (sorted.empty()) return {};
  // Starts at the smallest model, so that one is marked even when nothing fits; the last fitting
  // model in the sorted list then wins. With needs of 8, 16 and 32 and memory of 20, the mark goes
  // to 16 and only 32 may be slow. With memory of 4, 8 is both marked and slow.
  std::string recommended = sorted.front().id;
  for (const auto& m : sorted)
    if (ram >= m.minRAMBytes) recommended = m.id;
  std::vector<ModelChoice> out;
  out.reserve(sorted.size());
  for (const auto& m : sorted) out.push_back({m, m.id == recommended, ram < m.minRAMBytes});
  return out;
}

std::vector<ModelChoice> RecommendedModels::recommend(std::uint64_t ram, const std::vector<RecommendedModel>& models) {
  // Without the clamp, a value above the signed maximum would turn negative in the cast and every
  // model would look too large.
  const auto limit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  return recommend(std::int64_t(std::min(ram, limit)), models);
}

std::optional<RecommendedModel> RecommendedModels::firstRunDefaultModel(std::int64_t ram,
                                                                        const std::vector<RecommendedModel>& models) {
  const auto standard = std::find_if(models.begin(), models.end(),
                                     [](const auto& m) { return m.role == ModelRole::standard; });
  if (standard == models.end()) {
    // A non-empty catalog has a marked choice, so nothing is returned only for an empty one.
    for (const auto& choice : recommend(ram, models))
      if (choice.isRecommended) return choice.model;
    return std::nullopt;
  }
  // The standard model wins whenever it fits, even if a larger one would fit too.
  if (ram >= standard->minRAMBytes) return *standard;
  std::vector<RecommendedModel> candidates;
  // The standard model passes this test itself, so the list is not empty and front() below is
  // valid. With needs of 4 and 16 for tiny and standard, memory of 8 gives tiny, and memory of 2
  // gives tiny as well, as the smallest.
  for (const auto& m : models)
    if (m.minRAMBytes <= standard->minRAMBytes) candidates.push_back(m);
  candidates = byMemory(std::move(candidates));
  std::optional<RecommendedModel> answer;
  for (const auto& m : candidates)
    if (m.minRAMBytes <= ram) answer = m;
  return answer ? answer : std::optional(candidates.front());
}

std::vector<ModelRow> RecommendedModels::pickerRows(std::int64_t ram, const std::vector<std::string>& installed,
                                                    const std::vector<RecommendedModel>& models) {
  const auto choices = recommend(ram, models);
  const auto first = firstRunDefaultModel(ram, models);
  std::vector<ModelRow> rows;
  for (const auto& c : choices) {
    // A longer tag counts only after a hyphen: "m:8b" is matched by "m:8b-q4" but not by "m:8bx".
    const bool isInstalled = std::any_of(installed.begin(), installed.end(), [&](const std::string& name) {
      return name == c.model.ollamaTag || name.rfind(c.model.ollamaTag + "-", 0) == 0;
    });
    // The mark comes from the first-run model, not from the mark recommend() set, so the two can
    // differ on a computer with much memory.
    rows.push_back({c.model, first && first->id == c.model.id, c.mayBeSlow, isInstalled});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ModelRow& a, const ModelRow& b) {
    if (a.isRecommended != b.isRecommended) return a.isRecommended;
    return a.model.minRAMBytes < b.model.minRAMBytes;
  });
  return rows;
}

std::int64_t physicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure. The resulting 0 makes the ranking fall back to the smallest
  // model.
  if (pages <= 0 || size <= 0) return 0;
  const auto limit = std::numeric_limits<std::int64_t>::max();
  // Dividing first finds the overflow without causing it. 4194304 pages of 4096 bytes stay well
  // below the limit and give 17179869184.
  if (std::int64_t(pages) > limit / std::int64_t(size)) return limit;
  return std::int64_t(pages) * std::int64_t(size);
}

}  // namespace korvex
