/*
 * Pins the configuration record itself: its defaults, its JSON form, and which departures from
 * that form are tolerated. Most cases start from a small valid file, change one thing, and see
 * whether fromJson accepts it, refuses it with a JsonError or falls back for that field. Other
 * tests go through encode and decode, which add the text-level limits on size and nesting. The
 * files are built in memory, so nothing here touches the disk except the check that a shell can be
 * executed.
 */
#include "Configuration/Configuration.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {
namespace {

using json::Json;

// A complete file of the earliest form: only the five required "llm" keys.
Json minimalFile() {
  // The temperature and font size are written as whole numbers on purpose, since the reader has to
  // accept an integer where the record holds a real.
  return Json::parse(R"({
    "llm": {"providerType": "openai", "modelIdentifier": "gpt-4o", "systemPrompt": "p",
            "maxTokens": 2048, "temperature": 1},
    "terminal": {"shell": "/bin/bash", "theme": "Solarized", "fontSize": 14, "maxHistorySize": 500},
    "security": {"enforceSecurityRestrictions": true, "startInDryRunMode": true,
                 "allowCriticalCommands": false, "confirmHighRiskCommands": true}
  })");
}

// A complete host profile that the reader accepts, used both alone and beside broken entries.
Json goodHost() { return {{"pattern", "prod-*"}, {"floor", "production"}, {"tint", "red"}, {"label", "PROD"}}; }

TEST(ConfigurationTest, DefaultRecord) {
  const Configuration c = Configuration::defaultConfiguration();
  EXPECT_EQ(c.llm.providerType, "ollama");
  EXPECT_EQ(c.llm.modelIdentifier, "");
  EXPECT_EQ(c.llm.maxTokens, 4096);
  EXPECT_EQ(c.llm.temperature, 0.7);
  // The length, last character and opening sentence together catch an accidental edit or a
  // trailing newline without repeating the whole prompt.
  EXPECT_EQ(c.llm.systemPrompt.size(), 520u);
  EXPECT_EQ(c.llm.systemPrompt.back(), 's');
  EXPECT_TRUE(text::startsWith(c.llm.systemPrompt, "You are an expert terminal command translator."));
  EXPECT_EQ(c.terminal.theme, "Dark");
  EXPECT_EQ(c.terminal.fontSize, 12.0);
  EXPECT_EQ(c.terminal.maxHistorySize, 10000);
  // The default shell depends on the machine and its environment, so no fixed path can be
  // expected.
  EXPECT_FALSE(c.terminal.shell.empty());
  EXPECT_TRUE(c.security.enforceSecurityRestrictions);
  EXPECT_FALSE(c.security.startInDryRunMode);
  EXPECT_TRUE(c.security.allowCriticalCommands);
  EXPECT_FALSE(c.security.confirmHighRiskCommands);

  const Json written = Json::parse(c.encode());
  // The keys are sorted so that the comparison doesn't depend on the order in which they are
  // written. Optional fields that are absent are left out altogether, while the key flag is
  // written even when false.
  std::vector<std::string> llmKeys;
  for (auto it = written["llm"].begin(); it != written["llm"].end(); ++it) llmKeys.push_back(it.key());
  std::sort(llmKeys.begin(), llmKeys.end());
  EXPECT_EQ(llmKeys, (std::vector<std::string>{"activeCustomServerRequiresKey", "maxTokens", "modelIdentifier",
                                               "providerType", "systemPrompt", "temperature"}));
  // An absent policy pack leaves no key behind, but an empty list of host profiles is still
  // written as an empty array.
  EXPECT_FALSE(written["security"].contains("policyPack"));
  EXPECT_EQ(written["security"]["hostProfiles"], Json::array());
  EXPECT_EQ(written["terminal"].size(), 4u);
}

// Panes start the user's own shell, as any Linux terminal does; a $SHELL
// that is relative or not a program is passed over.
TEST(ConfigurationTest, TheDefaultShellIsTheUsersOwn) {
  const char* saved = std::getenv("SHELL");
  // The value is copied because later setenv calls may invalidate the pointer from getenv. The
  // optional also keeps an unset variable apart from an empty one, which decides how it is
  // restored.
  const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(TerminalConfiguration::defaultShell(), "/bin/bash");
  // A relative name, an absolute path to nothing and an empty value are each passed over for some
  // other shell that can be executed.
  for (const char* bad : {"bash", "/nonexistent/shell", ""}) {
    ::setenv("SHELL", bad, 1);
    const std::string shell = TerminalConfiguration::defaultShell();
    EXPECT_NE(shell, bad);
    EXPECT_EQ(::access(shell.c_str(), X_OK), 0) << shell;
  }
  // The environment is shared by the whole process, so it is put back for later tests. The checks
  // above are EXPECTs, which don't return early, so this point is reached even when one fails.
  if (before)
    ::setenv("SHELL", before->c_str(), 1);
  else
    ::unsetenv("SHELL");
}

