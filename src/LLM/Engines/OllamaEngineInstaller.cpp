/*
 * Fixes where the Ollama engine and its models live under the application data folder, and
 * installs the engine version that the manifest names. The installer derives its folders once at
 * construction; an install then checks the version and address and hands the download, the
 * expected hash and the size limit to the shared archive installer.
 */
#include "LLM/Engines/OllamaEngineInstaller.hpp"

namespace korvex {

namespace stdfs = std::filesystem;
using Kind = EngineInstallFailure::Kind;

namespace OllamaEngineLayout {

// The version becomes a single folder name, so separators are refused, and so is a leading dot,
// which rules out "." and "..". The explicit length 3 keeps the NUL in the searched set; without
// it the view would end before that character.
bool safeVersion(const std::string& version) {
  return !version.empty() && version.front() != '.' &&
         version.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}
stdfs::path engineRoot(const stdfs::path& appData) { return appData / "ollama-engine"; }
stdfs::path modelsDir(const stdfs::path& appData) { return appData / "ollama-models"; }
stdfs::path versionFolder(const stdfs::path& appData, const std::string& version) {
  return engineRoot(appData) / version;
}
stdfs::path binaryIn(const stdfs::path& versionFolder) { return versionFolder / "bin" / "ollama"; }

}  // namespace OllamaEngineLayout

OllamaEngineInstaller::OllamaEngineInstaller(EngineManifest engine, const stdfs::path& appData)
    : OllamaEngineInstaller(std::move(engine), appData, Seams()) {}

OllamaEngineInstaller::OllamaEngineInstaller(EngineManifest engine, const stdfs::path& appData, Seams seams)
    : engine_(std::move(engine)),
      seams_(std::move(seams)),
      engineRootDir_(OllamaEngineLayout::engineRoot(appData)),
      modelsDir_(OllamaEngineLayout::modelsDir(appData)) {}

stdfs::path OllamaEngineInstaller::install(const std::function<void(double)>& onProgress, std::stop_token stop) {
  const auto& version = engine_.version;
  const auto url = EngineInstallDecisions::assetURL(engine_.urlTemplate, version);
  // Runs before the version reaches the archive installer. An address that can't be formed is
  // reported as the same failure kind as a refused version.
  if (!url || !OllamaEngineLayout::safeVersion(version)) throw EngineInstallFailure(Kind::integrityFailed);
  // The relative path must agree with binaryIn, or the installed binary would be looked for in the
  // wrong place.
  return installEngineArchive(
      {*url, version, engine_.sha256, engine_.maxBytes, engineRootDir_, stdfs::path("bin") / "ollama"}, seams_,
      onProgress, stop);
}

}  // namespace korvex
