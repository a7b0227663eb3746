/*
 * Reaches Azure OpenAI deployments by building their addresses and handing the conversation to an
 * inner OpenAIProvider. A saved server keeps its resource in the host and its API version in the
 * query of one base address; the constructor takes both out again and combines them with the
 * deployment. The helpers in between check form input and create the saved entry. Input is trimmed
 * before it is judged empty.
 */
#include "LLM/Providers/AzureProvider.hpp"

#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/PercentEncoding.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

namespace {

std::string trimmed(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(s)); }

// https://RESOURCE.openai.azure.com + path + ?api-version=V, or nothing
// when the parts form no address.
std::optional<std::string> build(std::string_view resource, const std::string& path, std::string_view version) {
  Url url;
  url.scheme = "https";
  url.host = std::string(resource) + std::string(AzureRequest::hostSuffix);
  url.path = path;
  // The version is free text, and encoding it keeps a character such as "&" from starting another
  // query item.
  url.query = "api-version=" + percentEncodeUnreserved(version);
  auto text = url.toString();
  // The finished text is parsed again, so a resource name that spoils the address gives nothing
  // here instead of failing at request time.
  if (!text || !Url::parse(*text)) return std::nullopt;
  return text;
}

std::string deploymentAddress(std::string_view resource, std::string_view deployment, std::string_view version,
                              bool chat) {
  // Blank parts are reported separately, the resource first. For a deployment "demo" the path is
  // "/openai/deployments/demo", with "/chat/completions" added for the request address.
  const std::string r = trimmed(resource), d = trimmed(deployment);
  if (r.empty()) throw AzureRequest::AzureRequestError(AzureRequest::AzureError::missingResource);
  if (d.empty()) throw AzureRequest::AzureRequestError(AzureRequest::AzureError::missingDeployment);
  // Encoding the deployment keeps a slash inside its name from opening another path segment.
  auto url = build(r, "/openai/deployments/" + percentEncodeUnreserved(d) + (chat ? "/chat/completions" : ""), version);
  // The deployment and version are encoded, so a failure is put down to the resource.
  if (!url) throw AzureRequest::AzureRequestError(AzureRequest::AzureError::missingResource);
  return *url;
}

