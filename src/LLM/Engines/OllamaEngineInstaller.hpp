#pragma once
// Puts the local model server into the data folder: downloads the pinned
// release archive into the engine folder, checks its SHA-256 against the pin
// and the release's "sha256sum.txt", unpacks it into a scratch folder, seals
// its ELF files, and moves the checked tree into place as the version's
// folder, swapping out an earlier copy of the same version with rollback. A
// failed install leaves no download or scratch folder behind.
//
//   ollama-engine/<version>/bin/ollama   the server binary
//   ollama-engine/<version>/lib/ollama/  its libraries
//   ollama-engine/.staging-*, .incoming-*, .old-*, .download-*   scratch

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "LLM/Engines/EngineArchiveInstall.hpp"
#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/EngineSeams.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"

namespace korvex {

namespace OllamaEngineLayout {
// A version names a folder: no separators, no NUL, no leading ".".
bool safeVersion(const std::string& version);
std::filesystem::path engineRoot(const std::filesystem::path& appData);
std::filesystem::path modelsDir(const std::filesystem::path& appData);
std::filesystem::path versionFolder(const std::filesystem::path& appData, const std::string& version);
// The binary inside a version folder.
std::filesystem::path binaryIn(const std::filesystem::path& versionFolder);
}  // namespace OllamaEngineLayout

class OllamaEngineInstaller {
 public:
  using Seams = EngineInstallSeams;
  OllamaEngineInstaller(EngineManifest engine, const std::filesystem::path& appData);
  OllamaEngineInstaller(EngineManifest engine, const std::filesystem::path& appData, Seams seams);

  // Blocking; throws only EngineInstallFailure. Returns the installed binary.
  // One install per engine at a time.
  std::filesystem::path install(const std::function<void(double)>& onProgress, std::stop_token stop = {});

  const std::filesystem::path& engineRootDir() const { return engineRootDir_; }

 private:
  EngineManifest engine_;
  Seams seams_;
  std::filesystem::path engineRootDir_;
  std::filesystem::path modelsDir_;
};

}  // namespace korvex
