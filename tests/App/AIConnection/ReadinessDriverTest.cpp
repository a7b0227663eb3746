#include "App/AIConnection/ReadinessDriver.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "App/SettingsTestSupport.hpp"
#include "LLM/Route/ReadinessRecord.hpp"
#include "support/ModelServers.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// A driver over a real compatible server: on this computer, or on an
// address the route counts as off it.
struct ReadinessDriverTest : ::testing::Test, testing::SettingsFixture {
  testing::OpenAIServer local;
  testing::OpenAIServer cloud{"/v1", "127.0.0.2"};
  DrainableMainQueue main;
  AIRequestGauge gauge;
  std::vector<CustomServer> servers;
  std::shared_ptr<LLMManager> live;
  std::unique_ptr<ReadinessDriver> driver;

  void use(const testing::OpenAIServer& server, std::string model = "gpt-4o-mini") {
    CustomServer s;
    s.id = Uuid::random();
    s.name = "Server";
    s.baseURL = server.baseURL();
    servers = {s};
    Configuration c = configuration.getConfiguration();
    c.llm.providerType = "openai_compatible";
    c.llm.modelIdentifier = std::move(model);
    c.llm.baseURL = s.baseURL;
    c.llm.activeCustomServerID = s.id;
    (void)configuration.updateConfiguration(c);
    live = build(c.llm);
  }
  std::shared_ptr<LLMManager> build(const LLMConfiguration& llm) {
    RouteEnvironment env;
    env.configuration = [this] { return configuration.getConfiguration().llm; };
    env.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
    env.cloudConsentGiven = [this] { return defaults.boolean(ReadinessDriver::consentDefaultsKey); };
    env.mainQueue = &main;
    auto route = LLMManager::create(
        llm.providerType, llm.modelIdentifier, llm.systemPrompt, [this] { return servers; }, [] { return false; }, env);
    route->setGauge(std::shared_ptr<AIRequestGauge>(&gauge, [](AIRequestGauge*) {}));
    return route;
  }
  // Whole seconds, as the record keeps its time.
  ReadinessTime clock = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  void start() {
    ReadinessDriver::Services services{configuration,
                                       defaults,
                                       main,
                                       gauge,
                                       [this] { return live; },
                                       [this](const LLMConfiguration& llm) { return build(llm); },
                                       [this](std::shared_ptr<LLMManager> r) { live = std::move(r); },
                                       {}};
    services.now = [this] { return clock; };
    driver = std::make_unique<ReadinessDriver>(std::move(services));
  }
  // Runs the main queue until no check runs (or two seconds pass).
  void settle() {
    for (int i = 0; i < 400; ++i) {
      main.drain();
      if (!driver->checkRunning() && main.pending() == 0) return;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the check did not end";
  }
  std::size_t chats(const testing::OpenAIServer& server) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path.ends_with("/chat/completions");
    return n;
  }
  void TearDown() override {
    driver.reset();
    main.drain();
    local.stop();
    cloud.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks());
  }
};

TEST_F(ReadinessDriverTest, EveryTriggerProbesOnceAndRecordsTheResult) {
  use(local);
  start();
  std::size_t expected = 0;
  for (ReadinessTrigger trigger :
       {ReadinessTrigger::apply, ReadinessTrigger::sheetSave, ReadinessTrigger::quickSwitch,
        ReadinessTrigger::onboardingPick, ReadinessTrigger::checkButton, ReadinessTrigger::launch,
        ReadinessTrigger::consentGiven, ReadinessTrigger::idleAfterDeferral}) {
    driver->connectionChanged();  // unverified again
    driver->requestReadinessCheck(trigger);
    EXPECT_TRUE(driver->checkRunning());
    driver->requestReadinessCheck(trigger);  // while one runs: dropped
    settle();
    EXPECT_EQ(chats(local), ++expected) << static_cast<int>(trigger);
    const auto* working = std::get_if<AIReadiness::Working>(&driver->aiReadiness().value);
    ASSERT_NE(working, nullptr) << static_cast<int>(trigger);
    EXPECT_EQ(working->source, AIReadiness::Source::check);
  }
  EXPECT_TRUE(driver->activeConnectionAnswered());
  const auto record = ReadinessRecord::load(defaults);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->outcome, "working");
  EXPECT_EQ(record->identity, AIConnectionIdentity::of(configuration.getConfiguration().llm));

  // Working for the same connection: a settings apply asks nothing.
  driver->requestReadinessCheck(ReadinessTrigger::apply);
  settle();
  EXPECT_EQ(chats(local), expected);
}

