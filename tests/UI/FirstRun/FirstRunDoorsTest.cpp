#include "UI/FirstRun/FirstRunDoors.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace FirstRunDoors;
using T = LLMProviderFactory::ProviderType;
using Kind = CatalogRowPresentation::FailureKind;
using L = LocalDoorState;

std::vector<Door::Kind> kinds(const std::vector<DoorModel>& list) {
  std::vector<Door::Kind> out;
  out.reserve(list.size());
  for (const auto& d : list) out.push_back(d.door.kind());
  return out;
}

const DoorModel& local(const std::vector<DoorModel>& list) { return list.back(); }

TEST(FirstRunDoorsTest, TheSubscriptionDoorOffersOnlyTheToolsFoundInTheirOwnOrder) {
  struct Case {
    std::optional<std::vector<T>> found;
    std::vector<T> offered;  // empty: no subscription door
    std::string title;
  };
  for (const auto& c : std::vector<Case>{
           {std::nullopt, {}, ""},
           {std::vector<T>{}, {}, ""},
           {std::vector<T>{T::ollama, T::openAI}, {}, ""},
           {std::vector<T>{T::codexCLI, T::claudeCodeCLI}, {T::claudeCodeCLI, T::codexCLI}, "Use my subscription"},
           {std::vector<T>{T::ollama, T::claudeCodeCLI}, {T::claudeCodeCLI}, "Use my Claude Code subscription"},
           {std::vector<T>{T::codexCLI}, {T::codexCLI}, "Use my Codex subscription"},
       }) {
    Detection d;
    d.cliTools = c.found;
    const auto list = doors(d);
    if (c.offered.empty()) {
      EXPECT_EQ(kinds(list), (std::vector{Door::Kind::key, Door::Kind::local}));
      continue;
    }
    ASSERT_EQ(kinds(list), (std::vector{Door::Kind::subscription, Door::Kind::key, Door::Kind::local}));
    EXPECT_EQ(list[0].door, Door{Door::Subscription{c.offered}});
    EXPECT_TRUE(list[0].foundOnThisMac);
    EXPECT_FALSE(list[1].foundOnThisMac);
    EXPECT_EQ(title(list[0].door), c.title);
  }
}

TEST(FirstRunDoorsTest, OnlyTheDoorOfAnAnsweredLiveConnectionIsActive) {
  struct Case {
    T active;
    bool answered;
    std::vector<T> found;
    std::vector<bool> activeMarks;  // subscription (when shown), key, local
  };
  for (const auto& c : std::vector<Case>{
           {T::codexCLI, true, {T::claudeCodeCLI}, {false, false, false}},
           {T::codexCLI, false, {T::codexCLI}, {false, false, false}},
           {T::codexCLI, true, {T::codexCLI}, {true, false, false}},
           {T::anthropic, true, {}, {true, false}},
           {T::openAI, false, {}, {false, false}},
           {T::ollama, true, {}, {false, true}},
           {T::mlx, true, {}, {false, false}},
           {T::openAICompatible, true, {}, {false, false}},
       }) {
    Detection d;
    d.cliTools = c.found;
    d.activeProviderType = c.active;
    d.activeHasAnswered = c.answered;
    std::vector<bool> marks;
    for (const auto& door : doors(d)) marks.push_back(door.active);
    EXPECT_EQ(marks, c.activeMarks) << LLMProviderFactory::toString(c.active) << " answered " << c.answered;
  }
}

TEST(FirstRunDoorsTest, TheLocalDoorTakesTheFirstStateThatApplies) {
  struct Case {
    std::optional<Kind> failure;
    bool downloading;
    std::optional<bool> reachable;
    int chatModels;
    bool installed;
    bool downloadsAllowed;
    L expected;
    bool badge;
  };
  for (const auto& c : std::vector<Case>{
           {Kind::diskFull, true, true, 2, true, true, {L::Failed{Kind::diskFull}}, false},
           {std::nullopt, true, true, 2, true, true, {L::Downloading{}}, false},
           {std::nullopt, false, std::nullopt, 0, true, true, {L::Detecting{}}, false},
           {std::nullopt, false, true, 0, false, false, {L::Reuse{0}}, true},
           {std::nullopt, false, true, 3, false, false, {L::Reuse{3}}, true},
           {std::nullopt, false, false, 0, true, true, {L::StartInstalled{}}, true},
           {std::nullopt, false, false, 0, false, true, {L::OfferDownload{}}, false},
           {std::nullopt, false, false, 0, false, false, {L::BringYourOwn{}}, false},
       }) {
    Detection d;
    d.localFailure = c.failure;
    d.downloadInProgress = c.downloading;
    d.ollamaReachable = c.reachable;
    d.ollamaChatModels = c.chatModels;
    d.engineInstalledOnDisk = c.installed;
    d.allowsEngineDownloads = c.downloadsAllowed;
    const auto list = doors(d);
    EXPECT_EQ(local(list).door, Door{Door::Local{c.expected}});
    EXPECT_EQ(local(list).foundOnThisMac, c.badge);
    EXPECT_EQ(title(local(list).door), "Run AI on this computer");
  }
}

