#pragma once
// The disk work of an agent's steps, off the main thread: offering a
// whole-file write (resolve the target, read it, decide), offering it again
// after the file changed, committing an approved write, and the one-line
// preview of a proposed command. One worker per pane runs them in order, so
// a commit never overtakes the offer it answers; each answer comes back
// through the MainQueue, and none arrives once the owner is gone. The gate
// belongs to the main thread: the worker decides with the copy the caller
// took at the moment of asking.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Command/Agent/AgentPendingWrite.hpp"
#include "KorvexCore/AgentFileWriteCommit.hpp"
#include "KorvexCore/AgentFileWriteIO.hpp"
#include "KorvexSafety/Gate/PreviewFileSystem.hpp"
#include "Pipeline/CommandPipeline.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class AgentDiskWork {
 public:
  AgentDiskWork(MainQueue& main, std::shared_ptr<const AgentFileWriteIO> io);
  // Answers still on their way are dropped, and queued offers and commits
  // are not started; a commit already begun finishes.
  ~AgentDiskWork();
  AgentDiskWork(const AgentDiskWork&) = delete;
  AgentDiskWork& operator=(const AgentDiskWork&) = delete;

  struct Place {
    std::string liveCwd;
    std::string runRoot;
    std::string home;
  };

  // The target refused before any offer, or the write on its card.
  using OfferResult = std::variant<AgentFileWriteCommit::Refused, AgentPendingWrite>;
  // `write` as the model proposed it.
  void offer(AgentToolCall::WriteFile write, Place place, CommandPipeline::FileWriteVetting vetting,
             std::function<void(OfferResult)> done);
  // A fresh read and a fresh decision for a write whose file changed.
  void reoffer(AgentPendingWrite pending, Place place, CommandPipeline::FileWriteVetting vetting,
               std::function<void(AgentPendingWrite)> done);
  void commit(AgentPendingWrite pending, Place place, std::optional<std::string> confirmedWarning, bool dryRun,
              CommandPipeline::FileWriteVetting vetting, std::function<void(AgentFileWriteCommit::Outcome)> done);
  void stepPreview(std::string command, std::optional<std::string> cwd,
                   std::shared_ptr<const PreviewFileSystem> fileSystem,
                   std::function<void(std::optional<std::string>)> done);

  const AgentFileWriteIO& io() const { return *io_; }

 private:
  template <class T>
  void answer(std::function<void(T)> done, T value);

  MainQueue& main_;
  std::shared_ptr<const AgentFileWriteIO> io_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  SerialQueue worker_{"agent-disk"};
};

}  // namespace korvex
