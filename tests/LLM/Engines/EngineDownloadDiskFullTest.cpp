// A disk that fills up while the engine's archive arrives is reported as a
// full disk, as one that fills up while it is unpacked, never as a download
// failure; nothing of the download is left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "LLM/Engines/EngineArchiveInstall.hpp"
#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/EngineReleases.hpp"
#include "Platform/Crypto.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

TEST(EngineDownloadDiskFull, AFullDiskDuringTheDownloadSaysSo) {
  testing::SmallFileSystem disk(std::size_t{1024} * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // Random bytes do not shrink: the archive is larger than the disk.
  const auto noise = crypto::randomBytes(std::size_t{3} * 1024 * 1024);
  testing::EngineReleaseServer release(testing::gzipTar({{"build/bin/llama-server", noise}}));
  const auto manifest = release.manifest();
  EngineInstallPlan plan;
  plan.url = manifest.resolvedURL();
  plan.version = manifest.version;
  plan.sha256 = manifest.sha256;
  plan.maxBytes = manifest.maxBytes;
  plan.engineRoot = disk.path() / "engines";
  plan.binary = manifest.binaryPath;
  try {
    installEngineArchive(plan, EngineInstallSeams(), {}, {});
    FAIL() << "the install went through on a full disk";
  } catch (const EngineInstallFailure& failure) {
    EXPECT_EQ(failure.kind(), EngineInstallFailure::Kind::diskFull);
    EXPECT_STREQ(failure.what(), "There is not enough disk space for the engine.");
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(disk.path()))
    EXPECT_TRUE(entry.is_directory()) << entry.path() << " was left behind";
}

}  // namespace
}  // namespace korvex
