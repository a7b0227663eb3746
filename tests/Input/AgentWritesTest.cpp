// Agent file writes from the input model: disk work on the pane's worker,
// answers through the main queue, and the confirmation's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "Input/AgentDiskWork.hpp"
#include "Input/ModelPane.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Outcome = AgentFileWriteCommit::Outcome;
using Tier = RiskAssessment::Tier;

// The real I/O, noting every thread that touched the disk through it.
class WatchedIO final : public POSIXFileWriteIO {
 public:
  // note() returns void, so the comma operator only fixes the order: the calling thread is
  // recorded first, then the base class does the real work and its result is returned.
  std::optional<std::string> realpath(const std::string& p) const override {
    return note(), POSIXFileWriteIO::realpath(p);
  }
  FileSnapshot read(const std::string& p) const override { return note(), POSIXFileWriteIO::read(p); }
  // Hands back a copy taken under the lock, so the test can walk the list while the worker might
  // still be adding to it.
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  // Const because the overrides that call it are const, which is why the mutex and the list below
  // are mutable.
  void note() const {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  mutable std::mutex mutex_;
  mutable std::vector<std::thread::id> threads_;
};

SecurityGate personalGate() {
  return SecurityGate(std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, true, false, {}),
                      SafetyProfile::personal);
}

TEST(AgentDiskWork, RunsOffTheMainThread) {
  testing::TempDir dir;
  // Canonical, because the expected path further down is compared as plain text. A temporary
  // folder reached through a symlink would otherwise differ from the resolved path.
  const std::string root = stdfs::canonical(dir.path()).string();
  testing::writeFile(stdfs::path(root) / "f.txt", "old\n");
  DrainableMainQueue main;
  auto io = std::make_shared<WatchedIO>();
  auto work = std::make_unique<AgentDiskWork>(main, io);
  const AgentDiskWork::Place place{root, root, root};

  // The callback fills these locals by reference. It runs inside main.drain() on this thread, so
  // they need no lock, but they must stay alive until the queue has been drained.
  std::optional<AgentDiskWork::OfferResult> offered;
  std::thread::id answeredOn;
  work->offer({"f.txt", "new\n"}, place, {personalGate(), std::nullopt}, [&](AgentDiskWork::OfferResult r) {
    answeredOn = std::this_thread::get_id();
    offered = std::move(r);
  });
  // Nothing else runs the queue here, so the loop drains it by hand until the answer arrives. The
  // deadline turns a lost answer into a failed assertion instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!offered && std::chrono::steady_clock::now() < deadline) {
    main.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(offered) << "no answer within 60 s";
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  // Without this check the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(io->threads().empty());
  for (const auto& t : io->threads()) EXPECT_NE(t, std::this_thread::get_id());
  // Points into offered, which must therefore outlive each use of pending; null when the offer
  // came back as another alternative of the variant.
  const auto* pending = std::get_if<AgentPendingWrite>(&*offered);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->absolutePath, root + "/f.txt");
  EXPECT_EQ(pending->before, FileSnapshot::regularFile("old\n"));
  // "old\n" becomes "new\n": one line added, one removed, one line before and after. The sign
  // before the second 1 is U+2212, not an ASCII hyphen.
  EXPECT_EQ(pending->offer.preview.approvalSummary(), "Overwrites an existing file: +1 / \u22121 (1 \u2192 1 lines)");

  // An answer that arrives after its owner is gone is dropped, and a queued
  // commit nobody could hear about is not started.
  bool late = false;
  // The order is the point: commit, destroy the owner, and only then drain, so that whatever
  // reached the queue is handled with the owner already gone.
  work->commit(*pending, place, std::nullopt, false, {personalGate(), std::nullopt},
               [&](const Outcome&) { late = true; });
  work.reset();
  main.drain();
  EXPECT_FALSE(late);
}

