/*
 * Brings up the local engine at launch, keeps the model and tool lists current and replaces a
 * chosen model that is no longer offered. Blocking probes and listings go through offMain, whose
 * callback then updates the members and calls onChange; request counters make a late model list
 * give way to a newer one. startLaunchTasks starts the work, and whenLaunchTasksEnd waits on two
 * records, one for the bring-up and one for the model check. Operations pass their continuation
 * along, so a path that dropped it would leave waiters hanging.
 */
#include "App/Engines/EngineLaunch.hpp"

#include <algorithm>

#include "LLM/CLI/CLIToolResolver.hpp"
#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Engines/EngineDecisions.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Route/AIConnectionIdentity.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "LLM/Route/ReadinessRecord.hpp"
#include "Platform/AsyncStream.hpp"
#include "Platform/Text.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

std::vector<ProviderType> EngineLaunch::detectInstalledCLITools() {
  std::vector<ProviderType> found;
  for (const auto& [tool, type] :
       {std::pair{CLITool::claudeCode, ProviderType::claudeCodeCLI}, std::pair{CLITool::codex, ProviderType::codexCLI}})
    if (CLIToolResolver::shared().resolve(tool)) found.push_back(type);
  return found;
}

EngineLaunch::Lister EngineLaunch::defaultLister() {
  return [](ProviderType type, const std::optional<std::string>& key, const std::optional<std::string>& baseURL,
            bool consent, std::stop_token stop) {
    return ModelListing::listAvailableModelsResult(type, key, baseURL, std::move(stop), [consent] { return consent; });
  };
}

// s_ is declared before relay_, so its queue is ready here. relay_ is declared last and therefore
// destroyed first, while the members its callbacks use still exist.
EngineLaunch::EngineLaunch(Services services) : s_(std::move(services)), relay_(s_.mainQueue) {}

// Listings in flight end early; their results go nowhere.
EngineLaunch::~EngineLaunch() = default;

// `work` runs on another thread and must use only what it captured by value; `then` may touch the
// members. Callers therefore copy the shared server pointer, the lister and the settings into
// `work`.
template <class R>
void EngineLaunch::offMain(std::function<R(std::stop_token)> work, std::function<void(R)> then) {
  relay_.run<R>(std::move(work), std::move(then));
}

void EngineLaunch::publish() {
  if (onChange) onChange();
}

// Publishes only on a real change, so setting a flag to the value it has costs no redraw. Two
// flags changed in a row publish twice, and onChange sees the state in between.
void EngineLaunch::set(bool& field, bool value) {
  if (field == value) return;
  field = value;
  publish();
}

void EngineLaunch::dismissUpdateOllamaPrompt() {
  set(showUpdateOllamaPrompt_, false);
  set(ollamaUpdateAvailable_, true);
}

void EngineLaunch::leaveUpdateOllamaPrompt() {
  set(showUpdateOllamaPrompt_, false);
  set(ollamaUpdateAvailable_, false);
}

// --- launch tasks

void EngineLaunch::end(std::optional<LaunchTask>& task) {
  if (!task) return;
  // Marked ended before the waiters run, so one that awaits the same task again is called at once.
  // The list is moved out first because a waiter may reach this task while the loop runs.
  task->ended = true;
  auto waiters = std::move(task->waiters);
  task->waiters.clear();
  for (auto& w : waiters) w();
}

void EngineLaunch::await(std::optional<LaunchTask>& task, Done then) {
  if (!task || task->ended) {
    then();
    return;
  }
  task->waiters.push_back(std::move(then));
}

void EngineLaunch::startLaunchTasks(const std::string& providerType, bool testHost) {
  if (!testHost) {
    if (providerType == "ollama" || providerType == "mlx") {
      // The record must exist before the bring-up starts: the MLX path can finish before it
      // returns, and end() on an empty record does nothing.
      bringUp_.emplace();
      auto ended = [this] { end(bringUp_); };
      if (providerType == "ollama")
        ensureEngineRunningOnLaunch(ended);
      else
        ensureMLXEngineRunningOnLaunch(ended);
    } else {
      ensureInstalledModelSelected();
    }
  }
  // Stored before the refresh starts, since with no keys to use the whole chain can finish within
  // this call.
  modelCheck_.emplace();
  refreshCloudModels([this] {
    // Read again after the cloud lists are in, because the user may have switched meanwhile. For
    // ollama the check ends here: its model is chosen by ensureInstalledModelSelected.
    const std::string type = s_.configuration.getConfiguration().llm.providerType;
    if (type == "ollama") return end(modelCheck_);
    ensureValidModel(type, {}, [this] { end(modelCheck_); });
  });
  refreshCLITools();
}