TEST(ConfigurationTest, AnEarlyFileReadsWithTheOptionalFieldsAbsent) {
  const Configuration c = Configuration::fromJson(minimalFile());
  // Fields not set here keep their initial state, so comparing the whole struct also proves that
  // the optional ones were read as absent.
  LLMConfiguration expected;
  expected.providerType = "openai";
  expected.modelIdentifier = "gpt-4o";
  expected.systemPrompt = "p";
  expected.maxTokens = 2048;
  expected.temperature = 1.0;
  EXPECT_EQ(c.llm, expected);
  EXPECT_FALSE(c.llm.activeCustomServerRequiresKey);
  // The braces fill the fields by position: shell, theme, font size, history size.
  EXPECT_EQ(c.terminal, (TerminalConfiguration{"/bin/bash", "Solarized", 14.0, 500}));
  EXPECT_TRUE(c.security.hostProfiles.empty());
  EXPECT_FALSE(c.security.policyPack);
}

TEST(ConfigurationTest, EveryFieldRoundTrips) {
  Configuration c = Configuration::defaultConfiguration();
  c.llm.baseURL = "https://myserver/v1";
  c.llm.lastModelByProvider = std::map<std::string, std::string>{{"openai", "gpt-4o"}, {"ollama", "llama3"}};
  // A random identifier can't match a constant by chance, so it must really have travelled through
  // the text.
  c.llm.activeCustomServerID = Uuid::random();
  c.llm.activeCustomServerRequiresKey = true;
  c.llm.activeBedrockCredentialMode = "profile";
  c.llm.activeBedrockProfileName = "dev";
  c.llm.cloudContextLevel = CloudContextLevel::commandsAndOutput;
  c.llm.escalationConnectionID = "preset:anthropic";
  c.llm.escalationModel = "claude";
  c.llm.activePresetID = "groq";
  c.security.hostProfiles.push_back(HostSafetyProfile::fromJson(goodHost()));
  const Json written = Json::parse(c.encode());
  // Looking at the written JSON as well fixes the stored spelling; a round trip alone would also
  // pass if both directions changed together.
  EXPECT_EQ(written["llm"]["activeCustomServerID"], c.llm.activeCustomServerID->toString());
  EXPECT_EQ(written["llm"]["cloudContextLevel"], "commandsAndOutput");
  const Configuration back = Configuration::decode(c.encode());
  EXPECT_EQ(back.llm, c.llm);
  EXPECT_EQ(back.terminal, c.terminal);
  EXPECT_EQ(back.security.hostProfiles, c.security.hostProfiles);
}

