#pragma once
// The assistant engine: turns a terminal situation into a model request and
// the model's one-line tagged reply into something the input line can act
// on. The tags are the program's protocol with the model; a reply is
// untrusted text, so it is bounded before it is read, and a reply that fits
// no grammar still yields a value, never a crash or a partly read command.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KorvexCore/AgentPlan.hpp"
#include "KorvexCore/AgentToolCall.hpp"
#include "LLM/Route/EscalationLane.hpp"
#include "LLM/Route/LLMManager.hpp"

namespace korvex {

struct AssistThread;

class AIAssist {
 public:
  // The focal context of a request.
  struct Context {
    std::optional<std::string> command;
    std::string output;
    std::optional<std::int32_t> exitCode;
    std::optional<std::string> cwd;
    std::string sessionBlock;
    friend bool operator==(const Context&, const Context&) = default;
  };

  struct ProposedCommand {
    std::string text;  // sanitised; may be empty
    friend bool operator==(const ProposedCommand&, const ProposedCommand&) = default;
  };
  struct ClarifyingQuestion {
    std::string text;
    friend bool operator==(const ClarifyingQuestion&, const ClarifyingQuestion&) = default;
  };
  struct Explanation {
    std::string text;
    friend bool operator==(const Explanation&, const Explanation&) = default;
  };
  // A parsed fix reply.
  using Outcome = std::variant<ProposedCommand, ClarifyingQuestion, Explanation>;

  // The failure of a thread turn.
  struct AssistError {
    struct Provider {
      std::string text;
      friend bool operator==(const Provider&, const Provider&) = default;
    };
    struct Unavailable {
      friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // The connection failed: the sentence readiness gives the failure, and
    // whether setting up AI is the remedy (a local engine that is not running).
    struct Connection {
      std::string text;
      bool offersSetUp = false;
      friend bool operator==(const Connection&, const Connection&) = default;
    };
    std::variant<Provider, Unavailable, Connection> value;
    friend bool operator==(const AssistError&, const AssistError&) = default;
  };

  // The installed route's destination and locality; ("none", true) without one.
  struct ProviderIdentity {
    std::string id;
    bool isLocal = true;
    friend bool operator==(const ProviderIdentity&, const ProviderIdentity&) = default;
  };
  using ThreadResult = std::variant<Outcome, AssistError>;

  // One executed agent step, given back to the model.
  struct AgentStep {
    std::string command;
    std::optional<std::int32_t> exitCode;
    std::string output;
    friend bool operator==(const AgentStep&, const AgentStep&) = default;
  };

  // A parsed agent reply.
  struct AgentOutcome {
    struct Command {
      std::string text;  // sanitised, never empty
      friend bool operator==(const Command&, const Command&) = default;
    };
    struct Done {
      std::string text;  // the model's summary or the stop message
      friend bool operator==(const Done&, const Done&) = default;
    };
    struct Write {
      AgentToolCall::WriteFile write;
      friend bool operator==(const Write&, const Write&) = default;
    };
    struct Reask {
      std::string reason;  // what to send back to the model
      std::string reply;   // what the model said instead, bounded
      friend bool operator==(const Reask&, const Reask&) = default;
    };
    struct ProviderChanged {
      friend bool operator==(const ProviderChanged&, const ProviderChanged&) = default;
    };
    std::variant<Command, Done, Write, Reask, ProviderChanged> value;
    friend bool operator==(const AgentOutcome&, const AgentOutcome&) = default;
  };

  static constexpr int agentPlanMaxTokens = 1024;
  static constexpr int agentPlanLimit = 15;

  // Requests block their (worker) caller; a request keeps the route or lane
  // it started with. Errors of the route or provider never escape.
  explicit AIAssist(std::shared_ptr<LLMManager> llmManager = nullptr, AIRequestGauge* gauge = nullptr);

  void setManager(std::shared_ptr<LLMManager> llmManager);
  bool isAvailable() const { return manager() != nullptr; }
  ProviderIdentity providerIdentity() const;
  // Why a request would not be sent: "AI isn’t set up yet." without a
  // route, the route's own reason when it cannot send, else none.
  std::optional<std::string> notSentReason() const;

  // None without a route; a failure becomes an explanation. In these
  // requests, `stop` closes the request in flight.
  std::optional<Outcome> run(const Context& context, const std::optional<std::string>& followUp = std::nullopt,
                             const std::optional<RouteRequirement>& requiring = std::nullopt,
                             std::stop_token stop = {}) const;
  // Ends at once, empty, without a route.
  TextStream explain(const Context& context, bool detailed) const;
  // Through the lane when one is given, else through the route with the
  // destination it has now, so that a route replaced in between fails the
  // send instead of answering from another model.
  ThreadResult runThread(const AssistThread& thread, const std::optional<EscalationLane>& via,
                         std::stop_token stop = {}) const;
  // None without a route, on any failure, or when the reply holds no plan.
  std::optional<AgentPlan> planFor(const std::string& task, const std::string& sessionBlock,
                                   const std::optional<RouteRequirement>& requiring = std::nullopt,
                                   std::stop_token stop = {}) const;
  // None without a route; a changed route and other failures are outcomes.
  std::optional<AgentOutcome> nextStep(const std::string& task, const std::vector<AgentStep>& history,
                                       const std::string& sessionBlock,
                                       const std::optional<RouteRequirement>& requiring = std::nullopt,
                                       std::stop_token stop = {}) const;

  static constexpr int explainMaxTokens = 700;
  static constexpr int detailedExplainMaxTokens = 1200;
  static constexpr float explainTemperature = 0.3f;

  static constexpr std::string_view fenceMark = "```";
  // Attempt outputs a thread prompt shows in total, newest first.
  static constexpr std::size_t threadOutputBudget = 6000;

  static std::string buildPrompt(const Context& context, const std::optional<std::string>& followUp = std::nullopt);
  static std::string buildExplainPrompt(const Context& context, bool detailed);
  static std::string buildPrompt(const AssistThread& thread, bool useCloudCappedFocal);
  // The fixed fix instructions that open a fix prompt, as the prompt holds them.
  static const std::string& fixContractHeader();
  static Outcome parse(std::string_view reply);
  static AgentOutcome parseAgent(std::string_view reply, bool toolsEnabled);

 private:
  std::shared_ptr<LLMManager> manager() const;
  static void appendFocalBlock(const Context& context, std::vector<std::string>& lines);

  mutable std::mutex lock_;
  std::shared_ptr<LLMManager> llmManager_;
  AIRequestGauge* gauge_;
};

}  // namespace korvex
