#pragma once
// A model reference as a user or a catalog writes it ("qwen3", "owner/model:7b",
// "registry/owner/group/model:q4"), split into the four parts the server files
// a model's manifest under. References that could leave the models folder are
// refused; the manifest path is built only from accepted parts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvex {

struct OllamaModelRef {
  // The host folder the server files models pulled without a registry under.
  static constexpr const char* defaultRegistry = "registry.ollama.ai";

  std::string host;
  std::string ns;  // the owner namespace ("namespace" is a keyword)
  std::string name;
  std::string tag;

  static std::optional<OllamaModelRef> parse(std::string_view reference);
  std::filesystem::path manifestURL(const std::filesystem::path& modelsDir) const;
  friend bool operator==(const OllamaModelRef&, const OllamaModelRef&) = default;
};

namespace DigestVerdicts {
struct Match {
  friend bool operator==(const Match&, const Match&) = default;
};
struct Drift {
  std::string found;
  friend bool operator==(const Drift&, const Drift&) = default;
};
struct NoModelLayer {
  friend bool operator==(const NoModelLayer&, const NoModelLayer&) = default;
};
struct Skipped {
  friend bool operator==(const Skipped&, const Skipped&) = default;
};
}  // namespace DigestVerdicts
using DigestVerdict =
    std::variant<DigestVerdicts::Match, DigestVerdicts::Drift, DigestVerdicts::NoModelLayer, DigestVerdicts::Skipped>;

namespace OllamaModelManifest {
inline constexpr const char* modelMediaType = "application/vnd.ollama.image.model";
std::optional<std::string> modelLayerDigest(std::string_view json);
DigestVerdict verify(std::string_view expected, std::string_view manifestJSON);
}  // namespace OllamaModelManifest

}  // namespace korvex