TEST(FirstRunDoorsTest, LocalSentences) {
  struct Case {
    L state;
    std::optional<std::string> hint;
    std::string sentence;
  };
  for (const auto& c : std::vector<Case>{
           {{L::Detecting{}}, "4 GB", "Checking for local AI\u2026"},
           {{L::Reuse{1}},
            std::nullopt,
            "Ollama is running here with 1 chat model \u2014 nothing leaves your computer."},
           {{L::Reuse{12}},
            std::nullopt,
            "Ollama is running here with 12 chat models \u2014 nothing leaves your computer."},
           {{L::Reuse{0}}, std::nullopt, "Ollama is running here but has no chat model yet \u2014 pick one to use it."},
           {{L::Reuse{-2}},
            std::nullopt,
            "Ollama is running here but has no chat model yet \u2014 pick one to use it."},
           {{L::StartInstalled{}}, "4 GB", "Local AI is installed \u2014 start it to run fully on your computer."},
           {{L::OfferDownload{}},
            "2.0 GB",
            "Korvex can download Ollama and a model sized for this computer (2.0 GB) \u2014 nothing leaves your "
            "computer."},
           {{L::OfferDownload{}},
            std::nullopt,
            "Korvex can download Ollama and a model sized for this computer \u2014 nothing leaves your computer."},
           {{L::BringYourOwn{}},
            std::nullopt,
            "Run AI fully on-device with your own Ollama \u2014 nothing leaves your computer."},
           {{L::Downloading{}}, "4 GB", "Setting up local AI\u2026"},
           {{L::Failed{Kind::integrityFailed}}, std::nullopt, "The downloaded engine failed verification."},
           {{L::Failed{Kind::diskFull}}, std::nullopt, "Not enough free disk space to set up local AI."},
           {{L::Failed{Kind::offline}}, std::nullopt, "You appear to be offline."},
           {{L::Failed{Kind::localEngineUnreachable}}, std::nullopt, "Setting up local AI didn\u2019t finish."},
           {{L::Failed{Kind::engineTooOld}}, std::nullopt, "Setting up local AI didn\u2019t finish."},
           {{L::Failed{Kind::cloudKeyInvalid}}, std::nullopt, "Setting up local AI didn\u2019t finish."},
           {{L::Failed{Kind::downloadFailed}}, std::nullopt, "Setting up local AI didn\u2019t finish."},
       })
    EXPECT_EQ(localSentence(c.state, c.hint), c.sentence);
}

TEST(FirstRunDoorsTest, ToolNamesButtonsAndTheKeyDoorTitle) {
  EXPECT_EQ(title(Door{Door::Key{}}), "Paste an OpenAI or Claude key");
  const std::vector<std::pair<T, std::string>> names = {{T::claudeCodeCLI, "Claude Code"},
                                                        {T::codexCLI, "Codex"},
                                                        {T::ollama, "Local (Ollama)"},
                                                        {T::openAI, "OpenAI"},
                                                        {T::anthropic, "Anthropic (Claude)"},
                                                        {T::openAICompatible, "OpenAI-compatible"},
                                                        {T::azureOpenAI, "Azure OpenAI"},
                                                        {T::bedrock, "Amazon Bedrock"},
                                                        {T::mlx, "MLX (managed)"}};
  for (const auto& [type, name] : names) {
    EXPECT_EQ(toolName(type), name);
    EXPECT_EQ(useButtonTitle(type), "Use " + name);
  }
  EXPECT_EQ(basicsPage, std::string("getting-started"));
}

TEST(FirstRunDoorsTest, SignInIsOfferedOnlyForAToolThatIsNotSignedIn) {
  const ReadinessTime at{};
  const AIReadiness notSignedIn{AIReadiness::Failed{ReadinessFailure::cliNotSignedIn("claude"), at}};
  const AIReadiness tooOld{AIReadiness::Failed{ReadinessFailure::cliTooOld("claude", "update"), at}};
  const AIReadiness checking{AIReadiness::Checking{at}};
  const std::vector<T> both = {T::claudeCodeCLI, T::codexCLI};

  EXPECT_EQ(signIn(both, T::claudeCodeCLI, notSignedIn), (SignIn{T::claudeCodeCLI, "claude /login"}));
  EXPECT_EQ(signIn(both, T::codexCLI, notSignedIn), (SignIn{T::codexCLI, "codex login"}));
  EXPECT_EQ(signIn({T::claudeCodeCLI}, T::codexCLI, notSignedIn), std::nullopt);
  EXPECT_EQ(signIn(both, T::claudeCodeCLI, tooOld), std::nullopt);
  EXPECT_EQ(signIn({T::openAI}, T::openAI, notSignedIn), std::nullopt);

  EXPECT_TRUE(subscriptionIsChecking(both, T::codexCLI, checking));
  EXPECT_FALSE(subscriptionIsChecking({T::claudeCodeCLI}, T::codexCLI, checking));
  EXPECT_FALSE(subscriptionIsChecking(both, T::codexCLI, notSignedIn));
}

TEST(FirstRunDoorsTest, CheckAgainShowsAfterAPickThatIsUnverifiedOrFailed) {
  const ReadinessTime at{};
  struct Case {
    AIReadiness readiness;
    bool shows;
  };
  for (const auto& c : std::vector<Case>{
           {{AIReadiness::Unverified{}}, true},
           {{AIReadiness::Failed{ReadinessFailure::unreachable(), at}}, true},
           {{AIReadiness::Checking{at}}, false},
           {{AIReadiness::Working{at, AIReadiness::Source::check}}, false},
           {{AIReadiness::ConsentPending{}}, false},
       }) {
    EXPECT_EQ(showsCheckAgain(true, c.readiness), c.shows);
    EXPECT_FALSE(showsCheckAgain(false, c.readiness));
  }
}

}  // namespace
}  // namespace korvex
