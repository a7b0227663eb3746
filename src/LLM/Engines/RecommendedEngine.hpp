#pragma once
// The pin of each engine the program installs into its data folder: the
// release to install, where its archive lies and the archive's digest. Read
// from the resources ("recommended-engine.json", "recommended-mlx-engine.json")
// whenever needed, with a built-in default for a missing or rejected file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// The bytes of the resource `name`.json, at most `maxBytes`; nothing when
// there is no resource folder, no such file or it cannot be read.
std::optional<std::string> readBundledJSON(const char* name, std::size_t maxBytes);

struct EngineManifest {
  static constexpr int currentSchemaVersion = 1;
  // The largest archive a download accepts when the manifest names none.
  static constexpr std::int64_t defaultMaxBytes = std::int64_t(4) << 30;

  int schemaVersion = currentSchemaVersion;
  std::string version;
  std::string sha256;
  std::string teamID;  // carried with the manifest; Linux checks no signer
  std::string urlTemplate;
  // Optional "maxBytes": bounds the download, so a hostile server cannot
  // fill the disk before the digest is checked.
  std::int64_t maxBytes = defaultMaxBytes;
  // Optional "binaryPath": where the engine's executable lies in the
  // unpacked release tree (the managed engine's archive fixes it).
  std::string binaryPath;

  // Nothing for malformed JSON, a missing or mistyped key, or a newer schema.
  static std::optional<EngineManifest> decode(std::string_view bytes);
  std::string encode() const;
  // The template with every "{version}" replaced.
  std::string resolvedURL() const;
  friend bool operator==(const EngineManifest&, const EngineManifest&) = default;
};

namespace RecommendedEngine {
inline constexpr const char* resourceName = "recommended-engine";
// The published digest of the archive is not built in: an install is refused
// until the resource file pins it.
const EngineManifest& shippedDefault();
std::optional<EngineManifest> bundled();
// The file named by KORVEX_OLLAMA_ENGINE_MANIFEST when set (a test's loopback
// release), else the resource; nothing when the one in use does not load.
std::optional<EngineManifest> loaded();
// What `loaded` answers, else the built-in default.
EngineManifest effective();
}  // namespace RecommendedEngine

namespace RecommendedMLXEngine {
inline constexpr const char* resourceName = "recommended-mlx-engine";
// The server's place in the release archive when the manifest names none.
inline constexpr const char* defaultBinaryPath = "build/bin/llama-server";
// Like the local model server's, the digest is not built in.
const EngineManifest& shippedDefault();
std::optional<EngineManifest> bundled();
// The file named by KORVEX_MLX_ENGINE_MANIFEST when set (a test's loopback
// release), else the resource, else the built-in default.
EngineManifest effective();
bool isOverridden();
}  // namespace RecommendedMLXEngine

}  // namespace korvex
