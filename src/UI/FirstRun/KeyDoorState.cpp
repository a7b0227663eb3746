#include "UI/FirstRun/KeyDoorState.hpp"

#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"
#include "UI/InputBar/AIRouteDisplay.hpp"

namespace korvex {

namespace {

using LLMProviderFactory::ProviderType;

// The vendors' published key formats. Anthropic's API keys, then OpenAI's
// project, service-account and admin keys, each a longer form of its
// generic secret-key prefix.
constexpr std::string_view kAnthropicPrefix = "sk-ant-";
constexpr std::string_view kOpenAIGeneric = "sk-";
constexpr std::string_view kOpenAIKeyPrefixes[] = {"sk-proj-", "sk-svcacct-", "sk-admin-"};

bool isKeyScalar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

KeyDoorState KeyDoorState::initial(ProviderType activeProviderType) {
  KeyDoorState state;
  state.provider = activeProviderType == ProviderType::anthropic ? Provider::claude : Provider::openAI;
  return state;
}

ProviderType KeyDoorState::providerType(Provider provider) {
  return provider == Provider::claude ? ProviderType::anthropic : ProviderType::openAI;
}

std::string KeyDoorState::displayName(Provider provider) { return provider == Provider::claude ? "Claude" : "OpenAI"; }

std::string KeyDoorState::keyHint(Provider provider) {
  for (const auto& preset : ConnectionPresets::all())
    if (preset.providerType == providerType(provider)) return preset.keyHint;
  return "";
}

bool KeyDoorState::isBareKey(std::string_view text) {
  const std::string_view key = text::trimWhitespaceAndNewlines(text);
  if (key.empty()) return false;
  for (unsigned char c : key)
    if (!isKeyScalar(c)) return false;
  return true;
}

std::optional<KeyDoorState::KeyOwner> KeyDoorState::owner(std::string_view key,
                                                          const std::vector<ConnectionPreset>& presets) {
  const std::string_view k = text::trimWhitespaceAndNewlines(key);
  if (k.starts_with(kAnthropicPrefix)) return KeyOwner{KeyOwner::OfProvider{Provider::claude}};
  for (std::string_view prefix : kOpenAIKeyPrefixes)
    if (k.starts_with(prefix)) return KeyOwner{KeyOwner::OfProvider{Provider::openAI}};
  for (const auto& preset : presets) {
    if (preset.providerType != ProviderType::openAICompatible || !std::string_view(preset.keyHint).ends_with("..."))
      continue;
    const std::string_view stem = std::string_view(preset.keyHint).substr(0, preset.keyHint.size() - 3);
    if (stem.size() < 4 || stem == kOpenAIGeneric) continue;
    if (k.starts_with(stem)) return KeyOwner{KeyOwner::OfPreset{preset.displayName}};
  }
  if (k.starts_with(kOpenAIGeneric)) return KeyOwner{KeyOwner::OfProvider{Provider::openAI}};
  return std::nullopt;
}

std::optional<std::string> KeyDoorState::mismatch() const {
  if (text::trimWhitespaceAndNewlines(field.text).empty()) return std::nullopt;
  const auto found = owner(field.text, ConnectionPresets::all());
  if (!found) return std::nullopt;
  if (const auto* preset = std::get_if<KeyOwner::OfPreset>(&found->value))
    return "That looks like a key for " + preset->name + " \u2014 set it up under More\u2026";
  const Provider p = std::get<KeyOwner::OfProvider>(found->value).provider;
  if (p == provider) return std::nullopt;
  return "That looks like a key for " + displayName(p) + " \u2014 choose " + displayName(p) + " above.";
}

std::optional<KeyDoorState::Caption> KeyDoorState::caption() const {
  if (!text::trimWhitespaceAndNewlines(field.text).empty() && !isBareKey(field.text))
    return Caption{"Paste only the key itself \u2014 no quotes, name or \u201CBearer\u201D.", true};
  if (auto sentence = mismatch()) return Caption{std::move(*sentence), true};
  const std::string p = displayName(provider);
  if (step.is<Step::Saving>()) return Caption{"Saving the key and checking\u2026", false};
  if (const auto* away = std::get_if<Step::SwitchedAway>(&step.value))
    return Caption{"The key is saved. You switched to " + away->to + " meanwhile \u2014 to use " + p +
                       ", choose it in Settings \u25B8 AI.",
                   false};
  if (const auto* failed = std::get_if<Step::KeychainFailed>(&step.value)) {
    if (failed->outcome == APIKeyStore::WriteOutcome::failed)
      return Caption{"The key couldn\u2019t be written to your keyring, and no key is saved for this provider now. "
                     "Your AI connection was not changed. Click Save key & check to try again.",
                     true};
    return Caption{"The key couldn\u2019t be written to your keyring, so your AI connection was not changed. Unlock "
                   "the keyring or allow access when Linux asks, then click Save key & check again.",
                   true};
  }
  if (const auto* none = std::get_if<Step::NoModel>(&step.value)) {
    if (!none->failure)
      return Caption{"Korvex couldn\u2019t find a chat model in " + p +
                         "\u2019s list for this key. Choose one in "
                         "Settings \u25B8 AI (More\u2026).",
                     true};
    return Caption{noModelSentence(*none->failure, provider), true};
  }
  return std::nullopt;
}

std::string KeyDoorState::noModelSentence(const ReadinessFailure& failure, Provider provider) {
  const std::string p = displayName(provider);
  using Kind = ReadinessFailure::Kind;
  switch (failure.kind) {
    case Kind::keyUnreadable:
      return "Korvex couldn\u2019t read the " + p +
             " key from your keyring. Unlock the keyring, then click Save key & "
             "check again.";
    case Kind::timedOut:
      return p + " didn\u2019t answer within " + std::to_string(failure.number) +
             " seconds. Click Save key & check to try again.";
    case Kind::providerError:
      if (failure.number == 429)
        return p + " is rate-limiting you \u2014 wait a moment, then click Save key & check again.";
      return p + " answered with an error (HTTP " + std::to_string(failure.number) +
             "). Click Save key & check again in a moment.";
    case Kind::keyRejected: return p + " rejected the API key. Fix the key and save again.";
    case Kind::unreachable:
      return "Couldn\u2019t reach " + p + " \u2014 you may be offline. Click Save key & check to try again.";
    default: break;
  }
  const ReadinessTime distantPast{};
  return AIReadinessPresentation::copy(AIReadiness{AIReadiness::Failed{failure, distantPast}}, p,
                                       providerType(provider), false, distantPast,
                                       AIRouteStatus{AIRouteStatus::Cloud{}}, false);
}

void KeyDoorState::selectProvider(Provider p) {
  if (p == provider || step.is<Step::Saving>()) return;
  provider = p;
  const auto found = owner(field.text, ConnectionPresets::all());
  const auto* of = found ? std::get_if<KeyOwner::OfProvider>(&found->value) : nullptr;
  // The pasted key stays only when it is the newly chosen vendor's.
  if (!of || of->provider != p) field = SettingsKeyField::empty();
  step = {Step::Idle{}};
}

void KeyDoorState::userTyped(const std::string& text) {
  if (step.is<Step::Saving>() || text == field.text) return;
  field.userTyped(text);
  if (!step.is<Step::Idle>() && !step.is<Step::Consent>()) step = {Step::Idle{}};
}

bool KeyDoorState::canSave() const {
  const bool stepAllows = step.is<Step::Idle>() || step.is<Step::KeychainFailed>() || step.is<Step::NoModel>() ||
                          step.is<Step::SwitchedAway>();
  return field.edited &&
         (!text::trimWhitespaceAndNewlines(field.text).empty() || field.loaded == SettingsKeyField::Loaded::key) &&
         isBareKey(field.text) && !mismatch() && stepAllows;
}

KeyDoorState::SaveStart KeyDoorState::beginSave(bool consentGiven) {
  if (!canSave()) return {SaveStart::NotReady{}};
  if (!consentGiven) {
    step = {Step::Consent{}};
    return {SaveStart::AskConsent{}};
  }
  step = {Step::Saving{}};
  return {SaveStart::Save{provider, field.text}};
}

void KeyDoorState::readinessChanged(const AIReadiness& readiness, ProviderType activeType, bool checkDeferred) {
  const bool checking = step.is<Step::Checking>();
  if (!checking && !step.is<Step::Connected>()) return;
  if (activeType != providerType(provider)) {
    step = {Step::Idle{}};
    return;
  }
  std::visit(Overload{
                 [](const AIReadiness::Checking&) {},
                 [&](const AIReadiness::Unverified&) {
                   if (!(checking && checkDeferred)) step = {Step::Idle{}};
                 },
                 [&](const AIReadiness::Working&) { step = {Step::Connected{}}; },
                 [&](const AIReadiness::Failed&) { step = {Step::Idle{}}; },
                 [&](const AIReadiness::ConsentPending&) { step = {Step::Idle{}}; },
             },
             readiness.value);
}

}  // namespace korvex
