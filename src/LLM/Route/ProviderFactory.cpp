/*
 * Turns a connection's settings into a provider that can be called. LLMProviderResolver::resolve
 * is the upper step: it finds the key through a KeySource, or the credentials for Bedrock, and
 * hands them to createProvider, which checks the key, address or tool its type needs and throws an
 * LLMClientError if one is missing. The readers in a KeySource made by recording share one flag
 * that tells a refused read from an absent key, so the flag has to be asked after the read.
 * Helpers such as hasKey, isUsableAddress and bedrockRegionCandidate also serve the model listing,
 * so both apply the same tests.
 */
#include "LLM/Route/ProviderFactory.hpp"

#include <memory>

#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Bedrock/BedrockProvider.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/CLI/CLIProvider.hpp"
#include "LLM/CLI/CLIToolResolver.hpp"
#include "LLM/Clients/AnthropicClient.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OpenAIClient.hpp"
#include "LLM/Engines/MLXEngineManager.hpp"
#include "LLM/Providers/AnthropicProvider.hpp"
#include "LLM/Providers/AzureProvider.hpp"
#include "LLM/Providers/OllamaProvider.hpp"
#include "LLM/Providers/OpenAIProvider.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace LLMProviderFactory {

bool hasKey(const std::optional<std::string>& key) { return key && !key->empty(); }

// True means the address can be dereferenced and has a scheme and a host; the port and path aren't
// looked at.
bool isUsableAddress(const std::optional<std::string>& address) {
  if (!address || address->empty()) return false;
  auto url = Url::parse(*address);
  return url && url->scheme && url->host && !url->host->empty();
}

// Text that parse doesn't know falls back to Ollama, so a caller that must notice unknown types
// has to use parse itself.
ProviderType providerType(std::string_view raw) { return parse(raw).value_or(ProviderType::ollama); }

std::optional<APIKeyStore::Provider> keyProvider(ProviderType type) {
  switch (type) {
    case ProviderType::openAI: return APIKeyStore::Provider::openAI;
    case ProviderType::anthropic: return APIKeyStore::Provider::anthropic;
    case ProviderType::openAICompatible: return APIKeyStore::Provider::openAICompatible;
    default: return std::nullopt;
  }
}

bool isAvailableInThisBuild(ProviderType) { return true; }

// With no key from the engine manager the placeholder is used, so this type isn't stopped for want
// of a key.
std::string mlxKey() { return MLXEngineManager::apiKeySnapshot().value_or(mlxPlaceholderKey); }

// The region is only taken out of the host name, not checked for validity; callers test
// isValidRegion before they use it.
std::optional<std::string> bedrockRegionCandidate(const std::optional<std::string>& baseURL) {
  if (!baseURL) return std::nullopt;
  const auto url = Url::parse(text::trimWhitespaceAndNewlines(*baseURL));
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  return BedrockRequest::regionCandidate(*url->host);
}

std::shared_ptr<LLMProvider> createProvider(ProviderType type, const std::string& model,
                                            const std::optional<std::string>& apiKey,
                                            const std::optional<std::string>& baseURL) {
  return createProvider(type, model, apiKey, baseURL,
                        [](CLITool tool) { return CLIToolResolver::shared().resolve(tool); });
}

