#pragma once
// One pane's road from the input line to its shell: the gate decides (with
// the floor of the host the pane is on now), a vetted command goes to the
// shell and into the shared history, and a pending exit keyed by the
// identity of the sent text waits for the shell's marks, so that each exit
// lands on the history entry and the audit record of the command that
// caused it. The queue holds at most 64 commands; main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KorvexCore/AgentFileWriteCommit.hpp"
#include "KorvexCore/AgentToolPlan.hpp"
#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Gate/GateDecision.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"
#include "Platform/Uuid.hpp"
#include "Terminal/CommandMarkToken.hpp"

namespace korvex {

class CommandHistory;
class ShellSession;
class VettedCommand;

class CommandPipeline final {
 public:
  static constexpr std::size_t maxPendingExits = 64;

  // What the input model needs when a command ends.
  struct FinishedCommand {
    std::string command;  // the display command, trimmed
    bool typedLiterally = false;
    bool readsLikeEnglish = false;
    friend bool operator==(const FinishedCommand&, const FinishedCommand&) = default;
  };

  struct AttributedExit {
    FinishedCommand finished;
    std::optional<Uuid> auditID;
    std::int64_t entryID = 0;
    const std::string& command() const { return finished.command; }
    friend bool operator==(const AttributedExit&, const AttributedExit&) = default;
  };

  struct StartBinding {
    struct Bound {
      std::int64_t entryID = 0;
      friend bool operator==(const Bound&, const Bound&) = default;
    };
    struct Unmatched {
      std::int64_t seq = 0;
      friend bool operator==(const Unmatched&, const Unmatched&) = default;
    };
    struct NoIdentity {
      friend bool operator==(const NoIdentity&, const NoIdentity&) = default;
    };
    std::variant<Bound, Unmatched, NoIdentity> value;
    friend bool operator==(const StartBinding&, const StartBinding&) = default;
  };

  using FloorProvider = std::function<std::optional<SafetyProfile>()>;
  using RemoteSessionProvider = std::function<bool()>;

  // The gate and the history are shared by all sessions; the shell is this
  // pane's. All three outlive the pipeline.
  CommandPipeline(SecurityGate& gate, ShellSession& shell, CommandHistory& history, FloorProvider floorProvider,
                  RemoteSessionProvider remoteSessionProvider);

  // Why nothing can be recorded in the audit log now, or nothing. While it
  // answers, every command is blocked with that text: what runs is recorded.
  using RecordingCheck = std::function<std::optional<std::string>()>;
  void setRecordingCheck(RecordingCheck check) { recordingCheck_ = std::move(check); }

  GateDecision evaluate(const std::string& command) const;
  // Applies the gate's rules even when the user turned enforcement off.
  GateDecision evaluateForAgent(const std::string& command) const;
  RiskAssessment assess(const std::string& command) const;
  bool willObserveExit() const;

  // Sends first, always; answers the history entry id, or nothing when the
  // display text is blank or the pane is in a remote session.
  std::optional<std::int64_t> run(const VettedCommand& command, const std::string& displayCommand, bool translated,
                                  std::optional<std::string> originalInput, bool typedLiterally, bool readsLikeEnglish);
  // Only the newest pending exit, and only when it has no audit id yet.
  void attachAuditID(const Uuid& id);
  std::optional<AttributedExit> recordExit(std::int32_t exitCode, std::optional<std::int64_t> seq);
  StartBinding noteCommandStarted(const std::optional<CommandMarkToken>& token);
  bool bindPendingExit(std::int64_t entryID, std::int64_t seq);
  bool pendingExitIsUnstarted(std::int64_t entryID) const;
  void discardPendingExit(std::int64_t entryID);
  void discardPendingExits() {
    pendingExits_.clear();
    droppedUnstarted_ = 0;
  }
  std::vector<std::pair<std::string, std::optional<std::int32_t>>> recentWithExit(std::int64_t count) const;
  void interrupt();

  std::size_t pendingExitCount() const { return pendingExits_.size(); }

  // An agent's whole-file writes are decided and committed on a worker, so
  // they go through a copy of this pipeline's gate with the floor of the
  // host the pane is on when the copy is taken (the gate itself belongs to
  // the main thread). Take one for each offer and each commit.
  struct FileWriteVetting {
    SecurityGate gate;
    std::optional<SafetyProfile> floor;

    AgentToolPlan::Offer decideFileWrite(const AgentToolCall::WriteFile& write, const FileSnapshot& current,
                                         const std::string& runRoot, const std::string& home) const;
    AgentFileWriteCommit::Outcome applyFileWrite(const AgentToolCall::WriteFile& write, const FileSnapshot& before,
                                                 const std::string& liveCwd, const std::string& runRoot,
                                                 const std::string& home, bool approved,
                                                 const std::optional<std::string>& confirmedWarning, bool dryRun,
                                                 const AgentFileWriteIO& io) const;
  };
  FileWriteVetting fileWriteVetting() const { return {gate_, floor()}; }

 private:
  struct PendingExit {
    std::int64_t id = 0;
    FinishedCommand finished;
    std::string hash;
    std::optional<std::int64_t> seq;
    std::optional<Uuid> auditID;
  };

  std::optional<SafetyProfile> floor() const { return floorProvider_ ? floorProvider_() : std::nullopt; }
  GateDecision unlessUnrecordable(GateDecision decision) const;
  // The gate's safer form of one stage, put back into the whole line.
  std::optional<std::string> wholeLineAlternative(const std::string& line,
                                                  const std::optional<std::string>& alternative) const;
  GateDecision withWholeLineAlternative(const std::string& line, GateDecision decision) const;

  RecordingCheck recordingCheck_;
  SecurityGate& gate_;
  ShellSession& shell_;
  CommandHistory& history_;
  std::deque<PendingExit> pendingExits_;  // oldest first
  // Commands pushed out of the queue before they started. A shell whose end
  // marks carry no sequence number still reports them, oldest first; their
  // ends are passed over instead of taking the exits of newer commands.
  std::size_t droppedUnstarted_ = 0;
  FloorProvider floorProvider_;
  RemoteSessionProvider remoteSessionProvider_;
};

}  // namespace korvex
