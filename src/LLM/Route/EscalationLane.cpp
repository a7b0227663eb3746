/*
 * Turns the saved escalation settings into a lane a caller can send to. The path has two steps:
 * the settings are first matched to a catalog entry, giving a candidate with model, address and
 * key source, and the candidate then has its provider built. A provider whose destination is not
 * local is wrapped in a gate that asks for consent again at each request, so a withdrawn consent
 * takes effect with the next one. Settings that cannot be used give no candidate, while a provider
 * that cannot be built raises an error.
 */
#include "LLM/Route/EscalationLane.hpp"

#include "Configuration/AppDefaults.hpp"
#include "Connections/CustomServerKeychain.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Text.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

namespace {

// Refuses in the form each kind of call can carry: blocking calls throw, streams with a failure
// handler report to it and end empty, and a plain response stream yields the error text. A new
// request method in LLMProvider needs its own check here before it forwards.
class ConsentGatedProvider final : public LLMProvider {
 public:
  ConsentGatedProvider(std::shared_ptr<LLMProvider> inner, std::function<bool()> consent)
      : inner_(std::move(inner)), consent_(std::move(consent)) {}

  std::string generateResponse(const std::string& p, int m, float t) override {
    require();
    return inner_->generateResponse(p, m, t);
  }
  std::string generateResponse(const std::string& p, int m, float t, bool e) override {
    require();
    return inner_->generateResponse(p, m, t, e);
  }
  std::string generateStoppableResponse(const std::string& p, int m, float t, bool e, std::stop_token s) override {
    require();
    return inner_->generateStoppableResponse(p, m, t, e, std::move(s));
  }
  TextStream generateStreamingResponse(const std::string& p, int m, float t) override {
    // This overload has no handler to report to, so the refusal becomes the stream's single piece
    // of text.
    if (!consent_()) return refusedStream();
    return inner_->generateStreamingResponse(p, m, t);
  }
  TextStream generateStreamingResponse(const std::string& p, int m, float t, FailureHandler f) override {
    if (!consent_()) {
      // The handler may be empty. If present it runs here, before the caller has received the
      // finished stream.
      if (f) f(std::make_exception_ptr(LLMClientError::cloudConsentRequired()));
      return TextStream::finished();
    }
    return inner_->generateStreamingResponse(p, m, t, std::move(f));
  }
  std::string generateStandaloneResponse(const std::string& p, int m, float t) override {
    require();
    return inner_->generateStandaloneResponse(p, m, t);
  }
  TextStream streamStandaloneResponse(const std::string& p, int m, float t, FailureHandler f) override {
    if (!consent_()) {
      if (f) f(std::make_exception_ptr(LLMClientError::cloudConsentRequired()));
      return TextStream::finished();
    }
    return inner_->streamStandaloneResponse(p, m, t, std::move(f));
  }
  std::string generateStoppableStandaloneResponse(const std::string& p, int m, float t, std::stop_token s) override {
    require();
    return inner_->generateStoppableStandaloneResponse(p, m, t, std::move(s));
  }
  std::string translateToCommand(const std::string& n) override {
    require();
    return inner_->translateToCommand(n);
  }
  std::string stoppableTranslateToCommand(const std::string& n, std::stop_token s) override {
    require();
    return inner_->stoppableTranslateToCommand(n, std::move(s));
  }
  TextStream streamTranslateToCommand(const std::string& n) override {
    // Ends without a piece, because text yielded here would be read as part of the translated
    // command.
    if (!consent_()) return TextStream::finished();
    return inner_->streamTranslateToCommand(n);
  }
  std::string analyzeError(const std::string& c, const std::string& e) override {
    require();
    return inner_->analyzeError(c, e);
  }
  // These two take no text from the caller, so they are forwarded without asking for consent.
  float getContextUsage() override { return inner_->getContextUsage(); }
  void clearContext() override { inner_->clearContext(); }

 private:
  // consent_ must hold a callable, since it is called without a test. buildLane puts in a default
  // before it wraps a provider.
  void require() const {
    if (!consent_()) throw LLMClientError::cloudConsentRequired();
  }
  static TextStream refusedStream() {
    return TextStream::start(
        [](TextStream::Continuation& out) { out.yield(LLMClientError::cloudConsentRequired().errorDescription()); });
  }
  std::shared_ptr<LLMProvider> inner_;
  std::function<bool()> consent_;
};

}  // namespace

std::shared_ptr<LLMProvider> consentGated(std::shared_ptr<LLMProvider> inner, std::function<bool()> cloudConsentGiven) {
  return std::make_shared<ConsentGatedProvider>(std::move(inner), std::move(cloudConsentGiven));
}

