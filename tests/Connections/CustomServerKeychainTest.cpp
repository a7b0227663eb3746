#include "Connections/CustomServerKeychain.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using T = LLMProviderFactory::ProviderType;
using P = APIKeyStore::Provider;

const Uuid kServer = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

TEST(CustomServerKeychainTest, AccountNames) {
  EXPECT_EQ(CustomServerKeychain::account(kServer), "custom_server:0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(CustomServerKeychain::account(Uuid::random()).size(), 50u);
  EXPECT_EQ(PresetKeychain::account("groq"), "preset:groq");
  EXPECT_EQ(PresetKeychain::activeAccount(std::nullopt), std::nullopt);
  EXPECT_EQ(PresetKeychain::activeAccount(""), "preset:");
  EXPECT_EQ(std::string(CustomServerKeychain::placeholderKey).size(), 9u);
}

// Records which reader the rule asked, and answers from fixed keys.
struct Readers {
  std::vector<std::string> asked;
  std::function<std::optional<std::string>(const Uuid&)> server = [this](const Uuid&) {
    asked.push_back("server");
    return std::optional<std::string>("srv-key");
  };
  std::function<std::optional<std::string>(const std::string&)> preset = [this](const std::string& a) {
    asked.push_back(a);
    return std::optional<std::string>("preset-key");
  };
  std::function<std::optional<std::string>(std::optional<P>)> native = [this](std::optional<P> p) {
    asked.push_back(p ? "native:" + APIKeyStore::account(*p) : "native:none");
    return p ? std::optional<std::string>("native-key") : std::nullopt;
  };
};

TEST(CustomServerKeychainTest, ResolveAPIKeyRules) {
  const std::string presetAccount = "preset:groq";
  struct Case {
    T type;
    bool withServer;
    bool requiresKey;
    bool withPreset;
    std::optional<std::string> key;
    std::vector<std::string> asked;
  } cases[] = {
      {T::openAICompatible, true, true, true, "srv-key", {"server"}},
      {T::openAICompatible, true, false, false, CustomServerKeychain::placeholderKey, {"server"}},
      {T::azureOpenAI, true, true, false, "srv-key", {"server"}},
      {T::azureOpenAI, false, true, false, std::nullopt, {"native:none"}},
      {T::openAICompatible, false, false, true, "preset-key", {"preset:groq"}},
      {T::openAI, false, false, true, "native-key", {"native:openai"}},
      {T::openAICompatible, false, false, false, "native-key", {"native:openai_compatible"}},
      {T::anthropic, true, true, false, "native-key", {"native:anthropic"}},
      {T::bedrock, true, true, false, std::nullopt, {"native:none"}},
      {T::ollama, false, false, false, std::nullopt, {"native:none"}},
  };
  for (const auto& c : cases) {
    Readers r;
    auto key = CustomServerKeychain::resolveAPIKey(
        c.type, c.withServer ? std::optional<Uuid>(kServer) : std::nullopt, c.requiresKey,
        c.withPreset ? std::optional<std::string>(presetAccount) : std::nullopt, r.server, r.preset, r.native);
    EXPECT_EQ(key, c.key) << LLMProviderFactory::toString(c.type);
    EXPECT_EQ(r.asked, c.asked) << LLMProviderFactory::toString(c.type);
  }
  EXPECT_EQ(CustomServerKeychain::resolvedKey(true, std::nullopt), std::nullopt);
  EXPECT_TRUE(CustomServerKeychain::isServerReady(false, false));
  EXPECT_FALSE(CustomServerKeychain::isServerReady(true, false));
}

TEST(CustomServerKeychainTest, OrphanAccounts) {
  const Uuid kept = kServer, gone = Uuid::random();
  const std::vector<std::string> onDisk = {CustomServerKeychain::account(kept),
                                           CustomServerKeychain::account(gone),
                                           CustomServerKeychain::account(gone),
                                           "openai",
                                           "preset:old",
                                           "preset:groq",
                                           "preset:mine",
                                           "custom_server:" + Uuid::random().toString().substr(0, 8)};
  auto orphans = CustomServerKeychain::orphanAccounts(onDisk, {kept});
  EXPECT_EQ(orphans, (std::set<std::string>{CustomServerKeychain::account(gone), onDisk.back()}));
  EXPECT_TRUE(CustomServerKeychain::orphanAccounts({}, {kept}).empty());
  EXPECT_EQ(CustomServerKeychain::orphanAccounts(onDisk, {}).size(), 3u);

  // The active preset's account is kept even when the catalog lacks it.
  EXPECT_EQ(PresetKeychain::orphanAccounts(onDisk, {"groq", "openai"}, "mine"), (std::set<std::string>{"preset:old"}));
  EXPECT_EQ(PresetKeychain::orphanAccounts(onDisk, {"groq"}, std::nullopt),
            (std::set<std::string>{"preset:old", "preset:mine"}));
}

TEST(PresetKeychainTest, OwnSlotsAndTheCatalog) {
  const auto& all = ConnectionPresets::all();
  ASSERT_EQ(all.size(), 22u);
  const std::vector<std::string> ids = {"openai",    "anthropic",   "openrouter", "groq",       "deepseek",
                                        "mistral",   "xai",         "gemini",     "perplexity", "cerebras",
                                        "zai",       "minimax",     "cohere",     "lmstudio",   "llamacpp",
                                        "mlx",       "mlx-managed", "azure",      "bedrock",    "claude_code_cli",
                                        "codex_cli", "custom"};
  std::vector<std::string> withSlot;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].id, ids[i]);
    if (PresetKeychain::hasOwnSlot(all[i])) withSlot.push_back(all[i].id);
  }
  EXPECT_EQ(withSlot,
            (std::vector<std::string>{"openrouter", "groq", "deepseek", "mistral", "xai", "gemini", "perplexity",
                                      "cerebras", "zai", "minimax", "cohere", "lmstudio", "llamacpp", "mlx"}));
  ConnectionPreset custom = all.back();
  custom.providerType = T::openAI;
  EXPECT_FALSE(PresetKeychain::hasOwnSlot(custom));
  EXPECT_EQ(all.back().displayName, "Custom OpenAI-compatible\u2026");
}

TEST(PresetKeychainTest, CatalogRowsHoldTheirFixedParts) {
  for (const auto& p : ConnectionPresets::all()) {
    if (p.baseURL) {
      EXPECT_TRUE(p.baseURL->rfind(p.id == "lmstudio" || p.id == "llamacpp" ? "http://localhost:" : "https://", 0) == 0)
          << p.id;
    }
    EXPECT_FALSE(p.keyHint.empty());
  }
  auto find = [](const char* id) {
    for (const auto& p : ConnectionPresets::all())
      if (p.id == id) return p;
    return ConnectionPreset{};
  };
  EXPECT_EQ(find("groq").baseURL, "https://api.groq.com/openai/v1");
  EXPECT_EQ(find("lmstudio").baseURL, "http://localhost:1234/v1");
  EXPECT_EQ(find("llamacpp").baseURL, "http://localhost:8080/v1");
  EXPECT_EQ(find("perplexity").baseURL, "https://api.perplexity.ai");
  EXPECT_EQ(find("bedrock").adapter, ConnectionAdapter::bedrock);
  EXPECT_EQ(find("azure").providerType, T::azureOpenAI);
  EXPECT_EQ(find("anthropic").keyHint, "sk-ant-...");
}

}  // namespace
}  // namespace korvex
