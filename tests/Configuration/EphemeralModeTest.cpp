#include "Configuration/EphemeralMode.hpp"

#include <gtest/gtest.h>

#include "Configuration/AppDataDirectory.hpp"
#include "Configuration/AppDefaults.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

// The mode is fixed once per process; ctest runs this test in a process of
// its own, where nothing has read it yet.
TEST(EphemeralModeTest, KeepsDefaultsInMemoryAndTheDataFolderUnderTheScratchRoot) {
  static testing::TempDir scratch;  // outlives the store, which lives to the end
  if (!EphemeralMode::enable(scratch.path())) GTEST_SKIP() << "the mode was already fixed in this process";
  EXPECT_TRUE(EphemeralMode::isOn());
  EXPECT_FALSE(EphemeralMode::enable("/elsewhere"));
  EXPECT_EQ(AppDataDirectory::applicationSupportBase(), scratch.path() / "data");
  AppDefaults& store = AppDefaults::store();
  EXPECT_FALSE(store.file());
  store.set("korvex.test.ephemeral", true);
  EXPECT_TRUE(store.boolean("korvex.test.ephemeral"));
}

}  // namespace
}  // namespace korvex
