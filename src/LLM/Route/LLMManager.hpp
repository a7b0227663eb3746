#pragma once
// The one gateway for model requests. It holds the installed route (the
// provider, whether it stays on this computer, its destination identity and
// the managed engine's port) under a lock; every request takes a snapshot
// and works on it to its end, so replacing the route never disturbs a
// request in flight. Before a send it checks the caller's requirement and
// fails closed while a cloud route lacks the user's cloud consent; what
// leaves the computer passes the secret redactor; requests are counted in
// the in-flight gauge; answers and failures of the installed provider reach
// the application's hooks on the main thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "Connections/CustomServer.hpp"
#include "LLM/Providers/LLMProvider.hpp"
#include "LLM/Route/AIRequestGauge.hpp"
#include "LLM/Route/ProviderFactory.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

struct RouteRequirement {
  std::optional<std::string> destinationID;
  bool onThisMac = false;
  static RouteRequirement destination(std::string id) { return {std::move(id), false}; }
  static RouteRequirement localDestination(std::string id) { return {std::move(id), true}; }
  static RouteRequirement local() { return {std::nullopt, true}; }
  friend bool operator==(const RouteRequirement&, const RouteRequirement&) = default;
};

// Nothing was sent: the installed route no longer meets the requirement.
class RouteChangedBeforeSend : public std::exception {
 public:
  RouteChangedBeforeSend(RouteRequirement requirement, std::string destinationID)
      : requirement_(std::move(requirement)), destinationID_(std::move(destinationID)) {}
  const RouteRequirement& requirement() const { return requirement_; }
  const std::string& destinationID() const { return destinationID_; }
  const char* what() const noexcept override {
    return "The AI connection changed before this request was sent, so nothing was sent. Try again.";
  }
  friend bool operator==(const RouteChangedBeforeSend& a, const RouteChangedBeforeSend& b) {
    return a.requirement_ == b.requirement_ && a.destinationID_ == b.destinationID_;
  }

 private:
  RouteRequirement requirement_;
  std::string destinationID_;
};

struct AIRouteStatus {
  struct Local {
    friend bool operator==(const Local&, const Local&) = default;
  };
  struct Cloud {
    friend bool operator==(const Cloud&, const Cloud&) = default;
  };
  struct Unavailable {
    std::string reason;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  std::variant<Local, Cloud, Unavailable> value;
  friend bool operator==(const AIRouteStatus&, const AIRouteStatus&) = default;
};

// What a route reads of the rest of the program; tests pass their own.
struct RouteEnvironment {
  std::function<LLMConfiguration()> configuration;
  KeySource::ReadOutcome readKey;
  std::function<bool()> cloudConsentGiven;
  std::function<std::optional<std::uint16_t>()> mlxPort;
  MainQueue* mainQueue = nullptr;  // where hooks run; none: on the calling thread
  // The shared configuration, the key store, "korvex.cloudConsentGiven".
  static RouteEnvironment live(MainQueue* mainQueue);
};

class LLMManager : public std::enable_shared_from_this<LLMManager> {
 public:
  using SavedServers = std::function<std::vector<CustomServer>()>;
  using SavedServersUnreadable = std::function<bool()>;
  static constexpr int generationMaxTokens = 1024;
  static constexpr float generationTemperature = 0.7f;

  // Throws the provider-building error; no manager exists then.
  static std::shared_ptr<LLMManager> create(const std::string& providerTypeString, const std::string& modelIdentifier,
                                            std::string systemPrompt, SavedServers savedServers,
                                            SavedServersUnreadable savedServersUnreadable,
                                            RouteEnvironment environment);
  // A manager whose route is unavailable with `error`.
  static std::shared_ptr<LLMManager> unavailable(const std::string& providerTypeString,
                                                 const std::string& modelIdentifier, std::string systemPrompt,
                                                 std::exception_ptr error, SavedServers savedServers,
                                                 SavedServersUnreadable savedServersUnreadable,
                                                 RouteEnvironment environment);