// Plays the agent's side of the input model. The hooks set in the constructor report which write
// is under review and collect what the model answers; the tests steer them through holding and
// read settled and returned.
class AgentWrites : public ::testing::Test {
 protected:
  AgentWrites() : root(stdfs::canonical(dir.path()).string()) {
    testing::writeFile(file(), "old\n");
    // Built by hand rather than through an offer. Its snapshot must equal what was just written to
    // disk, or a commit would be answered with a new offer, as in the last test of this fixture.
    AgentPendingWrite pending{
        {file().string(), "new\n"}, file().string(), {}, FileSnapshot::regularFile("old\n"), root};
    held = {pending, root, Tier::destructive};
    model().agentWrites.underReview =
        [this](const InputModel::ConfirmationOrigin& o) -> std::optional<InputModel::AgentWriteUnderReview> {
      // Only the matching origin gets the write, and only while holding is true. Clearing holding
      // imitates an agent that has moved on from this step.
      if (o == origin && holding) return held;
      return std::nullopt;
    };
    model().agentWrites.settled = [this](const Outcome& o, const AgentPendingWrite&) { settled.push_back(o); };
    model().agentWrites.returnedToCard = [this] { ++returned; };
  }
  stdfs::path file() const { return stdfs::path(root) / "f.txt"; }
  InputModel& model() { return pane.model(); }
  // The gate of a work profile asks before an overwrite.
  void askForConfirmation() {
    // The request is answered later, so the pane is pumped until the confirmation shows. The disk
    // must still hold the old text at that point, as asking alone writes nothing.
    model().applyApprovedFileWrite(held, origin, std::nullopt);
    ASSERT_TRUE(
        pane.until([&] { return model().pendingFileWriteConfirmation().has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(model().pendingFileWriteConfirmation()->warning, "Overwrites an existing file: " + file().string() + ".");
    EXPECT_EQ(testing::readFile(file()), "old\n");
  }

  // The order of the members matters: root and pane are initialised from dir, so it comes first,
  // and being destroyed last it keeps the folder in place until the pane is gone.
  testing::TempDir dir;
  std::string root;
  testing::ModelPane pane{dir.path(), SafetyProfile::work};
  InputModel::AgentWriteUnderReview held;
  InputModel::ConfirmationOrigin origin{InputModel::ConfirmationOrigin::AgentStep{Uuid::random(), 1}};
  bool holding = true;
  std::vector<Outcome> settled;
  int returned = 0;
};

TEST_F(AgentWrites, AConfirmedWriteIsCommittedAndLogged) {
  askForConfirmation();
  model().confirmPendingFileWrite(model().pendingFileWriteConfirmation()->id);
  ASSERT_TRUE(pane.until([&] { return !settled.empty(); }, std::chrono::seconds(60)));
  // 4 bytes are the three letters of "new" and the newline. The same count returns in the notice
  // and in the audit line below.
  const Outcome applied{Outcome::Applied{file().string(), 4}};
  EXPECT_EQ(settled.front(), applied);
  EXPECT_EQ(testing::readFile(file()), "new\n");
  EXPECT_EQ(model().notice()->text, "Wrote 4 bytes to " + file().string() + ".");
  const auto logged = pane.auditDecisions("WRITE_FILE: " + file().string() + " (4 bytes)");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].decision, "Confirmed & ran");
}

TEST_F(AgentWrites, AnswersForAWriteNoLongerUnderReviewWriteNothing) {
  askForConfirmation();
  // The confirmation is still open, but underReview now answers nullopt, so confirming finds no
  // write to commit.
  holding = false;
  model().confirmPendingFileWrite(model().pendingFileWriteConfirmation()->id);
  EXPECT_EQ(model().notice()->text, "That write is no longer the step under review — nothing was written.");
  // Gives a write started by mistake time to reach the disk before the checks that nothing
  // happened.
  pane.pump(std::chrono::milliseconds(100));
  EXPECT_TRUE(settled.empty());
  EXPECT_EQ(testing::readFile(file()), "old\n");

  // The file still reads "old\n", so the same held write can be put up for confirmation a second
  // time.
  holding = true;
  askForConfirmation();
  model().cancelPendingFileWrite(model().pendingFileWriteConfirmation()->id);
  EXPECT_EQ(model().notice()->text, "Write declined — review it again, skip, or stop.");
  // Counts both answers of this test: the decline goes back to the card, while the confirmation
  // refused above did not.
  EXPECT_EQ(returned, 1);
  ASSERT_EQ(pane.auditDecisions("WRITE_FILE: " + file().string()).size(), 1u);
  EXPECT_EQ(pane.auditDecisions("WRITE_FILE: " + file().string())[0].decision, "Declined by user");
  EXPECT_EQ(testing::readFile(file()), "old\n");
}

TEST_F(AgentWrites, AFileChangedUnderItsCardIsOfferedAgain) {
  askForConfirmation();
  // The edit lands after the confirmation opened, so the disk no longer matches the "old\n"
  // snapshot in the held write.
  testing::writeFile(file(), "edited\n");
  std::optional<AgentPendingWrite> fresh;
  model().agentWrites.reoffered = [&](const AgentPendingWrite& p) { fresh = p; };
  model().confirmPendingFileWrite(model().pendingFileWriteConfirmation()->id);
  ASSERT_TRUE(pane.until([&] { return fresh.has_value(); }, std::chrono::seconds(60)));
  // The new offer is based on the edited text, so accepting it would be judged against what is on
  // disk now. The edit itself survives, as the last check shows.
  EXPECT_EQ(fresh->before, FileSnapshot::regularFile("edited\n"));
  EXPECT_TRUE(fresh->offer.canOffer());
  EXPECT_EQ(model().notice()->text, std::string(AgentFileWriteCommit::changedSincePreview));
  EXPECT_EQ(testing::readFile(file()), "edited\n");
}

}  // namespace
}  // namespace korvex