// Each case patches the minimal file; `readable` says whether it still reads.
TEST(ConfigurationTest, StrictAndLenientFields) {
  struct Case {
    const char* section;
    const char* key;
    Json value;  // discarded: the key is removed
    bool readable;
  };
  // A discarded value can't occur in parsed JSON, so it can stand for removing the key. Null
  // can't, because several cases store a real null.
  const Json removed(Json::value_t::discarded);
  // Null counts as absent for an optional field and is refused for a required one. A wrong type is
  // normally refused, so 10.5 isn't rounded for maxTokens and "0.7" isn't parsed as a number. An
  // unknown text for cloudContextLevel still reads, since a later release may add levels, but a
  // number there doesn't. An unusable policy pack is tolerated whatever its type.
  const Case cases[] = {
      {"llm", "baseURL", nullptr, true},
      {"llm", "baseURL", 5, false},
      {"llm", "modelIdentifier", nullptr, false},
      {"llm", "maxTokens", removed, false},
      {"llm", "maxTokens", 10.5, false},
      {"llm", "maxTokens", "4096", false},
      {"llm", "temperature", removed, false},
      {"llm", "temperature", "0.7", false},
      {"llm", "cloudContextLevel", "someday", true},
      {"llm", "cloudContextLevel", 2, false},
      {"llm", "activeCustomServerID", "not-a-uuid", false},
      {"llm", "activeCustomServerID", "0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"llm", "activeCustomServerRequiresKey", "true", false},
      {"llm", "activeCustomServerRequiresKey", nullptr, true},
      {"llm", "lastModelByProvider", {{"openai", 4}}, false},
      {"llm", "lastModelByProvider", Json::array(), false},
      {"llm", "escalationModel", true, false},
      {"llm", "futureKey", "ignored", true},
      {"terminal", "fontSize", removed, false},
      {"terminal", "shell", nullptr, false},
      {"security", "startInDryRunMode", removed, false},
      {"security", "allowCriticalCommands", 0, false},
      {"security", "hostProfiles", nullptr, true},
      {"security", "hostProfiles", "prod-*", false},
      {"security", "policyPack", "not a pack", true},
      {"security", "policyPack", {{"schemaVersion", 99}}, true},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so a change can't leak into the next one.
    Json file = minimalFile();
    if (c.value.is_discarded())
      file[c.section].erase(c.key);
    else
      file[c.section][c.key] = c.value;
    bool readable = true;
    // The expected outcome varies by row, so the result is recorded instead of using EXPECT_THROW.
    // An exception of another type isn't caught here and fails the test.
    try {
      Configuration::fromJson(file);
    } catch (const json::JsonError&) {
      readable = false;
    }
    EXPECT_EQ(readable, c.readable) << c.section << "." << c.key << " = " << c.value.dump();
  }
  for (const char* missing : {"llm", "terminal", "security"}) {
    Json file = minimalFile();
    file.erase(missing);
    EXPECT_THROW(Configuration::fromJson(file), json::JsonError) << missing;
  }
  Json file = minimalFile();
  // The section is present but has the wrong shape, which must be refused just like a missing one.
  file["terminal"] = Json::array();
  EXPECT_THROW(Configuration::fromJson(file), json::JsonError);
}

TEST(ConfigurationTest, LenientReadings) {
  Json file = minimalFile();
  file["llm"]["cloudContextLevel"] = "someday";
  file["llm"]["baseURL"] = nullptr;
  file["llm"]["futureKey"] = "dropped on the next write";
  // Entries 0 and 3 are complete, 1 lacks required keys and 2 isn't an object. Bad entries are
  // dropped singly and the order is kept, so two profiles remain and the one renamed "db-*" moves
  // from index 3 to index 1.
  file["security"]["hostProfiles"] = Json::array({goodHost(), Json{{"pattern", "x"}}, 7, goodHost()});
  file["security"]["hostProfiles"][3]["pattern"] = "db-*";
  file["security"]["policyPack"] = Json{{"schemaVersion", 99}};
  const Configuration c = Configuration::fromJson(file);
  EXPECT_EQ(c.llm.cloudContextLevel, CloudContextLevel::commandsOnly);
  EXPECT_FALSE(c.llm.baseURL);
  ASSERT_EQ(c.security.hostProfiles.size(), 2u);
  EXPECT_EQ(c.security.hostProfiles[1].pattern, "db-*");
  EXPECT_FALSE(c.security.policyPack);
  EXPECT_TRUE(c.security.startInDryRunMode);  // the rest as stored
  // Unknown keys aren't carried along, so reading and then writing a file loses them.
  EXPECT_FALSE(Json::parse(c.encode())["llm"].contains("futureKey"));

  // A known level must come back as stored, which shows that commandsOnly above was a fallback and
  // not a fixed answer.
  file["llm"]["cloudContextLevel"] = "off";
  EXPECT_EQ(Configuration::fromJson(file).llm.cloudContextLevel, CloudContextLevel::off);
}

TEST(ConfigurationTest, OversizedAndDeeplyNestedFilesAreRefusedBeforeParsing) {
  Json big = minimalFile();
  // Unknown keys are otherwise ignored, so the size of this one is the only reason to refuse the
  // file.
  big["llm"]["padding"] = std::string(5'000'001, 'x');
  EXPECT_THROW(Configuration::decode(big.dump()), json::JsonError);
  std::string deep = minimalFile().dump();
  // Inserting before the final brace keeps the JSON well formed. With the outer object the nesting
  // reaches 601 levels, so depth alone is what can be objected to.
  deep.insert(deep.size() - 1, ",\"nest\":" + std::string(600, '[') + std::string(600, ']'));
  try {
    Configuration::decode(deep);
    ADD_FAILURE() << "a 600-deep file was read";
  } catch (const json::JsonError& e) {
    // The kind is checked because an ordinary syntax error is also a JsonError and would hide a
    // missing depth limit.
    EXPECT_EQ(e.kind(), json::JsonError::Kind::tooDeep);
  }
  // These are empty text, two valid JSON values that aren't objects, an object that breaks off,
  // and a byte that can't occur in UTF-8.
  for (const char* bad : {"", "null", "[]", "{\"llm\":", "\xff"})
    EXPECT_THROW(Configuration::decode(bad), json::JsonError);
}

}  // namespace
}  // namespace korvex
