/*
 * Carries model requests from the caller to the installed provider and reports the outcome. A
 * request first obtains a checked copy of the route, then prepares its text for that route, and
 * then runs either as a counted blocking call or as a tracked stream. The address of the provider
 * it started with travels with the outcome, so a result from a replaced route does not trigger a
 * hook. One lock guards the route and system prompt, another the hooks, and neither is held while
 * a request or a hook runs.
 */
#include "LLM/Route/LLMManager.hpp"

#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Engines/MLXEngineManager.hpp"
#include "LLM/Providers/UnavailableProvider.hpp"
#include "Platform/Http.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

// Rethrowing is how the type behind an exception_ptr is inspected. The pointer must not be null;
// an error of another type counts as no cancellation.
bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const http::Error& e) {
    return e.code() == http::Error::Code::cancelled;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The callables read their source when called, so a route built later sees the settings of that
// moment. The queue is kept as a plain pointer and must outlive the managers that use it.
RouteEnvironment RouteEnvironment::live(MainQueue* mainQueue) {
  RouteEnvironment env;
  env.configuration = [] { return ConfigurationManager::shared().getConfiguration().llm; };
  env.readKey = [](const std::string& account) { return APIKeyStore::shared().keyOutcome(account); };
  env.cloudConsentGiven = [] { return AppDefaults::store().boolean(DefaultsKeys::cloudConsentGiven); };
  env.mlxPort = [] { return MLXEngineManager::resolvedPortSnapshot(); };
  env.mainQueue = mainQueue;
  return env;
}

std::string LLMManager::Route::outbound(const std::string& text) const {
  return isLocal ? text : SecretRedactor::redact(text);
}

// Joins the parts as given: "ollama", "llama3" and no address give "ollama|llama3|default".
// sendRoute compares these strings exactly, so another spelling of the same address counts as
// another destination.
std::string LLMManager::routeDestinationID(const std::string& providerTypeString, const std::string& modelIdentifier,
                                           const std::optional<std::string>& baseURL) {
  return providerTypeString + "|" + modelIdentifier + "|" + baseURL.value_or("default");
}

LLMManager::LLMManager(std::string systemPrompt, SavedServers savedServers, SavedServersUnreadable unreadable,
                       RouteEnvironment environment)
    : systemPrompt_(std::move(systemPrompt)),
      savedServers_(std::move(savedServers)),
      savedServersUnreadable_(std::move(unreadable)),
      environment_(std::move(environment)) {
  // Empty callables get the cautious answer: no servers, no consent, no port. configuration gets
  // no substitute and must be supplied, because building a route calls it.
  if (!savedServers_) savedServers_ = [] { return std::vector<CustomServer>(); };
  if (!savedServersUnreadable_) savedServersUnreadable_ = [] { return false; };
  if (!environment_.cloudConsentGiven) environment_.cloudConsentGiven = [] { return false; };
  if (!environment_.mlxPort) environment_.mlxPort = [] { return std::optional<std::uint16_t>(); };
}

std::shared_ptr<LLMManager> LLMManager::create(const std::string& providerTypeString,
                                               const std::string& modelIdentifier, std::string systemPrompt,
                                               SavedServers savedServers, SavedServersUnreadable unreadable,
                                               RouteEnvironment environment) {
  // The constructor is private, so make_shared cannot reach it. Shared ownership is required,
  // since weak_from_this is used for hooks and streams.
  std::shared_ptr<LLMManager> manager(
      new LLMManager(std::move(systemPrompt), std::move(savedServers), std::move(unreadable), std::move(environment)));
  // No lock is needed while no other thread can know the manager. If building throws, the manager
  // is destroyed and the caller gets the error.
  manager->installedRoute_ = manager->buildRoute(providerTypeString, modelIdentifier);
  return manager;
}

std::shared_ptr<LLMManager> LLMManager::unavailable(const std::string& providerTypeString,
                                                    const std::string& modelIdentifier, std::string systemPrompt,
                                                    std::exception_ptr error, SavedServers savedServers,
                                                    SavedServersUnreadable unreadable, RouteEnvironment environment) {
  std::shared_ptr<LLMManager> manager(
      new LLMManager(std::move(systemPrompt), std::move(savedServers), std::move(unreadable), std::move(environment)));
  manager->installedRoute_ = manager->unavailableRoute(providerTypeString, modelIdentifier, std::move(error));
  return manager;
}

LLMManager::Route LLMManager::buildRoute(const std::string& providerTypeString,
                                         const std::string& modelIdentifier) const {
  const LLMConfiguration llm = environment_.configuration();
  const ProviderType type = LLMProviderFactory::providerType(providerTypeString);
  Route route;
  route.isLocal = LocalDestination::isLocal(type, llm.baseURL);
  // The port is read once, so the address the provider gets and the port recorded in the route
  // agree.
  if (type == ProviderType::mlx) route.managedMLXPort = environment_.mlxPort();
  route.provider = makeProvider(providerTypeString, modelIdentifier, llm.baseURL, route.managedMLXPort, savedServers_(),
                                savedServersUnreadable_(), environment_);
  route.destinationID = routeDestinationID(providerTypeString, modelIdentifier, llm.baseURL);
  return route;
}

// isLocal stays false here, so code that tells local from cloud has to look for
// UnavailableProvider first, as sendRoute and routeStatus do.
LLMManager::Route LLMManager::unavailableRoute(const std::string& providerTypeString,
                                               const std::string& modelIdentifier, std::exception_ptr error) const {
  Route route;
  route.provider = std::make_shared<UnavailableProvider>(std::move(error));
  route.destinationID = routeDestinationID(providerTypeString, modelIdentifier, environment_.configuration().baseURL);
  return route;
}

// A request in flight holds its own shared pointer, so the replaced provider lives until the last
// such request lets go of it.
void LLMManager::install(Route route) {
  std::lock_guard lock(routeLock_);
  installedRoute_ = std::move(route);
}

void LLMManager::changeProvider(const std::string& providerTypeString, const std::string& modelIdentifier,
                                std::string systemPrompt) {
  {
    // The block ends the lock before install takes the same mutex, which is not recursive. The new
    // prompt stays in place even if building the route fails.
    std::lock_guard lock(routeLock_);
    systemPrompt_ = std::move(systemPrompt);
  }
  try {
    // The route is built without the lock, so requests arriving meanwhile still use the old one.
    install(buildRoute(providerTypeString, modelIdentifier));
  } catch (...) {
    // The old route is not kept after a failure; otherwise later requests would go on to a
    // destination the caller has just moved away from.
    install(unavailableRoute(providerTypeString, modelIdentifier, std::current_exception()));
    throw;
  }
}

void LLMManager::failClosed(const std::string& providerTypeString, const std::string& modelIdentifier,
                            std::exception_ptr error) {
  install(unavailableRoute(providerTypeString, modelIdentifier, std::move(error)));
}

namespace {

// The saved Bedrock connection's settings: the region of its address and the
// credential mode the configuration names; nothing when either is unusable.
std::optional<BedrockServerConfig> bedrockSettings(ProviderType type, const std::optional<std::string>& baseURL,
                                                   const LLMConfiguration& llm) {
  if (type != ProviderType::bedrock) return std::nullopt;
  const auto region = LLMProviderFactory::bedrockRegionCandidate(baseURL);
  if (!region || !BedrockRequest::isValidRegion(*region) || !llm.activeBedrockCredentialMode) return std::nullopt;
  const auto mode = bedrock_credential_mode::parse(*llm.activeBedrockCredentialMode);
  if (!mode) return std::nullopt;
  return BedrockServerConfig{*region, *mode, llm.activeBedrockProfileName};
}

}  // namespace

// The checks run in order: the named server, then whether this build offers the type, then the key
// source and address. It is static and works on what it is passed, so it needs no lock.
std::shared_ptr<LLMProvider> LLMManager::makeProvider(
    const std::string& providerTypeString, const std::string& modelIdentifier,
    const std::optional<std::string>& baseURL, std::optional<std::uint16_t> mlxPort,
    const std::vector<CustomServer>& savedServers, bool savedServersUnreadable, const RouteEnvironment& environment) {
  const ProviderType type = LLMProviderFactory::providerType(providerTypeString);
  const LLMConfiguration llm = environment.configuration();
  // A server ID left in the configuration is checked for these three types; other types skip the
  // lookup.
  if (llm.activeCustomServerID &&
      (type == ProviderType::openAICompatible || type == ProviderType::azureOpenAI || type == ProviderType::bedrock)) {
    const CustomServer* server = nullptr;
    for (const auto& s : savedServers)
      if (s.id == *llm.activeCustomServerID) {
        server = &s;
        break;
      }
    if (!server) {
      // With an unreadable list, a failed lookup does not prove that the server was removed, so
      // the two cases raise different errors.
      if (savedServersUnreadable) throw NamedServerRouteError::savedListUnreadable();
      throw NamedServerRouteError::missing();
    }
    // The copy carries the type and address this call will use, so the comparison is made against
    // those and not against what the configuration holds.
    LLMConfiguration route = llm;
    route.providerType = LLMProviderFactory::toString(type);
    route.baseURL = baseURL;
    if (NamedServerAddress::isMoved(*server, route, savedServers)) throw NamedServerRouteError::moved(server->name);
  }
  if (!LLMProviderFactory::isAvailableInThisBuild(type))
    throw LLMClientError::notAvailableInThisBuild(std::string(LLMProviderFactory::displayName(type)));

  std::optional<std::string> presetAccount;
  if (llm.activePresetID) presetAccount = PresetKeychain::account(*llm.activePresetID);
  KeySource keys = KeySource::recording(llm.activeCustomServerID, llm.activeCustomServerRequiresKey, presetAccount,
                                        environment.readKey);
  // The managed engine answers where it was last bound, whatever was saved.
  std::optional<std::string> address = baseURL;
  // Without a known port, the address passed in is used for the managed engine too.
  if (type == ProviderType::mlx && mlxPort) address = "http://127.0.0.1:" + std::to_string(*mlxPort) + "/v1";
  return LLMProviderResolver::resolve(type, modelIdentifier, address, keys, bedrockSettings(type, address, llm));
}

LLMManager::Route LLMManager::snapshot() const {
  std::lock_guard lock(routeLock_);
  return installedRoute_;
}

// Each part of a requirement is tested only if set: local() accepts any route on this computer,
// while localDestination("a|b|default") also refuses a local route to "a|c|default". A changed
// route is reported before missing consent. An unavailable route passes the consent test, so its
// caller reaches the placeholder provider and not a consent error.
LLMManager::Route LLMManager::sendRoute(const std::optional<RouteRequirement>& requirement) const {
  Route route = snapshot();
  if (requirement) {
    if ((requirement->onThisMac && !route.isLocal) ||
        (requirement->destinationID && *requirement->destinationID != route.destinationID))
      throw RouteChangedBeforeSend(*requirement, route.destinationID);
  }
  // Fail closed: nothing leaves the computer without the user's consent.
  if (!route.isLocal && !dynamic_cast<UnavailableProvider*>(route.provider.get()) && !environment_.cloudConsentGiven())
    throw LLMClientError::cloudConsentRequired();
  return route;
}

AIRequestGauge& LLMManager::gauge() const { return ownGauge_ ? *ownGauge_ : AIRequestGauge::shared(); }

// ownGauge_ has no lock, so it should be set before requests start. A null pointer returns the
// manager to the shared gauge.
void LLMManager::setGauge(std::shared_ptr<AIRequestGauge> gauge) { ownGauge_ = std::move(gauge); }

// Wraps a blocking request so that the gauge goes down again on failure as well as on success. The
// outcome is noted before end(), so without a main queue the hook runs while the request still
// counts.
template <class Work>
std::string LLMManager::counted(const Route& route, Work work) {
  gauge().begin();
  try {
    std::string answer = work(*route.provider);
    noteAnswer(answer, route.provider.get());
    gauge().end();
    return answer;
  } catch (...) {
    noteFailure(std::current_exception(), route.provider.get());
    gauge().end();
    throw;
  }
}

std::string LLMManager::generateResponse(const std::string& prompt, const std::optional<RouteRequirement>& requiring) {
  const Route route = sendRoute(requiring);
  const std::string outgoing = route.outbound(prompt);
  // The lambda refers to outgoing by reference, which holds because counted runs it before
  // returning.
  return counted(
      route, [&](LLMProvider& p) { return p.generateResponse(outgoing, generationMaxTokens, generationTemperature); });
}

std::string LLMManager::generateResponse(const std::string& prompt, bool ephemeral, int maxTokens,
                                         const std::optional<RouteRequirement>& requiring, std::stop_token stop) {
  const Route route = sendRoute(requiring);
  const std::string outgoing = route.outbound(prompt);
  return counted(route, [&](LLMProvider& p) {
    // When stop ends the request, the cancellation passes through counted to the caller, but
    // noteFailure keeps it from the failure hook.
    return p.generateStoppableResponse(outgoing, maxTokens, generationTemperature, ephemeral, stop);
  });
}

std::string LLMManager::generateStandalone(const std::string& prompt, int maxTokens,
                                           const std::optional<RouteRequirement>& requiring, std::stop_token stop) {
  const Route route = sendRoute(requiring);
  const std::string outgoing = route.outbound(prompt);
  return counted(route, [&](LLMProvider& p) {
    return p.generateStoppableStandaloneResponse(outgoing, maxTokens, generationTemperature, stop);
  });
}

std::string LLMManager::translateToCommand(const std::string& request, std::stop_token stop) {
  const Route route = sendRoute(std::nullopt);
  const std::string outgoing = route.outbound(request);
  return counted(route, [&](LLMProvider& p) { return p.stoppableTranslateToCommand(outgoing, stop); });
}

std::string LLMManager::analyzeError(const std::string& command, const std::string& errorMessage) {
  const Route route = sendRoute(std::nullopt);
  // Command and error text both go out, so each is prepared for the route.
  const std::string c = route.outbound(command), e = route.outbound(errorMessage);
  return counted(route, [&](LLMProvider& p) { return p.analyzeError(c, e); });
}

TextStream LLMManager::streamResponse(const std::string& prompt, int maxTokens, float temperature) {
  return streamThrough(prompt, maxTokens, temperature, false);
}

TextStream LLMManager::streamStandalone(const std::string& prompt, int maxTokens, float temperature) {
  return streamThrough(prompt, maxTokens, temperature, true);
}

// A refused send comes back as a stream holding the error text, not as an exception, and does not
// reach the failure hook. Of the streams started here, failures are reported to the hook; answers
// are not.
TextStream LLMManager::streamThrough(const std::string& prompt, int maxTokens, float temperature, bool standalone) {
  Route route;
  try {
    route = sendRoute(std::nullopt);
  } catch (const std::exception& e) {
    // The text is copied out because the exception is gone once this block ends, while the
    // producer may still need the words.
    const std::string text = e.what();
    return TextStream::start([text](TextStream::Continuation& out) { out.yield(text); });
  }
  // A weak reference keeps a long stream from prolonging the manager's life. The raw provider
  // pointer serves for comparison and is not dereferenced.
  std::weak_ptr<LLMManager> weak = weak_from_this();
  const LLMProvider* from = route.provider.get();
  FailureHandler failed = [weak, from](std::exception_ptr error) {
    if (auto self = weak.lock()) self->noteFailure(error, from);
  };
  auto stream = standalone
                    ? route.provider->streamStandaloneResponse(route.outbound(prompt), maxTokens, temperature, failed)
                    : route.provider->generateStreamingResponse(route.outbound(prompt), maxTokens, temperature, failed);
  return gauge().trackStream(std::move(stream));
}

TextStream LLMManager::streamTranslation(const std::string& request) {
  Route route;
  try {
    route = sendRoute(std::nullopt);
  } catch (...) {
    return TextStream::finished();  // the caller falls back to translateToCommand, which says why
  }
  auto tracked = gauge().trackStream(route.provider->streamTranslateToCommand(route.outbound(request)));
  {
    std::lock_guard lock(answerLock_);
    // Without a hook the stream needs no collecting wrapper. A hook armed after this point gets
    // nothing from this stream.
    if (!armedOnAnswered_) return tracked;
  }
  std::weak_ptr<LLMManager> weak = weak_from_this();
  const LLMProvider* from = route.provider.get();
  // The producer shares ownership of the upstream, which has to live for as long as it is being
  // read.
  auto upstream = std::make_shared<TextStream>(std::move(tracked));
  return TextStream::start([weak, from, upstream](TextStream::Continuation& out) {
    // Passes a consumer's cancellation on to the upstream while the loop may be waiting in next().
    // If stop was already requested, the callback runs at once.
    std::stop_callback forward(out.stopToken(), upstream->canceller());
    std::string collected;
    while (auto piece = upstream->next()) {
      // Collecting comes first, because yield moves the text out of piece.
      collected += *piece;
      out.yield(std::move(*piece));
    }
    // A cancelled stream holds a partial text, which must not be reported as an answer.
    if (out.isCancelled()) return;
    if (auto self = weak.lock()) self->noteAnswer(collected, from);
  });
}

// Both act on the provider installed at this moment; a request still running on a replaced one is
// not affected.
float LLMManager::getContextUsage() { return snapshot().provider->getContextUsage(); }
void LLMManager::clearContext() { snapshot().provider->clearContext(); }

bool LLMManager::isLocal() const { return snapshot().isLocal; }
std::string LLMManager::destinationID() const { return snapshot().destinationID; }
std::optional<std::uint16_t> LLMManager::managedMLXPort() const { return snapshot().managedMLXPort; }
std::shared_ptr<LLMProvider> LLMManager::provider() const { return snapshot().provider; }

AIRouteStatus LLMManager::routeStatus() const {
  const Route route = snapshot();
  // Tested before isLocal, since an unavailable route has isLocal false and would otherwise be
  // shown as cloud.
  if (auto* u = dynamic_cast<UnavailableProvider*>(route.provider.get()))
    return {AIRouteStatus::Unavailable{u->description()}};
  if (route.isLocal) return {AIRouteStatus::Local{}};
  return {AIRouteStatus::Cloud{}};
}

std::optional<std::string> LLMManager::getSystemPrompt() const {
  std::lock_guard lock(routeLock_);
  if (systemPrompt_.empty()) return std::nullopt;
  return systemPrompt_;
}

// The hook stays armed and runs for each reported answer until it is replaced; an empty function
// disarms it.
void LLMManager::armOnAnswered(std::function<void()> hook) {
  std::lock_guard lock(answerLock_);
  armedOnAnswered_ = std::move(hook);
}

void LLMManager::armOnRequestFailed(std::function<void(std::exception_ptr)> hook) {
  std::lock_guard lock(answerLock_);
  armedOnRequestFailed_ = std::move(hook);
}

// Callers must hold neither lock: without a main queue the work runs right here, and it takes both
// mutexes in turn.
void LLMManager::deliver(std::function<void()> work) {
  if (environment_.mainQueue)
    environment_.mainQueue->post(std::move(work));
  else
    work();
}

void LLMManager::noteAnswer(const std::string& answer, const LLMProvider* from) {
  {
    std::lock_guard lock(answerLock_);
    if (!armedOnAnswered_) return;
  }
  // A blank answer does not count as an answer, so the hook stays silent for it.
  if (text::trimWhitespaceAndNewlines(answer).empty()) return;
  std::weak_ptr<LLMManager> weak = weak_from_this();
  // The work may run much later, so it looks again for the manager, the installed provider and the
  // hook instead of relying on what was true when the answer came.
  deliver([weak, from] {
    auto self = weak.lock();
    if (!self || self->snapshot().provider.get() != from) return;  // the route was replaced meanwhile
    std::function<void()> hook;
    {
      std::lock_guard lock(self->answerLock_);
      // Copying the hook lets it run unlocked, so it may itself call armOnAnswered without
      // blocking on answerLock_. The hook armed at delivery runs, even if another was armed when
      // the answer arrived.
      hook = self->armedOnAnswered_;
    }
    if (hook) hook();
  });
}

void LLMManager::noteFailure(std::exception_ptr error, const LLMProvider* from) {
  // A request the caller stopped says nothing about the connection, so it is not reported.
  if (isCancellation(error)) return;
  {
    std::lock_guard lock(answerLock_);
    if (!armedOnRequestFailed_) return;
  }
  std::weak_ptr<LLMManager> weak = weak_from_this();
  deliver([weak, from, error] {
    auto self = weak.lock();
    if (!self) return;
    const auto provider = self->snapshot().provider;
    // Failures of the unavailable placeholder are dropped too; its reason can be read through
    // routeStatus.
    if (provider.get() != from || dynamic_cast<UnavailableProvider*>(provider.get())) return;
    std::function<void(std::exception_ptr)> hook;
    {
      std::lock_guard lock(self->answerLock_);
      hook = self->armedOnRequestFailed_;
    }
    if (hook) hook(error);
  });
}

}  // namespace korvex
