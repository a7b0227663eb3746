#pragma once
// What the run drivers' tests share: a private home whose work folder holds
// a "victim" folder, and a bash pane there under the work profile, where
// `rm -rf victim` asks first.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "App/AppTestEnvironment.hpp"
#include "Input/ModelPane.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex::testing {

class RunDriverTest : public ::testing::Test {
 public:
  RunDriverTest() : scoped_(home_.path()) {
    prepareAppTestHome(home_.path());
    std::filesystem::create_directories(work() / "victim");
  }
  ~RunDriverTest() override {
    EXPECT_TRUE(waitForBackgroundTasks());
    ::unsetenv("XDG_RUNTIME_DIR");
  }

 protected:
  std::filesystem::path work() const { return std::filesystem::canonical(home_.path()) / "work"; }
  bool victimStands() const { return std::filesystem::exists(work() / "victim"); }

  std::unique_ptr<ModelPane> startedPane() {
    auto pane = std::make_unique<ModelPane>(work(), SafetyProfile::work);
    pane->start();
    EXPECT_TRUE(pane->ready());
    return pane;
  }

  TempDir home_;
  ScopedHome scoped_;
};

}  // namespace korvex::testing
