#pragma once
// Puts the managed inference engine into the data folder: the pinned release
// archive of llama.cpp's server, checked, unpacked, sealed and moved into
// place as the version's folder, the same way the local model server is.
//
//   mlx-engine/<version>/<binaryPath>   the server binary (the manifest names
//                                       its place in the release tree)
//   mlx-models/                         the models it downloads

#include <filesystem>
#include <optional>
#include <stop_token>

#include "LLM/Engines/EngineArchiveInstall.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"

namespace korvex {

namespace MLXEngineLayout {
std::filesystem::path engineRoot(const std::filesystem::path& appData);
std::filesystem::path modelsDir(const std::filesystem::path& appData);
std::filesystem::path versionFolder(const std::filesystem::path& appData, const std::string& version);
// The manifest's binary path, relative and without "..", inside the folder;
// nothing for any other path.
std::optional<std::filesystem::path> binaryIn(const std::filesystem::path& versionFolder, const EngineManifest& engine);
}  // namespace MLXEngineLayout

class MLXEngineInstaller {
 public:
  // `allowLoopbackHTTP`: a release on this computer may be fetched over
  // plain http (the tests' release server); every other one needs https.
  MLXEngineInstaller(EngineManifest engine, const std::filesystem::path& appData, EngineInstallSeams seams = {},
                     bool allowLoopbackHTTP = false);

  // Blocking; throws only EngineInstallFailure. Returns the installed binary.
  std::filesystem::path install(const std::function<void(double)>& onProgress, std::stop_token stop = {});

 private:
  EngineManifest engine_;
  EngineInstallSeams seams_;
  std::filesystem::path appData_;
  bool allowLoopbackHTTP_;
};

}  // namespace korvex
