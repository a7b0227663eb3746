#pragma once
// The one install of a pinned engine release that both installers run:
// download into the engine folder, the SHA-256 against the pin and the
// release's "sha256sum.txt", unpack into a scratch folder, seal its ELF
// files, check the binary against the seal, and move the tree into place as
// the version's folder, swapping out an earlier copy with rollback. A failed
// install leaves no download or scratch folder behind.

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "LLM/Engines/EngineSeams.hpp"

namespace korvex {

struct EngineInstallSeams {
  std::shared_ptr<EngineDownloading> downloader = std::make_shared<SystemEngineDownloader>();
  std::shared_ptr<EngineExtracting> extractor = std::make_shared<SystemEngineExtractor>();
  std::shared_ptr<CodeSigningVerifying> verifier = std::make_shared<SystemCodeSigningVerifier>();
  std::shared_ptr<EngineFileMoving> mover = std::make_shared<SystemEngineFileMover>();
};

struct EngineInstallPlan {
  std::string url;  // checked by the caller
  std::string version;
  std::string sha256;
  std::int64_t maxBytes = 0;
  std::filesystem::path engineRoot;
  // The binary inside the version's folder.
  std::filesystem::path binary;
};

// Blocking; throws only EngineInstallFailure. Returns the installed binary.
std::filesystem::path installEngineArchive(const EngineInstallPlan& plan, const EngineInstallSeams& seams,
                                           const std::function<void(double)>& onProgress, std::stop_token stop);

}  // namespace korvex