  // Rebuilds the route in place; on failure installs an unavailable route and
  // throws the error.
  void changeProvider(const std::string& providerTypeString, const std::string& modelIdentifier,
                      std::string systemPrompt);
  void failClosed(const std::string& providerTypeString, const std::string& modelIdentifier, std::exception_ptr error);

  static std::shared_ptr<LLMProvider> makeProvider(const std::string& providerTypeString,
                                                   const std::string& modelIdentifier,
                                                   const std::optional<std::string>& baseURL,
                                                   std::optional<std::uint16_t> mlxPort,
                                                   const std::vector<CustomServer>& savedServers,
                                                   bool savedServersUnreadable, const RouteEnvironment& environment);

  // Collecting requests block their worker caller.
  std::string generateResponse(const std::string& prompt, const std::optional<RouteRequirement>& requiring = {});
  // `stop` ends the request in flight (the call then throws http::Error
  // cancelled).
  std::string generateResponse(const std::string& prompt, bool ephemeral, int maxTokens,
                               const std::optional<RouteRequirement>& requiring = {}, std::stop_token stop = {});
  // Outside the provider's conversation: nothing of earlier requests goes
  // with it and nothing of it stays (see LLMProvider). `stop` as above.
  std::string generateStandalone(const std::string& prompt, int maxTokens,
                                 const std::optional<RouteRequirement>& requiring = {}, std::stop_token stop = {});
  TextStream streamStandalone(const std::string& prompt, int maxTokens, float temperature);
  std::string translateToCommand(const std::string& request, std::stop_token stop = {});
  std::string analyzeError(const std::string& command, const std::string& errorMessage);
  TextStream streamResponse(const std::string& prompt, int maxTokens, float temperature);
  TextStream streamTranslation(const std::string& request);
  float getContextUsage();
  void clearContext();

  bool isLocal() const;
  std::string destinationID() const;
  std::optional<std::uint16_t> managedMLXPort() const;
  AIRouteStatus routeStatus() const;
  std::optional<std::string> getSystemPrompt() const;
  std::shared_ptr<LLMProvider> provider() const;

  void armOnAnswered(std::function<void()> hook);
  void armOnRequestFailed(std::function<void(std::exception_ptr)> hook);

  // The gauge requests count in; the readiness probe gives its manager one
  // of its own.
  void setGauge(std::shared_ptr<AIRequestGauge> gauge);
  AIRequestGauge& gauge() const;

  struct Route {
    std::shared_ptr<LLMProvider> provider;
    bool isLocal = false;
    std::string destinationID;
    std::optional<std::uint16_t> managedMLXPort;
    // The text as it may leave: redacted unless the route stays here.
    std::string outbound(const std::string& text) const;
  };

  static std::string routeDestinationID(const std::string& providerTypeString, const std::string& modelIdentifier,
                                        const std::optional<std::string>& baseURL);

 private:
  LLMManager(std::string systemPrompt, SavedServers savedServers, SavedServersUnreadable unreadable,
             RouteEnvironment environment);
  Route buildRoute(const std::string& providerTypeString, const std::string& modelIdentifier) const;
  Route unavailableRoute(const std::string& providerTypeString, const std::string& modelIdentifier,
                         std::exception_ptr error) const;
  void install(Route route);
  TextStream streamThrough(const std::string& prompt, int maxTokens, float temperature, bool standalone);
  Route snapshot() const;
  Route sendRoute(const std::optional<RouteRequirement>& requirement) const;
  template <class Work>
  std::string counted(const Route& route, Work work);
  void noteAnswer(const std::string& answer, const LLMProvider* from);
  void noteFailure(std::exception_ptr error, const LLMProvider* from);
  void deliver(std::function<void()> work);

  mutable std::mutex routeLock_;
  Route installedRoute_;
  std::string systemPrompt_;
  SavedServers savedServers_;
  SavedServersUnreadable savedServersUnreadable_;
  RouteEnvironment environment_;
  std::shared_ptr<AIRequestGauge> ownGauge_;
  mutable std::mutex answerLock_;
  std::function<void()> armedOnAnswered_;
  std::function<void(std::exception_ptr)> armedOnRequestFailed_;
};

}  // namespace korvex
