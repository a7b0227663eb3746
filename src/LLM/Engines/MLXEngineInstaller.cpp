/*
 * Turns an engine manifest into a checked download address and paths in the data folder, then
 * hands both to the shared archive installer. The address, the version and the binary's path are
 * all checked before anything is fetched, and a bad one ends the install as integrityFailed. The
 * layout functions only compute paths and touch no disk.
 */
#include "LLM/Engines/MLXEngineInstaller.hpp"

#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/OllamaEngineInstaller.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace stdfs = std::filesystem;
using Kind = EngineInstallFailure::Kind;

stdfs::path MLXEngineLayout::engineRoot(const stdfs::path& appData) { return appData / "mlx-engine"; }
stdfs::path MLXEngineLayout::modelsDir(const stdfs::path& appData) { return appData / "mlx-models"; }
stdfs::path MLXEngineLayout::versionFolder(const stdfs::path& appData, const std::string& version) {
  return engineRoot(appData) / version;
}

std::optional<stdfs::path> MLXEngineLayout::binaryIn(const stdfs::path& versionFolder, const EngineManifest& engine) {
  const stdfs::path relative(engine.binaryPath.empty() ? RecommendedMLXEngine::defaultBinaryPath : engine.binaryPath);
  // A NUL byte would cut the path short once it is passed to the system as a C string, so the
  // checked path and the opened one would differ.
  if (relative.empty() || relative.is_absolute() || engine.binaryPath.find('\0') != std::string::npos)
    return std::nullopt;
  // A trailing slash gives an empty last component, so "bin/" is refused as well as "bin/../x".
  for (const auto& part : relative)
    if (part == ".." || part == "." || part.empty()) return std::nullopt;
  return versionFolder / relative;
}

namespace {

// The plain-http form of a loopback release: the same checks as https.
std::optional<std::string> loopbackURL(const EngineManifest& engine) {
  auto https = MLXInstallDecisions::assetURL(
      text::startsWith(engine.urlTemplate, "http://") ? "https://" + engine.urlTemplate.substr(7) : engine.urlTemplate,
      engine.version);
  if (!https || !text::startsWith(engine.urlTemplate, "http://")) return https;
  const std::string url = "http://" + https->substr(8);
  for (const char* host : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://[::1]:"})
    if (text::startsWith(url, host)) return url;
  return std::nullopt;
}

}  // namespace

MLXEngineInstaller::MLXEngineInstaller(EngineManifest engine, const stdfs::path& appData, EngineInstallSeams seams,
                                       bool allowLoopbackHTTP)
    : engine_(std::move(engine)), seams_(std::move(seams)), appData_(appData), allowLoopbackHTTP_(allowLoopbackHTTP) {}

stdfs::path MLXEngineInstaller::install(const std::function<void(double)>& onProgress, std::stop_token stop) {
  const auto url = allowLoopbackHTTP_ ? loopbackURL(engine_)
                                      : MLXInstallDecisions::assetURL(engine_.urlTemplate, engine_.version);
  if (!url || !OllamaEngineLayout::safeVersion(engine_.version)) throw EngineInstallFailure(Kind::integrityFailed);
  const auto folder = MLXEngineLayout::versionFolder(appData_, engine_.version);
  const auto binary = MLXEngineLayout::binaryIn(folder, engine_);
  if (!binary) throw EngineInstallFailure(Kind::integrityFailed);
  // Takes the version folder off again, so <folder>/bin/x is passed on as bin/x.
  return installEngineArchive({*url, engine_.version, engine_.sha256, engine_.maxBytes,
                               MLXEngineLayout::engineRoot(appData_), binary->lexically_relative(folder)},
                              seams_, onProgress, stop);
}

}  // namespace korvex
