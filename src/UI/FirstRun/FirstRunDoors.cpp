/*
 * Turns one snapshot of what was found on this computer into the ordered list of doors and the
 * words on them. doors() puts the subscription door first when there is a tool for it, then the
 * key door, then the local door, whose state localState() picks by a fixed precedence. The text
 * and sign-in functions work from such values and the readiness passed in. Nothing here changes
 * shared state, so a caller may ask again after each change and simply replace what it showed
 * before.
 */
#include "UI/FirstRun/FirstRunDoors.hpp"

#include <algorithm>

#include "Platform/Overload.hpp"
#include "UI/InputBar/AIRouteDisplay.hpp"

namespace korvex::FirstRunDoors {

namespace {

bool contains(const std::vector<ProviderType>& list, ProviderType type) {
  return std::find(list.begin(), list.end(), type) != list.end();
}

// The first matching test wins, so the order of the lines is the rule. With a server that answered
// false, an engine on disk and downloads allowed, the result is StartInstalled and not
// OfferDownload.
LocalDoorState localState(const Detection& d) {
  // A failure outranks a download that is still shown as running.
  if (d.localFailure) return {LocalDoorState::Failed{*d.localFailure}};
  if (d.downloadInProgress) return {LocalDoorState::Downloading{}};
  // An unset value means that no probe has answered yet, which differs from an answer of false.
  // This test must stay before the next line, which dereferences the optional.
  if (!d.ollamaReachable) return {LocalDoorState::Detecting{}};
  if (*d.ollamaReachable) return {LocalDoorState::Reuse{d.ollamaChatModels}};
  if (d.engineInstalledOnDisk) return {LocalDoorState::StartInstalled{}};
  if (d.allowsEngineDownloads) return {LocalDoorState::OfferDownload{}};
  return {LocalDoorState::BringYourOwn{}};
}

}  // namespace

std::vector<DoorModel> doors(const Detection& d) {
  std::vector<DoorModel> list;
  std::vector<ProviderType> tools;
  // Walking cliOrder() instead of the detected list fixes the order and drops duplicates and other
  // types: a detected list of Codex, Claude Code, Codex gives Claude Code, Codex.
  for (ProviderType type : cliOrder())
    if (d.cliTools && contains(*d.cliTools, type)) tools.push_back(type);
  if (!tools.empty()) {
    // Computed in its own statement because the next one moves tools away; a test made after the
    // move could no longer find the active type.
    const bool active = d.activeHasAnswered && contains(tools, d.activeProviderType);
    list.push_back({Door{Door::Subscription{std::move(tools)}}, true, active});
  }
  const bool keyActive = d.activeHasAnswered && (d.activeProviderType == ProviderType::openAI ||
                                                 d.activeProviderType == ProviderType::anthropic);
  // This door needs nothing on the computer, so it is in every list and is not marked as found.
  list.push_back({Door{Door::Key{}}, false, keyActive});
  const LocalDoorState local = localState(d);
  // Only an answering server or an engine already on disk counts as found; a download on offer or
  // under way does not.
  const bool found = local.is<LocalDoorState::Reuse>() || local.is<LocalDoorState::StartInstalled>();
  // The managed engine does not make the local door the active one.
  const bool localActive = d.activeHasAnswered && d.activeProviderType == ProviderType::ollama;
  list.push_back({Door{Door::Local{local}}, found, localActive});
  return list;
}

std::string title(const Door& door) {
  return std::visit(Overload{
                        [](const Door::Subscription& s) -> std::string {
                          // The whole list is compared, so a tool is named only when it is the
                          // only one. With both tools present neither comparison holds and the
                          // general title is used.
                          if (s.tools == std::vector{ProviderType::claudeCodeCLI})
                            return "Use my Claude Code subscription";
                          if (s.tools == std::vector{ProviderType::codexCLI}) return "Use my Codex subscription";
                          return "Use my subscription";
                        },
                        [](const Door::Key&) -> std::string { return "Paste an OpenAI or Claude key"; },
                        [](const Door::Local&) -> std::string { return "Run AI on this computer"; },
                    },
                    door.value);
}

std::string toolName(ProviderType type) {
  switch (type) {
    case ProviderType::claudeCodeCLI: return "Claude Code";
    case ProviderType::codexCLI: return "Codex";
    default: return std::string(LLMProviderFactory::displayName(type));
  }
}

std::string useButtonTitle(ProviderType type) { return "Use " + toolName(type); }

// The size hint appears only in the OfferDownload sentence; in the other states it is ignored.
std::string localSentence(const LocalDoorState& state, const std::optional<std::string>& downloadSizeHint) {
  using S = LocalDoorState;
  using Kind = CatalogRowPresentation::FailureKind;
  return std::visit(Overload{
                        [](const S::Detecting&) -> std::string { return "Checking for local AI\u2026"; },
                        [](const S::Reuse& r) -> std::string {
                          // Counts of zero or less share the sentence that asks for a model, one
                          // gets the singular, and from two on the number is written out.
                          if (r.chatModels <= 0)
                            return "Ollama is running here but has no chat model yet \u2014 pick one to use it.";
                          if (r.chatModels == 1)
                            return "Ollama is running here with 1 chat model \u2014 nothing leaves your computer.";
                          return "Ollama is running here with " + std::to_string(r.chatModels) +
                                 " chat models \u2014 nothing leaves your computer.";
                        },
                        [](const S::StartInstalled&) -> std::string {
                          return "Local AI is installed \u2014 start it to run fully on your computer.";
                        },
                        [&](const S::OfferDownload&) -> std::string {
                          std::string text = "Korvex can download Ollama and a model sized for this computer";
                          // A hint of "~2 GB" becomes " (~2 GB)"; without a hint the sentence
                          // closes up and leaves no empty parentheses.
                          if (downloadSizeHint) text += " (" + *downloadSizeHint + ")";
                          return text + " \u2014 nothing leaves your computer.";
                        },
                        [](const S::BringYourOwn&) -> std::string {
                          return "Run AI fully on-device with your own Ollama \u2014 nothing leaves your computer.";
                        },
                        [](const S::Downloading&) -> std::string { return "Setting up local AI\u2026"; },
                        [](const S::Failed& f) -> std::string {
                          switch (f.kind) {
                            case Kind::integrityFailed: return "The downloaded engine failed verification.";
                            case Kind::diskFull: return "Not enough free disk space to set up local AI.";
                            case Kind::offline: return "You appear to be offline.";
                            // Failure kinds without a sentence of their own end here, so a new
                            // kind still gets readable text.
                            default: return "Setting up local AI didn\u2019t finish.";
                          }
                        },
                    },
                    state.value);
}

// A sign-in is offered only if the active type is among the door's tools and the readiness calls
// for signing in. A tool that is listed but not active gets none, since the readiness speaks of
// the active connection.
std::optional<SignIn> signIn(const std::vector<ProviderType>& tools, ProviderType activeProviderType,
                             const AIReadiness& readiness) {
  if (!contains(tools, activeProviderType)) return std::nullopt;
  if (AIReadinessPresentation::fix(readiness) != AIReadinessPresentation::Fix::signIn) return std::nullopt;
  if (activeProviderType == ProviderType::claudeCodeCLI) return SignIn{activeProviderType, "claude /login"};
  if (activeProviderType == ProviderType::codexCLI) return SignIn{activeProviderType, "codex login"};
  return std::nullopt;
}

bool subscriptionIsChecking(const std::vector<ProviderType>& tools, ProviderType activeProviderType,
                            const AIReadiness& readiness) {
  return contains(tools, activeProviderType) && std::holds_alternative<AIReadiness::Checking>(readiness.value);
}

bool showsCheckAgain(bool aiPicked, const AIReadiness& readiness) {
  // Without a picked AI there is nothing to check, whatever the readiness says.
  return aiPicked && (std::holds_alternative<AIReadiness::Unverified>(readiness.value) ||
                      std::holds_alternative<AIReadiness::Failed>(readiness.value));
}

}  // namespace korvex::FirstRunDoors