void EngineLaunch::whenLaunchTasksEnd(Done then) {
  // The model check is looked at only once the bring-up has ended. With both absent or ended,
  // `then` runs before this call returns.
  await(bringUp_, [this, then = std::move(then)]() mutable { await(modelCheck_, std::move(then)); });
}

// --- the local model server

EngineLaunch::EngineState EngineLaunch::probeEngineState(const OllamaServing& ollama,
                                                         const std::function<bool()>& engineInstalled) {
  EngineState state;
  // The refusal is asked first and short-circuits the next line, so a refused server gets no
  // reachability or version request. It then counts as unreachable, with versionOK left false.
  state.refusal = ollama.peerRefusal();
  state.reachable = !state.refusal && ollama.isReachable();
  if (state.reachable) {
    // A server that answers but gives no version keeps versionOK false, just like one below the
    // minimum.
    const auto version = ollama.versionString();
    state.versionOK = version && OllamaLifecycle::versionGate(*version, OllamaLifecycle::minimumVersion);
  }
  // The copy in the data folder; one shipped among the resources does not count.
  state.installed = engineInstalled && engineInstalled();
  return state;
}

// `done` leaves by one path only: the reuse and start cases hand it to startOrBootstrapReachable
// and return, while the cases that break reach the model selection at the end.
void EngineLaunch::ensureEngineRunningOnLaunch(Done done) {
  set(engineSetupNeeded_, false);
  offMain<EngineState>(
      [ollama = s_.ollama, installed = s_.engineInstalled](std::stop_token) {
        return probeEngineState(*ollama, installed);
      },
      [this, done = std::move(done)](EngineState state) mutable {
        if (state.refusal && s_.notice) s_.notice(*state.refusal);
        // Taken after the probe, not before it, so a provider switch made during the probe decides
        // the action.
        const std::string type = s_.configuration.getConfiguration().llm.providerType;
        switch (EngineDecisions::launchAction(type, state.reachable, state.versionOK, state.installed)) {
          case EngineLaunchAction::reuse:
            // Ends the update episode: with the flag cleared, a server found outdated at a later
            // launch raises the full prompt again instead of the nudge.
            s_.defaults.set(DefaultsKeys::ollamaUpdatePrompted, false);
            set(ollamaUpdateAvailable_, false);
            return startOrBootstrapReachable(std::move(done));
          case EngineLaunchAction::promptUpdate:
            // The outdated server stays in use; the prompt shows once an episode.
            if (!s_.defaults.boolean(DefaultsKeys::ollamaUpdatePrompted)) {
              // Saved in the defaults, so it outlasts this run. The first launch with an old
              // server finds false and shows the prompt; the next finds true and sets only the
              // nudge.
              s_.defaults.set(DefaultsKeys::ollamaUpdatePrompted, true);
              set(showUpdateOllamaPrompt_, true);
            } else {
              set(ollamaUpdateAvailable_, true);
            }
            break;
          case EngineLaunchAction::start: return startOrBootstrapReachable(std::move(done));
          case EngineLaunchAction::needsConfirm:
            switch (EngineDecisions::needsConfirmSurface(s_.defaults.boolean(DefaultsKeys::onboardingComplete))) {
              case NeedsConfirmSurface::quietNudge: set(engineSetupNeeded_, true); break;
              case NeedsConfirmSurface::fullOnboarding:
                if (s_.showOnboarding) s_.showOnboarding();
                break;
            }
            break;
          // Another provider by now: only the installed list is refreshed.
          case EngineLaunchAction::skip: break;
        }
        ensureInstalledModelSelected(std::move(done));
      });
}

void EngineLaunch::recheckOllamaUpdateEpisode(Done done) {
  offMain<EngineState>([ollama = s_.ollama, installed = s_.engineInstalled](
                           std::stop_token) { return probeEngineState(*ollama, installed); },
                       [this, done = std::move(done)](const EngineState& state) {
                         // Asks with a fixed "ollama", so the saved provider does not matter here.
                         // Any outcome but reuse, a silent server included, raises the prompt.
                         if (EngineDecisions::bringUp("ollama", state.reachable, state.versionOK, state.installed) ==
                             EngineBringUp::reuse) {
                           s_.defaults.set(DefaultsKeys::ollamaUpdatePrompted, false);
                           set(ollamaUpdateAvailable_, false);
                         } else {
                           set(showUpdateOllamaPrompt_, true);
                         }
                         if (done) done();
                       });
}

// Without the program's own set-up, a server that answers is the started engine.
void EngineLaunch::startOrBootstrapReachable(Done done) {
  // The hook takes over completely, `done` included: it has to call it, and the flag resets below
  // are left to it.
  if (s_.startOrBootstrap) return s_.startOrBootstrap(std::move(done));
  set(engineSetupNeeded_, false);
  s_.defaults.set(DefaultsKeys::brokenEnginePrompted, false);
  ensureInstalledModelSelected(std::move(done));
}

