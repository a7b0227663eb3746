// The proposal's dry-run preview and the copy of its rollback advice, on a
// pane whose shell never starts: the listing reads real files on a worker,
// and a result whose proposal changed meanwhile is dropped.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "App/System/QtClipboard.hpp"
#include "Input/ModelPane.hpp"
#include "support/LoopbackServer.hpp"
#include "support/RecordingClipboard.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Phase = InputModel::Phase;
using Preview = InputModel::ProposalPreview;

class Previews : public ::testing::Test {
 public:
  Previews() : root(stdfs::canonical(dir.path()).string()) {}
  ~Previews() override { EXPECT_TRUE(testing::waitForBackgroundTasks()); }

 protected:
  InputModel& propose(const std::string& command) {
    InputModel& m = pane.model();
    m.setInput(command);
    m.setPhase(Phase::proposal);
    m.recomputeProposalRisk();
    return m;
  }
  void makeBuild() {
    stdfs::create_directories(root + "/build/obj");
    testing::writeFile(root + "/build/obj/a.o", "object");
  }

  testing::TempDir dir;
  std::string root;
  testing::ModelPane pane{dir.path(), SafetyProfile::personal};
};

TEST_F(Previews, WhatCanBePreviewed) {
  InputModel& m = pane.model();
  m.setInput("rm -rf build");
  EXPECT_FALSE(m.canPreviewProposal());  // only a proposal
  for (const char* line : {"rm -rf build", "  git push origin main ", "mv a b"}) {
    propose(line);
    EXPECT_TRUE(m.canPreviewProposal()) << line;
  }
  for (const char* line : {"ls -la", "rm -rf", "rm -rf $OUT", ""}) {
    propose(line);
    EXPECT_FALSE(m.canPreviewProposal()) << line;
  }
}

TEST_F(Previews, ADryRunFormLoadsAsTheNewProposal) {
  InputModel& m = propose("  git push origin main ");
  m.previewProposal();
  ASSERT_TRUE(m.proposalPreview());
  EXPECT_EQ(*m.proposalPreview(), (Preview{Preview::DryRunCommand{"git push origin main --dry-run"}}));
  EXPECT_FALSE(m.isPreviewing());
  m.loadDryRunVariant();
  EXPECT_EQ(m.input(), "git push origin main --dry-run");
  EXPECT_EQ(m.phase(), Phase::proposal);
  EXPECT_FALSE(m.proposalPreview());  // the new text has no preview yet

  m.previewProposal();
  EXPECT_FALSE(m.proposalPreview());  // already a dry run: nothing to offer
  m.loadDryRunVariant();              // and nothing to load
  EXPECT_EQ(m.input(), "git push origin main --dry-run");
}

TEST_F(Previews, ABlastRadiusIsReadOnAWorker) {
  makeBuild();
  InputModel& m = propose("rm -rf " + root + "/build");
  m.previewProposal();
  EXPECT_TRUE(m.isPreviewing());
  EXPECT_FALSE(m.proposalPreview());
  ASSERT_TRUE(pane.until([&] { return m.proposalPreview().has_value(); }));
  EXPECT_FALSE(m.isPreviewing());
  const auto* radius = std::get_if<DryRunPreview::BlastRadius>(&m.proposalPreview()->value);
  ASSERT_TRUE(radius);
  EXPECT_EQ(radius->paths, (std::vector<std::string>{root + "/build", root + "/build/obj", root + "/build/obj/a.o"}));
  EXPECT_TRUE(stdfs::exists(root + "/build/obj/a.o"));

  m.dismissProposalPreview();
  EXPECT_FALSE(m.proposalPreview());
  m.previewProposal();
  ASSERT_TRUE(pane.until([&] { return m.proposalPreview().has_value(); }));
  m.setInput(m.input() + " ");  // any edit clears it
  EXPECT_FALSE(m.proposalPreview());
  m.setInput("");
  m.previewProposal();  // an empty line has none
  EXPECT_FALSE(m.proposalPreview());
  EXPECT_FALSE(m.isPreviewing());
}

// A view that holds its first listing until the test lets it go, and counts
// what is asked of it afterwards: a real folder cannot be made to wait.
class HeldFileSystem final : public PreviewFileSystem {
 public:
  bool exists(const std::string& p) const override { return asked(), real.exists(p); }
  bool isDirectory(const std::string& p) const override { return asked(), real.isDirectory(p); }
  bool isSymlink(const std::string& p) const override { return asked(), real.isSymlink(p); }
  std::vector<std::string> directoryEntries(const std::string& p) const override {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    ++askedAfterRelease;
    return real.directoryEntries(p);
  }
  void asked() const {
    std::lock_guard lock(mutex);
    if (released) ++askedAfterRelease;
  }
  void waitUntilEntered() const {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

  DefaultPreviewFileSystem real;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  mutable bool entered = false;
  bool released = false;
  mutable int askedAfterRelease = 0;
};

TEST_F(Previews, AListingForAnOldProposalStopsAndIsDropped) {
  makeBuild();
  auto held = std::make_shared<HeldFileSystem>();
  InputModel& m = propose("rm -rf " + root + "/build");
  m.previewFileSystem = held;
  m.previewProposal();
  held->waitUntilEntered();
  m.setInput("rm -rf " + root + "/other");  // the user edited the proposal
  EXPECT_FALSE(m.isPreviewing());
  held->release();
  ASSERT_TRUE(testing::waitForBackgroundTasks());
  pane.pump(100ms);
  EXPECT_FALSE(m.proposalPreview());
  EXPECT_EQ(held->askedAfterRelease, 1);  // only the listing it was in; the walk went no further
}

TEST_F(Previews, TheRollbackCopyGoesThroughTheClipboard) {
  testing::RecordingClipboard clipboard;
  InputModel& m = propose("rm -rf build");
  m.copyProposalRollback();  // no clipboard handed in: nothing happens
  m.clipboard = &clipboard;
  ASSERT_TRUE(m.proposalRollback());
  m.copyProposalRollback();
  EXPECT_EQ(clipboard.texts, std::vector<std::string>{*m.proposalRollback()->command});
  EXPECT_EQ(clipboard.texts.front(), "cp -a -- build build.bak");

  propose("mkdir new-folder");  // caution: no rollback advice is offered
  EXPECT_FALSE(m.proposalRollback());
  m.copyProposalRollback();
  EXPECT_EQ(clipboard.texts.size(), 1u);
}

TEST_F(Previews, TheRealClipboardOffscreen) {
  QtClipboard& real = QtClipboard::shared();
  InputModel& m = propose("rm -rf 'old\nlogs'");
  m.clipboard = &real;
  ASSERT_TRUE(m.proposalRollback());
  m.copyProposalRollback();
  EXPECT_EQ(real.text(), m.proposalRollback()->command);
  real.setText("bad \xff byte");
  EXPECT_EQ(real.text(), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace korvex