// Whatever asks again and again after a failure, the server sees one probe
// per back-off; the Check button is always heard, and an answer, a new
// connection or a changed key ends the wait.
TEST_F(ReadinessDriverTest, AfterAFailedCheckRepeatedTriggersWaitOutABackOff) {
  use(local);
  local.chat.fault = testing::Fault::serverError;
  start();
  auto ask = [&](ReadinessTrigger trigger) {
    driver->requestReadinessCheck(trigger);
    settle();
  };
  ask(ReadinessTrigger::launch);
  ASSERT_EQ(chats(local), 1u);
  ASSERT_NE(std::get_if<AIReadiness::Failed>(&driver->aiReadiness().value), nullptr);
  for (int i = 0; i < 20; ++i) {
    ask(i % 2 ? ReadinessTrigger::idleAfterDeferral : ReadinessTrigger::quickSwitch);
    clock += 200ms;
  }
  EXPECT_EQ(chats(local), 1u) << "probes within the first back-off";
  clock += ReadinessDriver::firstBackOff;
  ask(ReadinessTrigger::idleAfterDeferral);
  EXPECT_EQ(chats(local), 2u);
  // The second failure in a row doubles the wait.
  clock += ReadinessDriver::firstBackOff + 1s;
  ask(ReadinessTrigger::sheetSave);
  EXPECT_EQ(chats(local), 2u);
  clock += ReadinessDriver::firstBackOff;
  ask(ReadinessTrigger::sheetSave);
  EXPECT_EQ(chats(local), 3u);
  // Failures in a row never wait longer than the cap.
  for (int i = 0; i < 14; ++i) {
    clock += ReadinessDriver::longestBackOff;
    ask(ReadinessTrigger::apply);
  }
  EXPECT_EQ(chats(local), 17u);
  ask(ReadinessTrigger::apply);
  EXPECT_EQ(chats(local), 17u);

  ask(ReadinessTrigger::checkButton);  // asked for by name
  EXPECT_EQ(chats(local), 18u);
  driver->invalidateReadiness(true);  // a key written for it
  ask(ReadinessTrigger::quickSwitch);
  EXPECT_EQ(chats(local), 19u);

  // Once it answers, the next failure starts from the first back-off again.
  local.chat.fault = testing::Fault::none;
  ask(ReadinessTrigger::checkButton);
  ASSERT_NE(std::get_if<AIReadiness::Working>(&driver->aiReadiness().value), nullptr);
  local.chat.fault = testing::Fault::serverError;
  driver->connectionChanged();
  ask(ReadinessTrigger::quickSwitch);
  EXPECT_EQ(chats(local), 21u);
  clock += ReadinessDriver::firstBackOff;
  ask(ReadinessTrigger::quickSwitch);
  EXPECT_EQ(chats(local), 22u);

  // Another connection has no failure to wait out.
  use(cloud);
  defaults.set(ReadinessDriver::consentDefaultsKey, true);
  driver->connectionChanged();
  ask(ReadinessTrigger::quickSwitch);
  EXPECT_EQ(chats(cloud), 1u);
}

