#pragma once
// A loopback release server for the managed engine: a tar.gz written by
// libarchive holding the stand-in server where the real release keeps its
// binary, under the release's name, with a "sha256sum.txt" beside it.

#include <mutex>
#include <string>

#include "LLM/Engines/RecommendedEngine.hpp"
#include "support/LoopbackServer.hpp"

namespace korvex::testing {

// A gzip tar archive of regular files (mode 0755), each path with its bytes.
std::string gzipTar(const std::vector<std::pair<std::string, std::string>>& files);

class EngineReleaseServer : public LoopbackServer {
 public:
  explicit EngineReleaseServer(std::string archiveBytes);
  // The manifest that pins this release at `version`.
  EngineManifest manifest(const std::string& version = "b1") const;
  // Written to a file for KORVEX_MLX_ENGINE_MANIFEST.
  std::string manifestJSON(const std::string& version = "b1") const { return manifest(version).encode(); }

 private:
  std::mutex mutex_;
  std::string archive_;
};

}  // namespace korvex::testing
