#include <gtest/gtest.h>

#include <fstream>

#include "AI/ContextPreview.hpp"
#include "AI/ProjectContext.hpp"
#include "Security/SecretRedactor.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

const std::string kToken = "Authorization: Bearer abcdefghijklmnopqrstuvwxyz";

TEST(ContextPreviewTest, BlankBlockGivesNoPreviewOnAnyLane) {
  EXPECT_EQ(ContextPreview::make(" \n\t\n", true), std::nullopt);
  EXPECT_EQ(ContextPreview::make("", false, "Claude"), std::nullopt);
  EXPECT_EQ(ContextPreview::make("\n", false, std::nullopt, "not set up."), std::nullopt);
}

TEST(ContextPreviewTest, CloudShowsTheRedactedBlockLocalAndNotSentTheBlockAsGiven) {
  const std::string block = "$ curl -H '" + kToken + "' x";
  const auto cloud = ContextPreview::make(block, false);
  ASSERT_TRUE(cloud);
  EXPECT_TRUE(cloud->isCloud);
  EXPECT_EQ(cloud->block, SecretRedactor::redact(block));
  EXPECT_NE(cloud->block.find(SecretRedactor::placeholder), std::string::npos);
  EXPECT_EQ(cloud->bannerTitle(), "Sent to the cloud \u2014 secrets redacted");
  EXPECT_EQ(cloud->bannerSymbol(), "cloud");
  EXPECT_EQ(cloud->viaSuffix(), std::nullopt);
  EXPECT_EQ(cloud->copyHelp(), "Copy the full context block \u2014 the exact bytes the model received");

  const auto local = ContextPreview::make(block, true, "Llama");
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->isCloud);
  EXPECT_EQ(local->block, block);
  EXPECT_EQ(local->bannerTitle(), "Stayed on this computer \u00B7 via Llama");
  EXPECT_EQ(local->bannerSymbol(), "lock.laptopcomputer");
  EXPECT_EQ(local->leadIn(), "The AI saw");
  EXPECT_TRUE(local->detail().ends_with("nothing left this computer."));

  const auto viaLane = ContextPreview::make(block, false, "Claude");
  EXPECT_EQ(viaLane->bannerTitle(), "Sent to the cloud \u2014 secrets redacted \u00B7 via Claude");

  const auto off = ContextPreview::make(block, false, "Claude", "no connection is set up.");
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->isCloud);
  EXPECT_EQ(off->block, block);
  EXPECT_EQ(off->bannerTitle(), "Not sent \u2014 AI is off");
  EXPECT_EQ(off->leadIn(), "Not sent \u2014 AI is off:");
  EXPECT_EQ(off->bannerSymbol(), "exclamationmark.triangle");
  EXPECT_EQ(off->detail(),
            "AI is off \u2014 no connection is set up. Nothing was sent anywhere; this is the context Korvex would "
            "have attached.");
  EXPECT_EQ(off->chipHelp(), "See the session context Korvex would have sent \u2014 nothing was sent");
}

TEST(ContextPreviewTest, SummaryCountsCommandsOutputAndDirectory) {
  EXPECT_EQ(ContextPreview::summarize("$ make\n    error 1"), "1 command \u00B7 output");
  EXPECT_EQ(ContextPreview::summarize("Working directory: /p\n$ ls\n$ pwd\n    \t"), "2 commands \u00B7 cwd");
  EXPECT_EQ(ContextPreview::summarize("Git branch: main"), "");
  EXPECT_EQ(ContextPreview::summarize("$make\n  two blanks"), "");
}

TEST(ProjectContextTest, FirstSignatureInTableOrderDecides) {
  EXPECT_EQ(ProjectContext::detect(std::vector<std::string>{"Gemfile", "go.mod"}),
            (ProjectContext{"Go", "go modules"}));
  EXPECT_EQ(ProjectContext::detect(std::vector<std::string>{"package.json", "Cargo.toml"})->summary(), "Rust (cargo)");
  EXPECT_EQ(ProjectContext::detect(std::vector<std::string>{"requirements.txt", "pyproject.toml"})->packageManager,
            "pip/pyproject");
  EXPECT_EQ(ProjectContext::detect(std::vector<std::string>{"cargo.toml", "GEMFILE"}), std::nullopt);
  EXPECT_EQ(ProjectContext::detect(std::vector<std::string>{}), std::nullopt);
}

TEST(ProjectContextTest, ReadsARealDirectory) {
  testing::TempDir dir;
  EXPECT_EQ(ProjectContext::detect(dir.path().string()), std::nullopt);
  std::ofstream(dir.path() / "Gemfile") << "";
  std::ofstream(dir.path() / "go.mod") << "";
  EXPECT_EQ(ProjectContext::detect(dir.path().string())->language, "Go");
  EXPECT_EQ(ProjectContext::detect((dir.path() / "missing").string()), std::nullopt);
  EXPECT_EQ(ProjectContext::detect((dir.path() / "go.mod").string()), std::nullopt);  // not a directory
  EXPECT_EQ(ProjectContext::detect(std::string()), std::nullopt);
  EXPECT_EQ(ProjectContext::detect(std::optional<std::string>()), std::nullopt);
}

}  // namespace
}  // namespace korvex