void EngineLaunch::ensureMLXEngineRunningOnLaunch(Done done) {
  // With its own bring-up set, nothing below runs: the flags and `done` are then up to that
  // function.
  if (mlxLaunch) return mlxLaunch(std::move(done));
  set(mlxSetupNeeded_, false);
  // The managed engine is not in this build: it neither answers nor is installed.
  set(mlxAvailable_, false);
  if (MLXLaunchActionRule::needsConfirmSurface(s_.defaults.boolean(DefaultsKeys::onboardingComplete)) ==
      NeedsConfirmSurface::quietNudge)
    set(mlxSetupNeeded_, true);
  else if (s_.openAISetup)
    s_.openAISetup(ProviderType::mlx);
  if (done) done();
}

void EngineLaunch::clearSetupNudges() {
  set(engineSetupNeeded_, false);
  set(mlxSetupNeeded_, false);
}

void EngineLaunch::ensureInstalledModelSelected(Done done) {
  refreshOllamaModels([this, done = std::move(done)](const std::vector<std::string>& installed) {
    // Read when the list arrives, so a user who has left ollama meanwhile keeps the new provider
    // and only the installed list is updated.
    const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
    if (llm.providerType == "ollama")
      if (const auto pick = ConnectionSwitcher::ollamaAutoPick(installed, llm.modelIdentifier); pick && s_.switchTo)
        s_.switchTo("ollama", *pick);
    if (done) done();
  });
}

void EngineLaunch::refreshOllamaModels(std::function<void(std::vector<std::string>)> then) {
  // Numbers the requests, so that with 1 and 2 both out, answer 1 no longer matches the counter.
  // Its names are then swapped for the current list, and its callback still runs, so no
  // continuation is lost. ensureValidModel draws from the same counter.
  const std::uint64_t request = ++ollamaListing_;
  offMain<std::vector<std::string>>(
      [ollama = s_.ollama](std::stop_token) -> std::vector<std::string> {
        // A failed listing becomes an empty list and is stored like a real answer, so the models
        // shown before disappear.
        try {
          return ollama->listModels();
        } catch (...) {
          return {};
        }
      },
      [this, request, then = std::move(then)](std::vector<std::string> names) {
        // A newer listing was asked meanwhile: the installed list stays as the newest answer leaves it.
        if (request != ollamaListing_)
          names = installedOllamaModels_;
        else if (names != installedOllamaModels_) {
          installedOllamaModels_ = names;
          publish();
        }
        if (then) then(std::move(names));
      });
}

// --- cloud lists and the chosen model

std::optional<std::string> EngineLaunch::listingKey(ProviderType type, const LLMConfiguration& llm) const {
  if (!s_.readKey) return std::nullopt;
  return ConnectionSwitcher::modelRefreshKey(type, llm, s_.readKey,
                                             s_.savedServers ? s_.savedServers() : std::vector<CustomServer>{});
}

void EngineLaunch::refreshCloudModels(Done done) { refreshCloudModelsFrom(0, std::move(done)); }

// Walks the providers one after another: each step ends by calling this with index + 1, and index
// 3, past the last entry, calls `done`. A step that returned without `next` would stop the chain.
void EngineLaunch::refreshCloudModelsFrom(std::size_t index, Done done) {
  static constexpr ProviderType order[] = {ProviderType::anthropic, ProviderType::openAI,
                                           ProviderType::openAICompatible};
  if (index >= std::size(order)) {
    if (done) done();
    return;
  }
  const ProviderType type = order[index];
  const std::string raw = LLMProviderFactory::toString(type);
  // Raised before the skips below, so even a provider skipped this time no longer accepts an
  // earlier answer.
  const std::uint64_t request = ++cloudListing_[raw];  // answers still out for this list are older
  const LLMConfiguration llm = s_.configuration.getConfiguration().llm;
  auto next = [this, index, done = std::move(done)] { refreshCloudModelsFrom(index + 1, done); };
  // The compatible server's address comes from the current settings, so it is listed only while
  // that type is chosen. This skip and the one for a missing key leave the stored list as it was,
  // whereas missing consent stores an empty one.
  if (type == ProviderType::openAICompatible && llm.providerType != "openai_compatible") return next();
  const auto key = listingKey(type, llm);
  if (!key || key->empty()) return next();
  const bool consent = s_.defaults.boolean(DefaultsKeys::cloudConsentGiven);
  auto store = [this, type, raw, request, next](const ListingOutcome& outcome) {
    // Only the storing depends on the number; `next` runs for an outdated answer too, so the
    // remaining providers still get their turn.
    if (request == cloudListing_[raw]) {
      cloudModels_[raw] = ConnectionSwitcher::chatModels(outcome.models, type);
      publish();
    }
    next();
  };
  // Nothing is asked of a cloud before consent: the list stays empty until then.
  if (!consent && !LocalDestination::isLocal(type, llm.baseURL)) return store({});
  offMain<ListingOutcome>([lister = s_.listModels, type, key, baseURL = llm.baseURL, consent](
                              std::stop_token stop) { return lister(type, key, baseURL, consent, std::move(stop)); },
                          std::move(store));
}