std::shared_ptr<LLMProvider> createProvider(ProviderType type, const std::string& model,
                                            const std::optional<std::string>& apiKey,
                                            const std::optional<std::string>& baseURL, const CLIResolver& resolveCLI) {
  switch (type) {
    case ProviderType::ollama: return std::make_shared<OllamaProvider>(model);
    case ProviderType::openAI:
      if (!hasKey(apiKey)) throw LLMClientError::missingKey("OpenAI");
      return std::make_shared<OpenAIProvider>(model, *apiKey, OpenAIClient::defaultBaseURL());
    case ProviderType::anthropic:
      if (!hasKey(apiKey)) throw LLMClientError::missingKey("Anthropic");
      return std::make_shared<AnthropicProvider>(model, *apiKey, AnthropicClient::defaultBaseURL());
    case ProviderType::openAICompatible:
      if (!hasKey(apiKey)) throw LLMClientError::missingKey("the OpenAI-compatible provider");
      if (!isUsableAddress(baseURL)) throw LLMClientError::missingBaseURL("the OpenAI-compatible provider");
      return std::make_shared<OpenAIProvider>(model, *apiKey, *baseURL);
    case ProviderType::azureOpenAI:
      if (!hasKey(apiKey)) throw LLMClientError::missingKey("Azure OpenAI");
      return std::make_shared<AzureProvider>(baseURL, model, *apiKey);
    case ProviderType::mlx:
      if (!isUsableAddress(baseURL)) throw LLMClientError::missingBaseURL("managed MLX");
      return std::make_shared<OpenAIProvider>(model, mlxKey(), *baseURL);
    case ProviderType::bedrock: {
      if (!hasKey(apiKey)) throw LLMClientError::missingKey("Amazon Bedrock");
      auto blob = BedrockCredentials::decodeStaticBlob(*apiKey);
      // A key that doesn't decode to static keys is reported like a missing one; past this line
      // std::get can't throw.
      if (!std::holds_alternative<BedrockStaticBlob>(blob)) throw LLMClientError::missingKey("Amazon Bedrock");
      const auto region = bedrockRegionCandidate(baseURL);
      if (!region || !BedrockRequest::isValidRegion(*region)) throw LLMClientError::missingBaseURL("Amazon Bedrock");
      const auto& keys = std::get<BedrockStaticBlob>(blob);
      return std::make_shared<BedrockProvider>(
          *region, ResolvedCredentials{keys.accessKeyID, keys.secretAccessKey, keys.sessionToken, *region}, model);
    }
    case ProviderType::claudeCodeCLI:
    case ProviderType::codexCLI: {
      const CLITool tool = *cliTool(type);
      // Calling an empty std::function would throw bad_function_call, so having no resolver counts
      // as no tool found.
      auto executable = resolveCLI ? resolveCLI(tool) : std::nullopt;
      if (!executable) throw LLMClientError::toolUnavailable(CLIProvider::shortName(tool));
      return std::make_shared<CLIProvider>(tool, *executable, tool == CLITool::claudeCode ? model : std::string());
    }
  }
  // Each case above returns or throws, so only a type value outside them gets here.
  throw LLMClientError::notAvailableInThisBuild(std::string(displayName(type)));
}

}  // namespace LLMProviderFactory

namespace LocalDestination {
// The answer decides whether a listing needs cloud consent. The host has to match one of the four
// spellings in full: LOCALHOST passes after lower-casing, but another machine on the home network
// does not and counts as cloud.
bool isLocal(ProviderType type, const std::optional<std::string>& baseURL) {
  if (type == ProviderType::ollama || type == ProviderType::mlx) return true;
  if (type != ProviderType::openAICompatible || !baseURL) return false;
  auto url = Url::parse(*baseURL);
  if (!url || !url->host) return false;
  const std::string host = text::asciiLowercase(*url->host);
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}
}  // namespace LocalDestination

namespace MLXEngineIdentity {
bool identifies(const std::vector<std::string>& owners) {
  // One matching owner is enough; an empty list identifies nothing.
  for (const auto& o : owners)
    if (o == ownedBy || o == serverOwnedBy) return true;
  return false;
}
}  // namespace MLXEngineIdentity

namespace CLISignIn {
std::optional<std::string> command(ProviderType type) {
  if (type == ProviderType::claudeCodeCLI) return "claude /login";
  if (type == ProviderType::codexCLI) return "codex login";
  return std::nullopt;
}
}  // namespace CLISignIn

KeySource KeySource::recording(std::optional<Uuid> customServerID, bool requiresKey,
                               std::optional<std::string> presetKeyAccount, const ReadOutcome& readOutcome) {
  // Shared ownership, because the lambdas below keep using the flag after this function has
  // returned and in copies of the KeySource.
  auto refused = std::make_shared<bool>(false);
  auto read = [refused, readOutcome](const std::string& account) -> std::optional<std::string> {
    auto outcome = readOutcome(account);
    *refused = outcome.isFailed();
    return outcome.key();
  };
  KeySource source;
  source.customServerID = customServerID;
  source.requiresKey = requiresKey;
  source.presetKeyAccount = std::move(presetKeyAccount);
  source.readKey = [read](const Uuid& id) { return read(CustomServerKeychain::account(id)); };
  source.readPresetKey = read;
  source.readNativeKey = [read](std::optional<APIKeyStore::Provider> provider) -> std::optional<std::string> {
    if (!provider) return std::nullopt;
    return read(APIKeyStore::account(*provider));
  };
  source.readRefused = [refused] { return *refused; };
  return source;
}

KeySource KeySource::production(std::optional<Uuid> customServerID, bool requiresKey,
                                std::optional<std::string> presetKeyAccount) {
  return recording(customServerID, requiresKey, std::move(presetKeyAccount),
                   [](const std::string& account) { return APIKeyStore::shared().keyOutcome(account); });
}

