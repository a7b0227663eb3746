#pragma once
// The value record of one fix thread: a short conversation about one failed
// command and the limits that keep it short. It holds no references and
// performs no effects; the coordinator owns the open thread and changes it,
// the engine renders it into the thread prompt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AI/AIAssist.hpp"
#include "AI/FixShare.hpp"

namespace korvex {

struct AssistThread {
  static constexpr std::size_t maxTurns = 64;
  static constexpr std::size_t keptAttemptOutputCharacters = 2000;
  static constexpr std::string_view trimmedOutputLine = "\u2026(earlier output trimmed)";

  // A command the user ran for the thread. The output is capped on creation:
  // beyond 2,000 characters only the last 2,000 stay, behind the trimmed line.
  struct Attempt {
    std::string command;
    std::optional<std::int32_t> exitCode;  // none: interrupted or unknown
    std::string output;

    Attempt() = default;
    Attempt(std::string command, std::optional<std::int32_t> exitCode, std::string_view output);
    static std::string cappedOutput(std::string_view output);
    friend bool operator==(const Attempt&, const Attempt&) = default;
  };

  struct AssistantTurn {
    AIAssist::Outcome outcome;
    std::optional<FixShare> share;
    friend bool operator==(const AssistantTurn&, const AssistantTurn&) = default;
  };
  struct UserTurn {
    std::string text;
    friend bool operator==(const UserTurn&, const UserTurn&) = default;
  };
  struct AttemptTurn {
    Attempt attempt;
    friend bool operator==(const AttemptTurn&, const AttemptTurn&) = default;
  };
  struct FailureTurn {
    std::string text;
    friend bool operator==(const FailureTurn&, const FailureTurn&) = default;
  };
  struct EscalationTurn {
    std::string connectionName;
    friend bool operator==(const EscalationTurn&, const EscalationTurn&) = default;
  };
  using Turn = std::variant<AssistantTurn, UserTurn, AttemptTurn, FailureTurn, EscalationTurn>;

  struct AttemptFinished {
    std::optional<std::int32_t> exitCode;
  };
  struct UnrelatedCommandRan {};
  struct NewFixRequested {};
  struct Dismissed {};
  using ThreadEvent = std::variant<AttemptFinished, UnrelatedCommandRan, NewFixRequested, Dismissed>;

  enum class EndReason { fixed, movedOn, dismissed };
  enum class EscalationTrigger { stalled, repeatedFailure, capRescue };

  AIAssist::Context focal;
  std::vector<Turn> turns;
  int maxAssistantTurns = 8;
  bool hasOutstandingAttempt = false;
  std::optional<AIAssist::Context> focalCloudCapped;
  int failedAttemptCount = 0;

  AssistThread(AIAssist::Context focal, int maxAssistantTurns,
               std::optional<AIAssist::Context> focalCloudCapped = std::nullopt);

  int assistantTurnCount() const;
  // The budget: after a hand-off the escalated model gets a fresh
  // `maxAssistantTurns` on top of what the first model used.
  int assistantTurnLimit() const;
  bool isAtCap() const { return assistantTurnCount() >= assistantTurnLimit(); }
  bool isEscalated() const;
  // Room for an escalation turn and at least one more under the bound.
  bool escalationHeadroom() const { return turns.size() < maxTurns - 2; }
  std::optional<EscalationTrigger> escalationTrigger() const;

  // Adds the turn when the limits allow it.
  bool append(Turn turn);
  void noteAttemptLaunched() { hasOutstandingAttempt = true; }
  // Feeds an event; the reason the thread ends, or none when it goes on.
  std::optional<EndReason> endReason(const ThreadEvent& event);

  friend bool operator==(const AssistThread&, const AssistThread&) = default;

 private:
  const AssistantTurn* lastAssistantTurn() const;
};

}  // namespace korvex