void EngineLaunch::ensureValidModel(const std::string& providerType, Lister lister, Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  const ProviderType type = LLMProviderFactory::parse(providerType).value_or(ProviderType::ollama);
  const LLMConfiguration copy = s_.configuration.getConfiguration().llm;
  // A caller may name a provider that is no longer the chosen one; checking its model could then
  // switch the user back to it.
  if (copy.providerType != providerType) return finish();
  const auto key = listingKey(type, copy);
  const bool consent = s_.defaults.boolean(DefaultsKeys::cloudConsentGiven);
  // Shares its counters with the refresh functions, so whichever asked last wins. If this check
  // holds 5 and a refresh then takes 6, the answer to 5 neither stores nor switches.
  const std::uint64_t request = type == ProviderType::ollama ? ++ollamaListing_ : ++cloudListing_[providerType];
  offMain<ListingOutcome>(
      [lister = lister ? std::move(lister) : s_.listModels, type, key, baseURL = copy.baseURL,
       consent](std::stop_token stop) { return lister(type, key, baseURL, consent, std::move(stop)); },
      [this, type, providerType, copy, finish, request](const ListingOutcome& outcome) {
        // The settings changed during the listing: its answer is for another connection.
        if (!(AIConnectionIdentity::of(s_.configuration.getConfiguration().llm) == AIConnectionIdentity::of(copy)))
          return finish();
        const auto filtered = ConnectionSwitcher::chatModels(outcome.models, type);
        // A newer listing of this list was asked meanwhile: it, not this older answer, stores and decides.
        if (request != (type == ProviderType::ollama ? ollamaListing_ : cloudListing_[providerType])) return finish();
        // The local list is stored whole, non-chat models included, while a cloud list is stored
        // filtered. The choice below uses the filtered list in both cases.
        if (type == ProviderType::ollama) {
          installedOllamaModels_ = outcome.models;
        } else {
          cloudModels_[providerType] = filtered;
        }
        publish();
        const bool bound = ConnectionSwitcher::bindsNamedServer(copy);
        // An empty list, as after a failure, does not show that the chosen model is gone, so the
        // choice stays even though the stored list is now empty.
        if (filtered.empty()) return finish();
        const std::string pick = ConnectionSwitcher::preferredModel(filtered, type);
        if (pick.empty()) return finish();
        // A saved server may serve models it does not list: only a blank choice is replaced.
        const bool replace = bound
                                 ? text::trimWhitespaceAndNewlines(copy.modelIdentifier).empty()
                                 : std::find(filtered.begin(), filtered.end(), copy.modelIdentifier) == filtered.end();
        // For a named server, a blank identifier is replaced but an unlisted "my-model" is kept.
        // For other connections the same unlisted name gives way to the pick.
        if (replace && s_.switchTo) s_.switchTo(providerType, pick);
        finish();
      });
}

// --- command-line tools

void EngineLaunch::refreshCLITools(Done done) {
  offMain<std::vector<ProviderType>>(
      [detector = s_.installedCLIToolsDetector](std::stop_token) {
        return detector ? detector() : std::vector<ProviderType>{};
      },
      [this, done = std::move(done)](const std::vector<ProviderType>& tools) {
        const auto before = installedCLITools_;
        // Tells a first detection from a later one. At first `before` is empty only because nobody
        // had looked, and comparing against it could discard readiness for tools that were there
        // all along.
        const bool resolvedBefore = didResolveCLITools_;
        installedCLITools_ = tools;
        didResolveCLITools_ = true;
        publish();
        if (resolvedBefore &&
            ReadinessInvalidation::cliSetChanged(s_.configuration.getConfiguration().llm.providerType, before, tools) &&
            s_.invalidateReadiness)
          s_.invalidateReadiness();
        if (done) done();
      });
}

std::optional<std::string> EngineLaunch::setupLocalModel(const std::vector<std::string>& installed,
                                                         const std::optional<std::string>& configured) {
  const auto chat = OllamaModelCatalog::chatModels(installed);
  // With chat models a and b installed, a configured b is kept, while a configured c or none gives
  // a. With no chat model installed the result is empty, whatever is configured.
  if (configured && std::find(chat.begin(), chat.end(), *configured) != chat.end()) return configured;
  if (chat.empty()) return std::nullopt;
  return chat.front();
}

}  // namespace korvex
