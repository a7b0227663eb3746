/*
 * Runs file reads, write decisions, commits and command previews as jobs on worker_, and hands
 * each result to answer(), which posts it to the main queue. Jobs own their arguments by move and
 * share io_ through `this`. alive_ is the one flag seen from both sides: the destructor clears it,
 * and posted answers hold their own reference to it, so they can test it after the object is gone.
 */
#include "Input/AgentDiskWork.hpp"

#include "Input/StoppablePreviewFileSystem.hpp"
#include "KorvexCore/AgentStepPreview.hpp"

namespace korvex {

AgentDiskWork::AgentDiskWork(MainQueue& main, std::shared_ptr<const AgentFileWriteIO> io)
    : main_(main), io_(std::move(io)) {}

// worker_ is declared last, so it is the first member destroyed, while the flag, io_ and main_
// that its jobs reach through `this` still exist.
AgentDiskWork::~AgentDiskWork() { alive_->store(false); }

template <class T>
void AgentDiskWork::answer(std::function<void(T)> done, T value) {
  main_.post([alive = alive_, done = std::move(done), value = std::move(value)]() mutable {
    if (alive->load()) done(std::move(value));
  });
}

void AgentDiskWork::offer(AgentToolCall::WriteFile write, Place place, CommandPipeline::FileWriteVetting vetting,
                          std::function<void(OfferResult)> done) {
  worker_.async([this, write = std::move(write), place = std::move(place), vetting = std::move(vetting),
                 done = std::move(done)]() mutable {
    if (!alive_->load()) return;
    auto identity = AgentFileWriteCommit::resolveIdentity(write.path, place.liveCwd, place.home, *io_);
    if (auto* refused = std::get_if<AgentFileWriteCommit::Refused>(&identity)) {
      // The type is spelled out because a Refused or an AgentPendingWrite would otherwise be
      // deduced as T and clash with the callback's OfferResult.
      answer<OfferResult>(std::move(done), std::move(*refused));
      return;
    }
    const std::string absolute = std::get<AgentFileWriteCommit::Identity>(identity).path;
    AgentToolCall::WriteFile resolved{absolute, std::move(write.contents)};
    FileSnapshot before = io_->read(absolute);
    AgentToolPlan::Offer offer = vetting.decideFileWrite(resolved, before, place.runRoot, place.home);
    answer<OfferResult>(std::move(done), AgentPendingWrite{std::move(resolved), absolute, std::move(offer),
                                                           std::move(before), place.liveCwd});
  });
}

void AgentDiskWork::reoffer(AgentPendingWrite pending, Place place, CommandPipeline::FileWriteVetting vetting,
                            std::function<void(AgentPendingWrite)> done) {
  worker_.async([this, pending = std::move(pending), place = std::move(place), vetting = std::move(vetting),
                 done = std::move(done)]() mutable {
    // The path was resolved by the first offer and is not resolved again; the new snapshot
    // replaces the old one, and the decision is made against it.
    pending.before = io_->read(pending.absolutePath);
    pending.offer = vetting.decideFileWrite(pending.write, pending.before, place.runRoot, place.home);
    answer(std::move(done), std::move(pending));
  });
}

void AgentDiskWork::commit(AgentPendingWrite pending, Place place, std::optional<std::string> confirmedWarning,
                           bool dryRun, CommandPipeline::FileWriteVetting vetting,
                           std::function<void(AgentFileWriteCommit::Outcome)> done) {
  worker_.async([this, pending = std::move(pending), place = std::move(place),
                 confirmedWarning = std::move(confirmedWarning), dryRun, vetting = std::move(vetting),
                 done = std::move(done)]() mutable {
    // Nobody is left to tell what was written.
    if (!alive_->load()) return;
    // The directory passed is the one stored with the offer, not place.liveCwd, so a cd between
    // offer and approval does not change what the write is checked against. The same goes for the
    // snapshot in pending.before.
    auto outcome = vetting.applyFileWrite(pending.write, pending.before, pending.liveCwd, place.runRoot, place.home,
                                          true, confirmedWarning, dryRun, *io_);
    answer(std::move(done), std::move(outcome));
  });
}

void AgentDiskWork::stepPreview(std::string command, std::optional<std::string> cwd,
                                std::shared_ptr<const PreviewFileSystem> fileSystem,
                                std::function<void(std::optional<std::string>)> done) {
  // The view gets the same alive_ flag that the destructor clears, so it can tell during a preview
  // that the owner is gone.
  auto view = std::make_shared<StoppablePreviewFileSystem>(std::move(fileSystem), alive_);
  worker_.async([this, command = std::move(command), cwd = std::move(cwd), view, done = std::move(done)]() mutable {
    answer(std::move(done), AgentStepPreview::line(command, cwd, *view));
  });
}

}  // namespace korvex
