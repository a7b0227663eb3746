// The engine's archive is unpacked whatever the locale: a member name that
// the C locale cannot spell is read as the bytes stored, not refused.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "LLM/Engines/EngineReleases.hpp"
#include "LLM/Engines/EngineSeams.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

TEST(EngineExtractor, UnpacksNonAsciiNamesInTheCLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
  const std::string name = "build/share/r\u00E9sum\u00E9 \u2713.txt";
  const std::string archive = testing::gzipTar({{"build/bin/llama-server", "engine"}, {name, "caf\u00E9\n"}});
  testing::TempDir dir;
  testing::writeFile(dir / "engine.tar.gz", archive);
  std::setlocale(LC_ALL, "C");
  std::string error;
  try {
    SystemEngineExtractor().extract(dir / "engine.tar.gz", dir.path() / "out");
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(error, "");
  EXPECT_EQ(testing::readFile(dir / "out" / name), "caf\u00E9\n");
  EXPECT_EQ(testing::readFile(dir / "out" / "build/bin/llama-server"), "engine");
}

}  // namespace
}  // namespace korvex
