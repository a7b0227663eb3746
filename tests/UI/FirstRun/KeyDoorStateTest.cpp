#include "UI/FirstRun/KeyDoorState.hpp"

#include <gtest/gtest.h>

#include "UI/InputBar/AIRouteDisplay.hpp"

namespace korvex {
namespace {

using Provider = KeyDoorState::Provider;
using Step = KeyDoorState::Step;
using Owner = KeyDoorState::KeyOwner;
using T = LLMProviderFactory::ProviderType;
using WriteOutcome = APIKeyStore::WriteOutcome;

// Made-up keys in the vendors' shapes.
const std::string kAnthropicKey = "sk-ant-api03-AbC_def-123";
const std::string kOpenAIProjectKey = "sk-proj-AbCdEf123456";
const std::string kOpenAIKey = "sk-AbCdEf123456";
const std::string kOpenRouterKey = "sk-or-v1-abcdef0123";

KeyDoorState typed(Provider provider, const std::string& text, Step step = {Step::Idle{}}) {
  KeyDoorState s = KeyDoorState::initial(provider == Provider::claude ? T::anthropic : T::openAI);
  s.field.userTyped(text);
  s.step = std::move(step);
  return s;
}

TEST(KeyDoorStateTest, StartsEmptyOnTheLiveVendor) {
  EXPECT_EQ(KeyDoorState::initial(T::anthropic).provider, Provider::claude);
  for (T other : {T::openAI, T::ollama, T::codexCLI}) {
    const auto s = KeyDoorState::initial(other);
    EXPECT_EQ(s.provider, Provider::openAI);
    EXPECT_EQ(s.field, SettingsKeyField::empty());
    EXPECT_EQ(s.step, Step{Step::Idle{}});
  }
  EXPECT_EQ(KeyDoorState::keyHint(Provider::openAI), "sk-...");
  EXPECT_EQ(KeyDoorState::keyHint(Provider::claude), "sk-ant-...");
}

TEST(KeyDoorStateTest, ABareKeyIsKeyCharactersAloneOnceTrimmed) {
  for (const auto& [text, bare] : std::vector<std::pair<std::string, bool>>{
           {kOpenAIKey, true},
           {kOpenAIKey + "\n", true},
           {"  \t" + kAnthropicKey + " \r\n", true},
           {"", false},
           {" \n ", false},
           {"Bearer " + kOpenAIKey, false},
           {"\"" + kOpenAIKey + "\"", false},
           {"'" + kOpenAIKey + "'", false},
           {"OPENAI_API_KEY=" + kOpenAIKey, false},
           {"sk-abc def", false},
           {"sk-\u00e9abc", false},
           {"sk-abc\u200b", false},
           {std::string("sk-ab\0c", 7), false},
       })
    EXPECT_EQ(KeyDoorState::isBareKey(text), bare) << text;
}

TEST(KeyDoorStateTest, AKeyBelongsToTheFirstVendorWhosePrefixItCarries) {
  const auto& presets = ConnectionPresets::all();
  const Owner openAI{Owner::OfProvider{Provider::openAI}};
  const Owner claude{Owner::OfProvider{Provider::claude}};
  for (const auto& [key, owner] : std::vector<std::pair<std::string, std::optional<Owner>>>{
           {kAnthropicKey, claude},
           {"  " + kAnthropicKey + "\n", claude},
           {kOpenAIProjectKey, openAI},
           {"sk-svcacct-abc", openAI},
           {"sk-admin-abc", openAI},
           {kOpenAIKey, openAI},
           // The generic prefix with a service's longer stem is that service's.
           {kOpenRouterKey, Owner{Owner::OfPreset{"OpenRouter"}}},
           {"gsk_abc123", Owner{Owner::OfPreset{"Groq"}}},
           {"xai-abc", Owner{Owner::OfPreset{"xAI (Grok)"}}},
           {"AIzaSyabc", Owner{Owner::OfPreset{"Gemini"}}},
           {"pplx-abc", Owner{Owner::OfPreset{"Perplexity"}}},
           {"csk-abc", Owner{Owner::OfPreset{"Cerebras"}}},
           {"SK-ANT-abc", std::nullopt},
           {"abc123", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(KeyDoorState::owner(key, presets), owner) << key;
}

TEST(KeyDoorStateTest, CaptionsWarnOfAWrappedOrForeignKeyBeforeTheStep) {
  struct Case {
    Provider provider;
    std::string text;
    Step step;
    std::optional<KeyDoorState::Caption> caption;
  };
  const std::string wrapped = "Paste only the key itself \u2014 no quotes, name or \u201CBearer\u201D.";
  const std::string failedWrite =
      "The key couldn\u2019t be written to your keyring, and no key is saved for this provider now. Your AI "
      "connection was not changed. Click Save key & check to try again.";
  const std::string refusedWrite =
      "The key couldn\u2019t be written to your keyring, so your AI connection was not changed. Unlock the keyring or "
      "allow access when Linux asks, then click Save key & check again.";
  for (const auto& c : std::vector<Case>{
           {Provider::openAI, "", {Step::Saving{}}, KeyDoorState::Caption{"Saving the key and checking\u2026", false}},
           {Provider::openAI, "Bearer " + kOpenAIKey, {Step::Saving{}}, KeyDoorState::Caption{wrapped, true}},
           {Provider::openAI,
            kAnthropicKey,
            {Step::Idle{}},
            KeyDoorState::Caption{"That looks like a key for Claude \u2014 choose Claude above.", true}},
           {Provider::claude,
            kOpenAIProjectKey,
            {Step::Idle{}},
            KeyDoorState::Caption{"That looks like a key for OpenAI \u2014 choose OpenAI above.", true}},
           {Provider::claude,
            kOpenRouterKey,
            {Step::Idle{}},
            KeyDoorState::Caption{"That looks like a key for OpenRouter \u2014 set it up under More\u2026", true}},
           {Provider::openAI, kOpenAIProjectKey, {Step::Idle{}}, std::nullopt},
           {Provider::openAI, kOpenAIKey + "\n", {Step::Idle{}}, std::nullopt},
           {Provider::claude, "abc123", {Step::Consent{}}, std::nullopt},
           {Provider::openAI, "", {Step::Checking{}}, std::nullopt},
           {Provider::openAI, "", {Step::Connected{}}, std::nullopt},
           {Provider::claude,
            "",
            {Step::SwitchedAway{"Local (Ollama)"}},
            KeyDoorState::Caption{"The key is saved. You switched to Local (Ollama) meanwhile \u2014 to use Claude, "
                                  "choose it in Settings \u25B8 AI.",
                                  false}},
           {Provider::openAI,
            kOpenAIKey,
            {Step::KeychainFailed{WriteOutcome::failed}},
            KeyDoorState::Caption{failedWrite, true}},
           {Provider::openAI,
            kOpenAIKey,
            {Step::KeychainFailed{WriteOutcome::notAttempted}},
            KeyDoorState::Caption{refusedWrite, true}},
           {Provider::openAI,
            kOpenAIKey,
            {Step::NoModel{}},
            KeyDoorState::Caption{"Korvex couldn\u2019t find a chat model in OpenAI\u2019s list for this key. Choose "
                                  "one in Settings \u25B8 AI (More\u2026).",
                                  true}},
       }) {
    const KeyDoorState s = typed(c.provider, c.text, c.step);
    EXPECT_EQ(s.caption(), c.caption) << c.text;
  }
}

TEST(KeyDoorStateTest, AFailedListingSaysWhatToDoNext) {
  struct Case {
    Provider provider;
    ReadinessFailure failure;
    std::string sentence;
  };
  for (const auto& c : std::vector<Case>{
           {Provider::openAI, ReadinessFailure::keyUnreadable(std::nullopt),
            "Korvex couldn\u2019t read the OpenAI key from your keyring. Unlock the keyring, then click Save key & "
            "check again."},
           {Provider::openAI, ReadinessFailure::timedOut(30),
            "OpenAI didn\u2019t answer within 30 seconds. Click Save key & check to try again."},
           {Provider::claude, ReadinessFailure::providerError(429),
            "Claude is rate-limiting you \u2014 wait a moment, then click Save key & check again."},
           {Provider::claude, ReadinessFailure::providerError(500),
            "Claude answered with an error (HTTP 500). Click Save key & check again in a moment."},
           {Provider::openAI, ReadinessFailure::keyRejected(),
            "OpenAI rejected the API key. Fix the key and save again."},
           {Provider::claude, ReadinessFailure::unreachable(),
            "Couldn\u2019t reach Claude \u2014 you may be offline. Click Save key & check to try again."},
       }) {
    const KeyDoorState s = typed(c.provider, "", {Step::NoModel{c.failure}});
    EXPECT_EQ(s.caption(), (KeyDoorState::Caption{c.sentence, true}));
  }
  // Every other failure reads as the general readiness sentence, naming the vendor.
  const ReadinessFailure other = ReadinessFailure::modelNotFound("gpt-x");
  const KeyDoorState s = typed(Provider::claude, "", {Step::NoModel{other}});
  const std::string general = AIReadinessPresentation::copy(AIReadiness{AIReadiness::Failed{other, {}}}, "Claude",
                                                            T::anthropic, false, {}, {AIRouteStatus::Cloud{}}, false);
  EXPECT_EQ(s.caption(), (KeyDoorState::Caption{general, true}));
}

TEST(KeyDoorStateTest, SwitchingVendorKeepsOnlyAKeyOfTheNewVendor) {
  KeyDoorState s = typed(Provider::openAI, kAnthropicKey, {Step::NoModel{}});
  s.selectProvider(Provider::claude);
  EXPECT_EQ(s.field.text, kAnthropicKey);
  EXPECT_EQ(s.step, Step{Step::Idle{}});

  s = typed(Provider::openAI, kOpenAIKey, {Step::Connected{}});
  s.selectProvider(Provider::claude);
  EXPECT_EQ(s.provider, Provider::claude);
  EXPECT_EQ(s.field, SettingsKeyField::empty());
  EXPECT_EQ(s.step, Step{Step::Idle{}});

  // Nothing moves while a save runs, nor for the vendor already chosen.
  s = typed(Provider::openAI, kOpenAIKey, {Step::Saving{}});
  const KeyDoorState saving = s;
  s.selectProvider(Provider::claude);
  EXPECT_EQ(s, saving);
  s = typed(Provider::openAI, kOpenAIKey, {Step::Consent{}});
  const KeyDoorState same = s;
  s.selectProvider(Provider::openAI);
  EXPECT_EQ(s, same);
}

TEST(KeyDoorStateTest, ASaveStartsOnlyForAnEditedBareKeyOfThisVendorInAStepThatAllowsIt) {
  using Start = KeyDoorState::SaveStart;
  struct Case {
    std::string name;
    KeyDoorState state;
    Start withConsent;
  };
  KeyDoorState loadedThenCleared = typed(Provider::openAI, "");
  loadedThenCleared.field.loaded = SettingsKeyField::Loaded::key;
  loadedThenCleared.field.edited = true;
  KeyDoorState untouched = typed(Provider::openAI, "");
  untouched.field.text = kOpenAIKey;  // shown, never typed
  const Start ready{Start::Save{Provider::openAI, kOpenAIKey + "\n"}};
  for (const auto& c : std::vector<Case>{
           {"a key with its newline, as typed", typed(Provider::openAI, kOpenAIKey + "\n"), ready},
           {"after a keyring failure", typed(Provider::openAI, kOpenAIKey + "\n", {Step::KeychainFailed{}}), ready},
           {"after no model", typed(Provider::openAI, kOpenAIKey + "\n", {Step::NoModel{}}), ready},
           {"after a switch away", typed(Provider::openAI, kOpenAIKey + "\n", {Step::SwitchedAway{"x"}}), ready},
           {"an unknown key for Claude", typed(Provider::claude, "abc123"), {Start::Save{Provider::claude, "abc123"}}},
           {"Bearer", typed(Provider::openAI, "Bearer " + kOpenAIKey), {Start::NotReady{}}},
           {"quoted", typed(Provider::openAI, "\"" + kOpenAIKey + "\""), {Start::NotReady{}}},
           {"an empty field whose key was loaded", loadedThenCleared, {Start::NotReady{}}},
           {"not edited", untouched, {Start::NotReady{}}},
           {"another vendor's key", typed(Provider::openAI, kAnthropicKey), {Start::NotReady{}}},
           {"a service's key", typed(Provider::openAI, kOpenRouterKey), {Start::NotReady{}}},
           {"while connected", typed(Provider::openAI, kOpenAIKey, {Step::Connected{}}), {Start::NotReady{}}},
           {"while checking", typed(Provider::openAI, kOpenAIKey, {Step::Checking{}}), {Start::NotReady{}}},
           {"while saving", typed(Provider::openAI, kOpenAIKey, {Step::Saving{}}), {Start::NotReady{}}},
           {"while asking consent", typed(Provider::openAI, kOpenAIKey, {Step::Consent{}}), {Start::NotReady{}}},
       }) {
    KeyDoorState s = c.state;
    EXPECT_EQ(s.canSave(), !std::holds_alternative<Start::NotReady>(c.withConsent.value)) << c.name;
    EXPECT_EQ(s.beginSave(true), c.withConsent) << c.name;
    if (std::holds_alternative<Start::NotReady>(c.withConsent.value)) {
      EXPECT_EQ(s, c.state) << c.name;
      continue;
    }
    EXPECT_EQ(s.step, Step{Step::Saving{}}) << c.name;
    KeyDoorState asking = c.state;
    EXPECT_EQ(asking.beginSave(false), Start{Start::AskConsent{}}) << c.name;
    EXPECT_EQ(asking.step, Step{Step::Consent{}}) << c.name;
  }
}

TEST(KeyDoorStateTest, TheCheckFollowsTheLiveConnectionsReadiness) {
  const ReadinessTime at{};
  struct Case {
    Step from;
    AIReadiness readiness;
    T active;
    bool deferred;
    Step to;
  };
  const AIReadiness unverified{AIReadiness::Unverified{}};
  const AIReadiness working{AIReadiness::Working{at, AIReadiness::Source::check}};
  for (const auto& c : std::vector<Case>{
           {{Step::Checking{}}, {AIReadiness::Checking{at}}, T::openAI, false, {Step::Checking{}}},
           {{Step::Checking{}}, unverified, T::openAI, true, {Step::Checking{}}},
           {{Step::Checking{}}, unverified, T::openAI, false, {Step::Idle{}}},
           {{Step::Connected{}}, unverified, T::openAI, true, {Step::Idle{}}},
           {{Step::Checking{}}, working, T::openAI, false, {Step::Connected{}}},
           {{Step::Connected{}}, working, T::openAI, false, {Step::Connected{}}},
           {{Step::Checking{}},
            {AIReadiness::Failed{ReadinessFailure::keyRejected(), at}},
            T::openAI,
            false,
            {Step::Idle{}}},
           {{Step::Checking{}}, {AIReadiness::ConsentPending{}}, T::openAI, false, {Step::Idle{}}},
           {{Step::Checking{}}, working, T::ollama, false, {Step::Idle{}}},
           {{Step::Connected{}}, working, T::anthropic, false, {Step::Idle{}}},
           {{Step::Saving{}}, working, T::openAI, false, {Step::Saving{}}},
           {{Step::NoModel{}}, working, T::ollama, false, {Step::NoModel{}}},
           {{Step::Idle{}}, working, T::openAI, false, {Step::Idle{}}},
       }) {
    KeyDoorState s = typed(Provider::openAI, "", c.from);
    s.readinessChanged(c.readiness, c.active, c.deferred);
    EXPECT_EQ(s.step, c.to);
  }
}

TEST(KeyDoorStateTest, TypingAnotherKeyStartsTheDoorOverExceptDuringASave) {
  struct Case {
    Step from;
    Step to;
  };
  for (const auto& c : std::vector<Case>{
           {{Step::Idle{}}, {Step::Idle{}}},
           {{Step::Consent{}}, {Step::Consent{}}},
           {{Step::Checking{}}, {Step::Idle{}}},
           {{Step::Connected{}}, {Step::Idle{}}},
           {{Step::KeychainFailed{}}, {Step::Idle{}}},
           {{Step::NoModel{}}, {Step::Idle{}}},
           {{Step::SwitchedAway{"x"}}, {Step::Idle{}}},
       }) {
    KeyDoorState s = typed(Provider::openAI, kOpenAIKey, c.from);
    s.userTyped(kOpenAIKey);  // the same text is no typing
    EXPECT_EQ(s.step, c.from);
    s.userTyped(kOpenAIProjectKey);
    EXPECT_EQ(s.field.text, kOpenAIProjectKey);
    EXPECT_TRUE(s.field.edited);
    EXPECT_EQ(s.step, c.to);
  }
  KeyDoorState saving = typed(Provider::openAI, kOpenAIKey, {Step::Saving{}});
  const KeyDoorState before = saving;
  saving.userTyped(kOpenAIProjectKey);
  EXPECT_EQ(saving, before);
}

TEST(SettingsKeyFieldTest, AnEditIsATextThatDiffersFromTheLoadedOneOnceTrimmed) {
  SettingsKeyField f;
  f.pristineText = "abc";
  f.text = "abc";
  f.userTyped("abc \n");
  EXPECT_FALSE(f.edited);
  f.userTyped("abcd");
  EXPECT_TRUE(f.edited);
  f.userTyped("abc");
  EXPECT_FALSE(f.edited);
  f.pristineEdited = true;
  f.userTyped(" abc");
  EXPECT_TRUE(f.edited);
  const SettingsKeyField before = f;
  f.userTyped(" abc");  // the same text changes nothing
  EXPECT_EQ(f, before);
}

}  // namespace
}  // namespace korvex