TEST_F(ReadinessDriverTest, ChecksAskedForWhileRequestsAreInFlightRunOnceWhenTheLastEnds) {
  use(local);
  start();
  gauge.begin();
  for (auto trigger : {ReadinessTrigger::apply, ReadinessTrigger::quickSwitch, ReadinessTrigger::checkButton})
    driver->requestReadinessCheck(trigger);
  main.drain();
  EXPECT_FALSE(driver->checkRunning());
  EXPECT_EQ(driver->deferredReadinessTrigger(), ReadinessTrigger::checkButton);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(chats(local), 0u);
  gauge.end();
  for (int i = 0; i < 200 && !driver->checkRunning() && chats(local) == 0; ++i) {
    main.drain();
    std::this_thread::sleep_for(5ms);
  }
  settle();
  EXPECT_EQ(chats(local), 1u);
  EXPECT_FALSE(driver->deferredReadinessTrigger());
}

TEST_F(ReadinessDriverTest, WithoutConsentACloudConnectionWaitsAndNothingIsSent) {
  use(cloud);
  start();
  driver->requestReadinessCheck(ReadinessTrigger::checkButton);
  settle();
  EXPECT_TRUE(std::holds_alternative<AIReadiness::ConsentPending>(driver->aiReadiness().value));
  EXPECT_EQ(cloud.requestCount(), 0u);

  use(local, " \n ");  // a model of blanks only: no probe either
  driver->connectionChanged();
  driver->requestReadinessCheck(ReadinessTrigger::launch);
  const auto* failed = std::get_if<AIReadiness::Failed>(&driver->aiReadiness().value);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->failure, ReadinessFailure::notConfigured("no model chosen."));
  EXPECT_EQ(local.requestCount(), 0u);
}

TEST_F(ReadinessDriverTest, TheLaunchCheckTrustsOnlyARecentWorkingRecordOfTheSameConnection) {
  use(local);
  const auto identity = AIConnectionIdentity::of(configuration.getConfiguration().llm);
  const auto now = clock;
  struct Case {
    std::string outcome;
    std::chrono::milliseconds age;
    bool probes;
  };
  for (const auto& c : std::vector<Case>{{"working", 0ms, false},
                                         {"working", 86'400'000ms, false},
                                         {"working", 86'400'500ms, true},
                                         {"working", -60'000ms, true},
                                         {"failed:timedOut", 1000ms, true}}) {
    ReadinessRecord{identity, c.outcome, now - c.age}.save(defaults);
    local.clearRecord();
    start();
    driver->runLaunchReadinessCheck();
    driver->runLaunchReadinessCheck();  // once per process
    settle();
    EXPECT_EQ(chats(local), c.probes ? 1u : 0u) << c.outcome << " " << c.age.count();
  }
}

TEST_F(ReadinessDriverTest, AnAnswerToARealRequestSettlesReadinessAndSetup) {
  use(local);
  start();
  driver->setAISetupIncomplete(true);
  driver->connectionChanged();
  live->generateResponse("hello");
  main.drain();
  EXPECT_TRUE(std::holds_alternative<AIReadiness::Working>(driver->aiReadiness().value));
  EXPECT_FALSE(driver->aiSetupIncomplete());
  EXPECT_FALSE(defaults.boolean(ReadinessDriver::setupIncompleteKey));
  EXPECT_EQ(ReadinessRecord::load(defaults)->outcome, "working");

  // Leaving onboarding: skip marks setup unfinished unless it was reopened on the same connection.
  const auto identity = AIConnectionIdentity::of(configuration.getConfiguration().llm);
  driver->leaveOnboarding(OnboardingExit::getStarted, std::nullopt);
  EXPECT_FALSE(driver->aiSetupIncomplete());  // it answered
  driver->leaveOnboarding(OnboardingExit::skip, identity);
  EXPECT_FALSE(driver->aiSetupIncomplete());  // completed before, same connection, flag was false
  driver->leaveOnboarding(OnboardingExit::skip, std::nullopt);
  EXPECT_TRUE(driver->aiSetupIncomplete());
  EXPECT_TRUE(defaults.boolean(ReadinessDriver::onboardingCompleteKey));
}

}  // namespace
}  // namespace korvex
