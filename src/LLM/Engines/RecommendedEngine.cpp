/*
 * Supplies the manifest that names the engine release to install, for two engines handled side by
 * side. Each looks first at a file named by an environment variable, then at the bundled resource,
 * and ends at constants compiled in here. File and resource pass through the same size cap and the
 * same decoder, which answers a rejected document with an empty optional, so that effective() can
 * put the constants in its place.
 */
#include "LLM/Engines/RecommendedEngine.hpp"

#include <cstdlib>

#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"
#include "Platform/KorvexResources.hpp"

namespace korvex {

namespace {

constexpr std::size_t maxManifestBytes = std::size_t{64} * 1024;

std::optional<EngineManifest> load(const char* name) {
  const auto bytes = readBundledJSON(name, maxManifestBytes);
  return bytes ? EngineManifest::decode(*bytes) : std::nullopt;
}

}  // namespace

std::optional<std::string> readBundledJSON(const char* name, std::size_t maxBytes) {
  const auto& bundle = KorvexResources::bundle();
  if (!bundle) return std::nullopt;
  const auto path = bundle->url(name, "json");
  if (!path) return std::nullopt;
  auto read = fs::readCapped(*path, maxBytes);
  if (!read.ok()) return std::nullopt;
  return std::move(read.data);
}

// A required key that is absent or mistyped throws, and the catch below turns that into nothing.
// The two optional keys only replace a default already in the struct.
std::optional<EngineManifest> EngineManifest::decode(std::string_view bytes) {
  try {
    const auto document = json::parse(bytes, {maxManifestBytes, 8});
    if (!document.is_object()) return std::nullopt;
    EngineManifest m;
    m.schemaVersion = int(json::requireInt(document, "schemaVersion", INT32_MIN, INT32_MAX));
    // Only newer schemas are refused: with 1 as the current one, 2 is rejected while 0 still
    // passes.
    if (m.schemaVersion > currentSchemaVersion) return std::nullopt;
    m.version = json::requireString(document, "version");
    m.sha256 = json::requireString(document, "sha256");
    m.teamID = json::requireString(document, "teamID");
    m.urlTemplate = json::requireString(document, "urlTemplate");
    // A cap of 0 or less is dropped, so the default of 4 << 30 = 4294967296 bytes stays in force.
    if (auto cap = json::lenientInt(document, "maxBytes"); cap && *cap > 0) m.maxBytes = *cap;
    if (auto path = json::lenientString(document, "binaryPath")) m.binaryPath = *path;
    return m;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string EngineManifest::encode() const {
  json::OrderedJson out;
  out["schemaVersion"] = schemaVersion;
  out["version"] = version;
  out["sha256"] = sha256;
  out["teamID"] = teamID;
  out["urlTemplate"] = urlTemplate;
  if (maxBytes != defaultMaxBytes) out["maxBytes"] = maxBytes;
  if (!binaryPath.empty()) out["binaryPath"] = binaryPath;
  return json::dump(out, true);
}

// Copies the text before a placeholder, adds the version and skips 9 characters, the length of
// "{version}". The inserted version goes straight to the output and is not scanned again, so the
// loop ends. With version 1.2, "v{version}/a" becomes "v1.2/a".
std::string EngineManifest::resolvedURL() const {
  std::string out;
  std::string_view s = urlTemplate;
  while (true) {
    const auto at = s.find("{version}");
    if (at == std::string_view::npos) break;
    out.append(s.substr(0, at)).append(version);
    s.remove_prefix(at + 9);
  }
  return out.append(s);
}

const EngineManifest& RecommendedEngine::shippedDefault() {
  // The values match the fields of EngineManifest by position. Reordering its string fields would
  // still compile and silently put them in the wrong places.
  static const EngineManifest manifest{
      1,
      "0.30.10",
      "",
      "",
      "https://github.com/ollama/ollama/releases/download/v{version}/ollama-linux-amd64.tar.zst",
      EngineManifest::defaultMaxBytes,
      ""};
  return manifest;
}

std::optional<EngineManifest> RecommendedEngine::bundled() { return load(resourceName); }

std::optional<EngineManifest> RecommendedEngine::loaded() {
  // An empty variable counts as unset. A named file that fails does not fall through to the
  // resource.
  if (const char* path = std::getenv("KORVEX_OLLAMA_ENGINE_MANIFEST"); path && *path) {
    auto read = fs::readCapped(path, maxManifestBytes);
    if (!read.ok()) return std::nullopt;
    return EngineManifest::decode(read.data);
  }
  return bundled();
}

EngineManifest RecommendedEngine::effective() { return loaded().value_or(shippedDefault()); }

const EngineManifest& RecommendedMLXEngine::shippedDefault() {
  static const EngineManifest manifest{
      1,
      "b6700",
      "",
      "",
      "https://github.com/ggml-org/llama.cpp/releases/download/{version}/llama-{version}-bin-ubuntu-x64.tar.gz",
      EngineManifest::defaultMaxBytes,
      defaultBinaryPath};
  return manifest;
}

std::optional<EngineManifest> RecommendedMLXEngine::bundled() { return load(resourceName); }

bool RecommendedMLXEngine::isOverridden() {
  const char* path = std::getenv("KORVEX_MLX_ENGINE_MANIFEST");
  return path && *path;
}

EngineManifest RecommendedMLXEngine::effective() {
  if (isOverridden()) {
    auto read = fs::readCapped(std::getenv("KORVEX_MLX_ENGINE_MANIFEST"), maxManifestBytes);
    if (read.ok())
      if (auto m = EngineManifest::decode(read.data)) return *m;
    // A broken override ends at the built-in default; the resource is not tried.
    return shippedDefault();
  }
  return bundled().value_or(shippedDefault());
}

}  // namespace korvex