namespace LLMProviderResolver {

namespace {

std::shared_ptr<LLMProvider> resolveBedrock(const std::string& model, const std::optional<std::string>& baseURL,
                                            const KeySource& keys, const std::optional<BedrockServerConfig>& bedrock,
                                            const std::optional<BedrockCredentialSeams>& seams) {
  const auto candidate = LLMProviderFactory::bedrockRegionCandidate(baseURL);
  // An address that yields no region counts as missing set-up, while a region that is there but
  // invalid gets its own error type.
  if (!candidate) throw LLMClientError::missingKey("Amazon Bedrock");
  if (!BedrockRequest::isValidRegion(*candidate)) throw BedrockRegionError();
  // Static keys and profiles belong to a saved connection.
  if (!bedrock || !keys.customServerID) throw LLMClientError::missingKey("Amazon Bedrock");
  // Only the mode and the profile name come from the saved config; the region is the one in the
  // address.
  const BedrockServerConfig config{*candidate, bedrock->credentialMode, bedrock->profileName};
  const Uuid id = *keys.customServerID;
  auto resolved = BedrockCredentials::resolve(
      config, [&]() -> std::optional<std::string> { return keys.readKey ? keys.readKey(id) : std::nullopt; },
      seams ? *seams : BedrockCredentialSeams::live());
  if (auto* error = std::get_if<BedrockCredentialError>(&resolved)) {
    // If the store refused the read, the keys may well exist, so the error says unreadable instead
    // of missing. The mode is checked too because the flag says nothing about a profile.
    if (error->kind == BedrockCredentialError::Kind::missingKeys &&
        config.credentialMode == BedrockCredentialMode::staticKeys && keys.readRefused && keys.readRefused())
      throw LLMClientError::keyUnreadable(std::string("Amazon Bedrock"));
    throw LLMClientError::missingKey("Amazon Bedrock (" + error->reason() + ")");
  }
  const auto& creds = std::get<ResolvedCredentials>(resolved);
  // createProvider takes one key string and one address, so the resolved credentials are packed
  // into a blob and the region into a URL; it unpacks both again and repeats the checks.
  return LLMProviderFactory::createProvider(
      ProviderType::bedrock, model,
      BedrockCredentials::encodeStaticBlob({creds.accessKeyID, creds.secretAccessKey, creds.sessionToken}),
      BedrockRequest::runtimeBaseURL(creds.region));
}

}  // namespace

std::shared_ptr<LLMProvider> resolve(ProviderType type, const std::string& model,
                                     const std::optional<std::string>& baseURL, const KeySource& keys,
                                     const std::optional<BedrockServerConfig>& bedrock,
                                     const std::vector<ConnectionPreset>& presets,
                                     const std::optional<BedrockCredentialSeams>& seams) {
  if (type == ProviderType::bedrock) return resolveBedrock(model, baseURL, keys, bedrock, seams);
  // A preset's key belongs to the preset's own server: another address on a
  // preset's connection falls back to the shared slot.
  std::optional<std::string> presetAccount = keys.presetKeyAccount;
  if (presetAccount && type == ProviderType::openAICompatible && !keys.customServerID) {
    const std::string prefix = PresetKeychain::accountPrefix;
    // The preset's id is what follows the prefix: with a prefix of "p.", the account "p.x" gives
    // "x".
    const std::string id = presetAccount->substr(0, prefix.size()) == prefix ? presetAccount->substr(prefix.size())
                                                                             : "";
    std::optional<std::string> presetAddress;
    for (const auto& p : presets)
      if (p.id == id) {
        presetAddress = p.baseURL;
        break;
      }
    // Origins are compared, so another path on the preset's server keeps its key, while another
    // host, port or scheme drops the account. A preset that isn't in the list or an absent address
    // drops it too.
    if (!presetAddress || !baseURL || !NamedServerAddress::sameOrigin(*presetAddress, *baseURL)) presetAccount.reset();
  }
  const auto key = CustomServerKeychain::resolveAPIKey(type, keys.customServerID, keys.requiresKey, presetAccount,
                                                       keys.readKey, keys.readPresetKey, keys.readNativeKey);
  // Asked after resolveAPIKey, since the flag is set by the reads made there. A key that is merely
  // absent goes on to createProvider, which throws missingKey for the types that need one and lets
  // the rest through.
  if (!key && keys.readRefused && keys.readRefused()) {
    if (type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI)
      throw LLMClientError::keyUnreadable(std::nullopt);
    throw LLMClientError::keyUnreadable(std::string(LLMProviderFactory::displayName(type)));
  }
  return LLMProviderFactory::createProvider(type, model, key, baseURL);
}

}  // namespace LLMProviderResolver

}  // namespace korvex