// The first "api-version" item of a query, as written.
std::optional<std::string> queryItem(std::string_view query, std::string_view name) {
  // Takes one item per round. For "a=1&api-version=x" the first round skips "a=1" and the second
  // returns "x". An item without "=" gives an empty string, which differs from nothing, the answer
  // when the name does not occur.
  while (true) {
    const auto amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    const auto eq = item.find('=');
    if (item.substr(0, eq) == name)
      return eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must exist before they are read. An incomplete or malformed escape stays as
    // written: "5%" remains "5%", while "%2D" becomes "-". A plus sign is not turned into a space.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      // With the loop's own step this passes all three characters of the escape.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The length is tested first, since the subtraction would wrap around for a shorter text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

namespace AzureRequest {

std::string chatCompletionsURL(std::string_view resource, std::string_view deployment, std::string_view apiVersion) {
  return deploymentAddress(resource, deployment, apiVersion, true);
}

std::string clientBaseURL(std::string_view resource, std::string_view deployment, std::string_view apiVersion) {
  return deploymentAddress(resource, deployment, apiVersion, false);
}

OpenAIClient::HeaderMap authHeaders(const std::string& apiKey) { return {{"api-key", apiKey}}; }

// Answers the built-in version when the address is absent or unparsable, has no query, or has no
// such item.
std::string apiVersion(const std::optional<std::string>& resourceBaseURL) {
  std::string fallback = AzureProvider::apiVersion;
  if (!resourceBaseURL) return fallback;
  auto url = Url::parse(*resourceBaseURL);
  if (!url || !url->query) return fallback;
  auto value = queryItem(*url->query, "api-version");
  if (!value) return fallback;
  // Decoding comes before trimming, so a value of "%20" ends up empty and takes the fallback.
  const std::string version = trimmed(percentDecoded(*value));
  return version.empty() ? fallback : version;
}

}  // namespace AzureRequest

namespace AzureEntryFactory {

// Recovers the resource from a saved address by cutting the fixed suffix off the host. A foreign
// host, or one with nothing before the suffix, gives none.
std::optional<std::string> resourceName(const std::optional<std::string>& baseURL) {
  if (!baseURL) return std::nullopt;
  auto url = Url::parse(*baseURL);
  if (!url || !url->host || !endsWith(*url->host, AzureRequest::hostSuffix)) return std::nullopt;
  const std::string name = trimmed(
      std::string_view(*url->host).substr(0, url->host->size() - AzureRequest::hostSuffix.size()));
  if (name.empty()) return std::nullopt;
  return name;
}

// Takes the key as a yes or no, so a caller can count a key it already holds without passing it.
bool canSave(std::string_view resource, std::string_view deployment, bool hasKey) {
  return !trimmed(resource).empty() && !trimmed(deployment).empty() && hasKey;
}

bool canSaveWithKey(std::string_view resource, std::string_view deployment, std::string_view apiKey) {
  // A key of nothing but whitespace counts as no key.
  return canSave(resource, deployment, !trimmed(apiKey).empty());
}

CustomServer makeServer(std::string name, std::string_view resource, std::string deployment,
                        std::string_view apiVersion) {
  std::string version = trimmed(apiVersion);
  // A blank version is replaced now, so the saved address carries an explicit one.
  if (version.empty()) version = AzureProvider::apiVersion;
  CustomServer server;
  // The keychain account is derived from this id alone, so changing the name later does not lose
  // the key.
  server.id = Uuid::random();
  server.name = std::move(name);
  // The version travels in the query, where AzureRequest::apiVersion() finds it again. If the
  // parts form no address, the plain host text is stored without a version, and reading it back
  // then gives the built-in one.
  server.baseURL =
      build(resource, "", version).value_or("https://" + std::string(resource) + std::string(AzureRequest::hostSuffix));
  server.defaultModel = std::move(deployment);
  server.requiresKey = true;
  server.adapter = ConnectionAdapter::azure;
  server.savedAt = std::chrono::system_clock::now();
  return server;
}

std::string keychainAccount(const CustomServer& server) { return CustomServerKeychain::account(server.id); }

}  // namespace AzureEntryFactory

AzureProvider::AzureProvider(const std::optional<std::string>& resourceBaseURL, const std::string& deployment,
                             const std::string& apiKey, std::optional<std::string> systemPrompt) {
  const auto url = resourceBaseURL ? Url::parse(*resourceBaseURL) : std::nullopt;
  // Checked before anything is built: a server outside the Azure suffix is refused, and the cut
  // below can rely on the suffix being there.
  if (!url || !url->host || !endsWith(*url->host, AzureRequest::hostSuffix))
    throw LLMClientError::missingBaseURL("Azure OpenAI");
  const std::string resource = url->host->substr(0, url->host->size() - AzureRequest::hostSuffix.size());
  const std::string version = AzureRequest::apiVersion(resourceBaseURL);
  // A host made of the suffix alone leaves an empty resource, and this call then throws
  // missingResource.
  const std::string base = AzureRequest::clientBaseURL(resource, deployment, version);
  requestURL_ = AzureRequest::chatCompletionsURL(resource, deployment, version);
  // The inner provider gets the address without the chat path, and the key also goes in as the
  // "api-key" header.
  inner_ = std::make_unique<OpenAIProvider>(deployment, apiKey, base, AzureRequest::authHeaders(apiKey),
                                            std::move(systemPrompt));
}

std::string AzureProvider::generateResponse(const std::string& prompt, int maxTokens, float temperature) {
  // This and the calls below only forward. The conversation lives in the inner provider, so its
  // fill level and its clearing are asked of it too.
  return inner_->generateResponse(prompt, maxTokens, temperature);
}
std::string AzureProvider::generateResponse(const std::string& prompt, int maxTokens, float temperature,
                                            bool ephemeral) {
  return inner_->generateResponse(prompt, maxTokens, temperature, ephemeral);
}
TextStream AzureProvider::generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature) {
  return inner_->generateStreamingResponse(prompt, maxTokens, temperature);
}
TextStream AzureProvider::generateStreamingResponse(const std::string& prompt, int maxTokens, float temperature,
                                                    FailureHandler onFailure) {
  return inner_->generateStreamingResponse(prompt, maxTokens, temperature, std::move(onFailure));
}
std::string AzureProvider::generateStandaloneResponse(const std::string& prompt, int maxTokens, float temperature) {
  return inner_->generateStandaloneResponse(prompt, maxTokens, temperature);
}
TextStream AzureProvider::streamStandaloneResponse(const std::string& prompt, int maxTokens, float temperature,
                                                   FailureHandler onFailure) {
  return inner_->streamStandaloneResponse(prompt, maxTokens, temperature, std::move(onFailure));
}
std::string AzureProvider::translateToCommand(const std::string& naturalLanguage) {
  return inner_->translateToCommand(naturalLanguage);
}
TextStream AzureProvider::streamTranslateToCommand(const std::string& naturalLanguage) {
  return inner_->streamTranslateToCommand(naturalLanguage);
}
std::string AzureProvider::analyzeError(const std::string& command, const std::string& errorMessage) {
  return inner_->analyzeError(command, errorMessage);
}
float AzureProvider::getContextUsage() { return inner_->getContextUsage(); }
void AzureProvider::clearContext() { inner_->clearContext(); }

}  // namespace korvex
