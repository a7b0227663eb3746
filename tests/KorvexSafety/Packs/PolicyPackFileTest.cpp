/*
 * Imports policy packs from real paths and checks that oversized, special, missing and malformed
 * inputs each end in the right kind of exception.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "KorvexSafety/Packs/PolicyPackFile.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using E = PolicyPackImportError;

TEST(PolicyPackFile, ReadsCappedAndRefusesWhatIsNoFile) {
  testing::TempDir dir;
  testing::writeFile(dir / "ok.json", R"({"schemaVersion":1,"name":"Team"})");
  EXPECT_EQ(importPolicyPackFile(dir / "ok.json").name, "Team");

  testing::writeFile(dir / "big.json", std::string(3'000'000, ' '));
  try {
    importPolicyPackFile(dir / "big.json");
    FAIL();
  } catch (const E& e) {
    // The reason carries the file's full size first and then the limit in bytes.
    EXPECT_EQ(e.reason(), E::Reason(E::TooLarge{3'000'000, 262'144}));
  }

  // A FIFO with no writer would block an ordinary read forever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_THROW(importPolicyPackFile(dir / "fifo"), PolicyPackFileError);
  // This device never reaches an end, so reading until end of file would not return.
  EXPECT_THROW(importPolicyPackFile("/dev/zero"), PolicyPackFileError);
  EXPECT_THROW(importPolicyPackFile(dir / "missing.json"), PolicyPackFileError);

  testing::writeFile(dir / "bad.json", "[]");
  // The file is readable but its content is no pack, hence the import error and not the file
  // error.
  EXPECT_THROW(importPolicyPackFile(dir / "bad.json"), E);
}

}  // namespace
}  // namespace korvex