// Gives nullopt, not an error, when the connection is unset, no longer listed or lacks something
// it needs.
std::optional<EscalationTargetCandidate> EscalationTargetCandidate::resolve(
    const LLMConfiguration& llm, const std::vector<CustomServer>& servers, const std::vector<ConnectionPreset>& presets,
    const std::function<std::optional<std::string>(const std::string&)>& readPresetKey,
    KeySource::ReadOutcome readKey) {
  if (!llm.escalationConnectionID || !llm.escalationModel) return std::nullopt;
  // Trimming only tests for a blank name; the candidate later receives the model text as it was
  // saved.
  if (text::trimSpacesAndTabs(*llm.escalationModel).empty()) return std::nullopt;
  const auto entries = ConnectionCatalog::entries(presets, servers);
  // Points into entries, which therefore has to stay alive and unchanged until the function
  // returns.
  const ConnectionEntry* entry = nullptr;
  for (const auto& e : entries)
    if (e.id == *llm.escalationConnectionID) {
      entry = &e;
      break;
    }
  if (!entry) return std::nullopt;
  // A supplied readKey replaces the production key lookup for whichever kind of connection is
  // found below.
  auto keys = [&](std::optional<Uuid> server, bool requiresKey, std::optional<std::string> account) {
    if (readKey) return KeySource::recording(server, requiresKey, std::move(account), readKey);
    return KeySource::production(server, requiresKey, std::move(account));
  };
  EscalationTargetCandidate c;
  c.model = *llm.escalationModel;
  c.providerType = entry->providerType;
  c.displayName = entry->displayName;
  if (std::holds_alternative<ConnectionEntry::ManagedLocal>(entry->source)) {
    c.keySource = keys(std::nullopt, false, std::nullopt);
    return c;
  }
  if (auto* p = std::get_if<ConnectionEntry::Preset>(&entry->source)) {
    const ConnectionPreset* preset = nullptr;
    for (const auto& row : presets)
      if (row.id == p->id) {
        preset = &row;
        break;
      }
    if (!preset) return std::nullopt;
    // Presets of other provider types are accepted without an address or a stored key; the checks
    // below apply to OpenAI-compatible ones.
    if (preset->providerType != ProviderType::openAICompatible) {
      c.baseURL = preset->baseURL;
      c.keySource = keys(std::nullopt, false, std::nullopt);
      return c;
    }
    if (preset->id == "custom" || !preset->baseURL) return std::nullopt;
    const std::string account = PresetKeychain::account(preset->id);
    // The key is read just to see that it exists and is not blank. The candidate carries the
    // account name in its key source, not this value.
    auto key = readPresetKey(account);
    if (!key || text::trimSpacesAndTabs(*key).empty()) return std::nullopt;
    c.baseURL = preset->baseURL;
    c.keySource = keys(std::nullopt, false, account);
    return c;
  }
  // std::get throws if the entry holds another alternative, so a new kind of source must be
  // handled above this line.
  const auto& id = std::get<ConnectionEntry::Custom>(entry->source).id;
  for (const auto& s : servers)
    if (s.id == id) {
      c.baseURL = s.baseURL;
      // The saved server's own name replaces the one taken from the catalog entry.
      c.displayName = s.name;
      c.keySource = keys(s.id, s.requiresKey, std::nullopt);
      c.bedrock = s.bedrock;
      return c;
    }
  return std::nullopt;
}

EscalationLane EscalationTargetCandidate::buildLane(std::function<bool()> cloudConsentGiven) const {
  // A candidate carries no port for the managed engine, so this type is refused before the
  // resolver is asked.
  if (providerType == ProviderType::mlx) throw LLMClientError::missingBaseURL("managed MLX");
  auto provider = LLMProviderResolver::resolve(providerType, model, baseURL, keySource, bedrock);
  EscalationLane lane;
  lane.isLocal = LocalDestination::isLocal(providerType, baseURL);
  // The default reads the stored setting at each call instead of capturing its value now, which
  // lets a built lane follow later changes.
  if (!cloudConsentGiven)
    cloudConsentGiven = [] { return AppDefaults::store().boolean(DefaultsKeys::cloudConsentGiven); };
  lane.provider = lane.isLocal ? provider : consentGated(std::move(provider), std::move(cloudConsentGiven));
  lane.destinationID = destinationID(providerType, model, baseURL);
  lane.displayName = displayName;
  return lane;
}

// Builds "type|model|address" with the model reduced to what tells destinations apart. For
// claudeCodeCLI, " Claude-Opus " is trimmed and lowercased, contains "opus" and gives "opus"; a
// name without it gives "sonnet". Types that do not use baseURL here keep "default" as the
// address. LLMManager::routeDestinationID joins its parts unnormalized, so the two results need
// not be equal for one destination.
std::string EscalationTargetCandidate::destinationID(ProviderType type, const std::string& model,
                                                     const std::optional<std::string>& baseURL) {
  std::string modelPart = model, addressPart = "default";
  switch (type) {
    case ProviderType::openAICompatible:
    case ProviderType::azureOpenAI:
    case ProviderType::bedrock:
    case ProviderType::mlx:
      if (baseURL) addressPart = looseAddress(*baseURL, true);
      break;
    case ProviderType::claudeCodeCLI:
      modelPart = text::lowercase(text::trimWhitespace(model)).find("opus") != std::string::npos ? "opus" : "sonnet";
      break;
    case ProviderType::codexCLI: modelPart = "cli"; break;
    default: break;
  }
  return LLMProviderFactory::toString(type) + "|" + modelPart + "|" + addressPart;
}

}  // namespace korvex
