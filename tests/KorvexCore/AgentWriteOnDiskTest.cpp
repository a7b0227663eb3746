// Agent whole-file writes against real files in a temporary folder: the
// resolution, the offer, the commit and the POSIX I/O beneath them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "KorvexCore/AgentFileWriteCommit.hpp"
#include "KorvexCore/AgentToolPlan.hpp"
#include "KorvexCore/POSIXFileWriteIO.hpp"
#include "KorvexSafety/Gate/SecurityGate.hpp"
#include "Platform/Uuid.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Outcome = AgentFileWriteCommit::Outcome;
using Refused = AgentFileWriteCommit::Refused;

Outcome refused(std::string reason) { return Outcome{Refused{std::move(reason)}}; }
// The size is in bytes, not characters.
Outcome applied(std::string path, std::size_t bytes) { return Outcome{Outcome::Applied{std::move(path), bytes}}; }
const Outcome needsPreview{Outcome::NeedsPreview{std::string(AgentFileWriteCommit::changedSincePreview)}};

// Uses lstat so that a link would report its own mode, and masks off the file type while keeping
// the set-id and sticky bits, which the overwrite test looks for.
mode_t modeOf(const stdfs::path& p) {
  // Zeroed so that a failed lstat yields mode 0 rather than stray memory.
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A real I/O whose write, sync or rename can be made to fail or to do
// something else first, as a full disk or another process would.
class FaultyIO final : public POSIXFileWriteIO {
 public:
  // An empty hook means the real call is made. A hook that fakes a failure must set errno itself,
  // because the reported message is built from it.
  std::function<ssize_t(int, const char*, std::size_t)> write;
  std::function<int(int)> sync;
  std::function<void()> beforeRename;
  std::function<int()> rename;

 protected:
  // Only the lowest calls are replaced. The surrounding write, check and cleanup code is the real
  // one, so a test sees how it reacts to the failure.
  ssize_t writeSome(int fd, const char* data, std::size_t size) const override {
    return write ? write(fd, data, size) : POSIXFileWriteIO::writeSome(fd, data, size);
  }
  int syncFile(int fd) const override { return sync ? sync(fd) : POSIXFileWriteIO::syncFile(fd); }
  int renameFile(const char* from, const char* to) const override {
    if (beforeRename) beforeRename();
    return rename ? rename() : POSIXFileWriteIO::renameFile(from, to);
  }
};

// googletest builds a new fixture for each test, so every test starts with an empty root. The home
// folder lies in a separate temporary folder and therefore outside the root. Both are canonical
// because results are compared with resolved paths.
class AgentWriteOnDisk : public ::testing::Test {
 public:
  AgentWriteOnDisk() : root(stdfs::canonical(dir.path()).string()), home(stdfs::canonical(homeDir.path()) / "home") {
    stdfs::create_directory(home);
  }

  // These two helpers are public because the swap cases call them through a reference to this base
  // class, where a derived test may not use protected members.
  stdfs::path at(const std::string& name) const { return stdfs::path(root) / name; }
  void put(const std::string& name, const std::string& data) const { testing::writeFile(at(name), data); }

 protected:
  // As the input model drives it: resolve, read, offer, then commit what
  // the user approved.
  Outcome write(const std::string& path, const std::string& contents, const AgentFileWriteIO& through,
                const std::function<void()>& betweenOfferAndCommit = {},
                const std::optional<std::string>& confirmedWarning = std::nullopt, bool dryRun = false) {
    // The path stays as the agent wrote it. The commit gets this unresolved form and has to work
    // out the target again for itself.
    const AgentToolCall::WriteFile proposed{path, contents};
    const auto identity = AgentFileWriteCommit::resolveIdentity(path, root, home.string(), through);
    // A refusal during resolution ends the write before anything is read.
    if (const auto* r = std::get_if<Refused>(&identity)) return Outcome{*r};
    const FileSnapshot before = through.read(std::get<AgentFileWriteCommit::Identity>(identity).path);
    // Runs after the snapshot is taken, so whatever it changes makes that snapshot stale by the
    // time of the commit.
    if (betweenOfferAndCommit) betweenOfferAndCommit();
    return AgentFileWriteCommit::prepareAndApply(proposed, before, root, root, home.string(), true, confirmedWarning,
                                                 dryRun, gate, std::nullopt, through);
  }
  Outcome write(const std::string& path, const std::string& contents) { return write(path, contents, io); }

  // Looks at the root folder alone, not below it. rfind with position 0 can match only at the
  // start, which makes it a prefix test.
  bool temporariesLeft() const {
    for (const auto& e : stdfs::directory_iterator(root))
      if (e.path().filename().string().rfind(POSIXFileWriteIO::temporaryPrefix, 0) == 0) return true;
    return false;
  }

  // Declared before root and home, which are initialised from them: members are built in
  // declaration order, whatever the initialiser list says.
  testing::TempDir dir, homeDir;
  std::string root;
  stdfs::path home;
  // The fourth flag is false here, and overwrites go through without a question. The tests that
  // expect a confirmation build their own gate with that flag true.
  SecurityGate gate{std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, true, false, {}),
                    SafetyProfile::personal};
  POSIXFileWriteIO io;
};

TEST_F(AgentWriteOnDisk, CreatesANewFileExclusively) {
  // Collapsing the text would turn this into new.txt in the root, but notes does not exist. The
  // refusal shows that the parent is looked up on disk.
  EXPECT_EQ(write("notes/../new.txt", "caf\u00E9\u00E9\u00E9"), refused("The parent directory does not exist."));
  // Three letters of two bytes each in UTF-8 make 6.
  EXPECT_EQ(write("new.txt", "\u00E9\u00E9\u00E9"), applied(root + "/new.txt", 6));
  EXPECT_EQ(testing::readFile(at("new.txt")), "\u00E9\u00E9\u00E9");
  // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a new
  // file gets 0644, with 077 it gets 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(modeOf(at("new.txt")), 0644 & ~mask);

  // Calls the I/O directly, past the snapshot comparison, so the refusal comes from the creation
  // itself and the first contents stay.
  const auto again = io.exclusiveCreate(at("new.txt").string(), "other");
  EXPECT_EQ(again, "Could not create the file: " + std::string(std::strerror(EEXIST)));
  EXPECT_EQ(testing::readFile(at("new.txt")), "\u00E9\u00E9\u00E9");
  // A file that appeared after the offer of a new file is never written over.
  const auto appears = [&] { put("late.txt", "theirs"); };
  // The snapshot said absent and a file is there now, so the user has to see a new preview.
  EXPECT_EQ(write("late.txt", "mine", io, appears), needsPreview);
  EXPECT_EQ(testing::readFile(at("late.txt")), "theirs");
}

TEST_F(AgentWriteOnDisk, OverwriteKeepsTheModeWithoutSetIdBits) {
  for (const mode_t mode : {mode_t(0755), mode_t(04755), mode_t(0600)}) {
    // Each round restores the old text, since writing identical contents would be refused as no
    // change.
    put("tool.sh", "old\n");
    ::chmod(at("tool.sh").c_str(), mode);
    EXPECT_EQ(write("tool.sh", "new\n"), applied(root + "/tool.sh", 4)) << mode;
    EXPECT_EQ(testing::readFile(at("tool.sh")), "new\n");
    // Set-id bits do not survive: 04755 comes back as 0755, while 0755 and 0600 are kept as they
    // were.
    EXPECT_EQ(modeOf(at("tool.sh")), mode & 0777);
  }
  EXPECT_FALSE(temporariesLeft());
  EXPECT_EQ(write("tool.sh", "new\n"), refused("No changes: the file already has these contents."));
}

TEST_F(AgentWriteOnDisk, LinkedAndSpecialTargetsAreRefused) {
  put("real.txt", "real\n");
  stdfs::create_symlink(at("real.txt"), at("link.txt"));
  // A link to nothing must be refused as a link, not taken for a free name where a file could be
  // created.
  stdfs::create_symlink(at("nowhere"), at("dangling"));
  // The second name raises the link count of the file to two, which is how a hard link is told
  // from an ordinary file.
  stdfs::create_hard_link(at("real.txt"), at("hard.txt"));
  stdfs::create_directory(at("folder"));
  // Nobody holds the other end of this pipe, so an ordinary blocking open would hang the test.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string refusal;
    std::string readReason;
  };
  const Case cases[] = {
      {"link.txt", "Refuses to write through a symbolic link.", "Refuses to read through a symbolic link."},
      {"dangling", "Refuses to write through a symbolic link.", "Refuses to read through a symbolic link."},
      {"hard.txt", "Refuses to write through a hard link.", "Refuses to read through a hard link."},
      {"folder", "Refuses to overwrite a directory.", "Path is a directory."},
      {"folder/", "Refuses to overwrite a directory.", "Path is a directory."},
      {"pipe", "Refuses to write a non-regular file.", "Not a regular file."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write(c.path, "x\n"), refused(c.refusal)) << c.path;
    EXPECT_EQ(io.read(at(c.path).string()), FileSnapshot::unreadable(c.readReason)) << c.path;
  }
  // These have no final name to write to. Folder a does not exist, yet "a/." gets this refusal and
  // not the one about a missing parent.
  for (const std::string p : {".", "..", "/", "a/.", "~/.."})
    EXPECT_EQ(write(p, "x"), refused("Refuses to write over a directory.")) << p;
  // The tilde expands to the home folder, which does have a final name, so the refusal comes from
  // finding a directory there.
  EXPECT_EQ(write("~", "x"), refused("Refuses to overwrite a directory."));
  // Neither the symbolic nor the hard link let a write through to the shared file.
  EXPECT_EQ(testing::readFile(at("real.txt")), "real\n");
  EXPECT_EQ(io.read("/dev/zero"), FileSnapshot::unreadable("Not a regular file."));
  EXPECT_EQ(io.lstat(at("hard.txt").string()), AgentFileLeaf{AgentFileLeaf::Regular{2}});
  // A target that became a link after it was vetted says so.
  EXPECT_EQ(io.atomicOverwrite(root, "link.txt", "x\n", FileSnapshot::regularFile("real\n")),
            "Refuses to write through a symbolic link.");
}

// A pipe or device swapped in at the target after the offer is refused at
// once: nothing opens it blocking or reads it.
TEST_F(AgentWriteOnDisk, APipeSwappedInIsRefusedPromptly) {
  put("f.txt", "one\n");
  const auto swap = [&] {
    stdfs::remove(at("f.txt"));
    // ASSERT needs a function returning void, which this lambda is. A failure leaves the lambda,
    // not the test.
    ASSERT_EQ(::mkfifo(at("f.txt").c_str(), 0600), 0);
  };
  // The commit looks at the target again and finds the pipe. The direct call below skips that
  // step, so its different message comes from the overwrite's own check.
  EXPECT_EQ(write("f.txt", "two\n", io, swap), refused("Refuses to write a non-regular file."));
  EXPECT_EQ(io.atomicOverwrite(root, "f.txt", "two\n", FileSnapshot::regularFile("one\n")),
            "The file is no longer a regular file.");
  EXPECT_FALSE(temporariesLeft());
}

TEST_F(AgentWriteOnDisk, AFileChangedAfterItsPreviewIsNotOverwritten) {
  put("f.txt", "seen\n");
  const auto edit = [&] { put("f.txt", "edited\n"); };
  // The commit finds the change first and asks for a new preview. The direct calls below show that
  // the overwrite makes the same comparison itself and returns the text as an error.
  EXPECT_EQ(write("f.txt", "mine\n", io, edit), needsPreview);
  EXPECT_EQ(testing::readFile(at("f.txt")), "edited\n");
  EXPECT_EQ(io.atomicOverwrite(root, "f.txt", "mine\n", FileSnapshot::regularFile("seen\n")),
            std::string(AgentFileWriteCommit::changedSincePreview));
  // Expecting no file does not permit replacing one that exists.
  EXPECT_EQ(io.atomicOverwrite(root, "f.txt", "mine\n", FileSnapshot::absent()),
            std::string(AgentFileWriteCommit::changedSincePreview));
  EXPECT_FALSE(temporariesLeft());
}

// Another process replaces the target while the temporary file is written:
// the checks right before the rename refuse, and the temporary goes.
TEST_F(AgentWriteOnDisk, ATargetSwappedBeforeTheRenameIsNeverReplaced) {
  struct Case {
    const char* name;
    std::function<void(AgentWriteOnDisk&)> swap;
    std::string refusal;
    // What reading f.txt must give afterwards. It is "other\n" for the symlink because the read
    // follows it, and unused once the file is removed.
    std::string left;
  };
  // The hard link row leaves the contents as they were, so comparing bytes would not be enough:
  // the link count must be checked again too.
  const Case cases[] = {
      {"edited", [](AgentWriteOnDisk& t) { t.put("f.txt", "theirs\n"); },
       std::string(AgentFileWriteCommit::changedSincePreview), "theirs\n"},
      {"symlink",
       [](AgentWriteOnDisk& t) {
         t.put("other", "other\n");
         stdfs::remove(t.at("f.txt"));
         stdfs::create_symlink(t.at("other"), t.at("f.txt"));
       },
       "Refuses to write through a symbolic link.", "other\n"},
      {"hard link", [](AgentWriteOnDisk& t) { stdfs::create_hard_link(t.at("f.txt"), t.at("twin")); },
       "Refuses to write through a hard link.", "ours\n"},
      {"removed", [](AgentWriteOnDisk& t) { stdfs::remove(t.at("f.txt")); }, "The file is no longer a regular file.",
       ""},
  };
  for (const auto& c : cases) {
    // Clears what the previous round left. Removing a name that does not exist is not an error
    // here, and removing a symlink leaves its target alone.
    stdfs::remove(at("twin"));
    stdfs::remove(at("other"));
    stdfs::remove(at("f.txt"));
    put("f.txt", "ours\n");
    FaultyIO faulty;
    // The sync comes after the commit has compared its snapshot and after the data is in the
    // temporary file, so the swap falls between the first check and the last one.
    faulty.sync = [&](int fd) {
      c.swap(*this);
      return ::fsync(fd);
    };
    // A change found this late is a refusal even when its text is the one about a changed preview,
    // not a request for a new preview.
    EXPECT_EQ(write("f.txt", "agent\n", faulty), refused(c.refusal)) << c.name;
    if (stdfs::exists(at("f.txt"))) {
      EXPECT_EQ(testing::readFile(at("f.txt")), c.left) << c.name;
    }
    EXPECT_FALSE(temporariesLeft()) << c.name;
  }
}

TEST_F(AgentWriteOnDisk, AFailureHalfWayLeavesNothingBehind) {
  const std::string big(100'000, 'z');
  struct Case {
    const char* name;
    std::function<void(FaultyIO&)> arm;
    std::string refusal;
  };
  const Case cases[] = {
      {"disk full",
       [](FaultyIO& io) {
         // The first call writes half of what it is given and the second fails, so a partly filled
         // temporary is left to clean up. The counter lives in the lambda and starts at zero each
         // time the case is armed.
         io.write = [calls = 0](int fd, const char* data, std::size_t size) mutable -> ssize_t {
           if (++calls > 1) {
             errno = ENOSPC;
             return -1;
           }
           return ::write(fd, data, size / 2);
         };
       },
       "Could not write the file: " + std::string(std::strerror(ENOSPC))},
      {"no progress", [](FaultyIO& io) { io.write = [](int, const char*, std::size_t) -> ssize_t { return 0; }; },
       "Could not write the file: " + std::string(std::strerror(EIO))},
      {"sync",
       [](FaultyIO& io) {
         io.sync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       "Could not sync the file: " + std::string(std::strerror(EIO))},
      {"rename",
       [](FaultyIO& io) {
         io.rename = [] {
           errno = EXDEV;
           return -1;
         };
       },
       "Could not replace the file: " + std::string(std::strerror(EXDEV))},
  };
  for (const auto& c : cases) {
    // Runs each failure over an existing file, which must keep its contents, and over a free name,
    // which must stay free.
    for (const bool exists : {true, false}) {
      stdfs::remove(at("f.txt"));
      if (exists) put("f.txt", "kept\n");
      FaultyIO faulty;
      c.arm(faulty);
      const Outcome outcome = write("f.txt", big, faulty);
      // Creating a new file does not go through renameFile, so the armed failure is not reached
      // and the write succeeds.
      if (!exists && std::string(c.name) == "rename") {
        EXPECT_TRUE(std::holds_alternative<Outcome::Applied>(outcome.value)) << "a new file never replaces";
        continue;
      }
      EXPECT_EQ(outcome, refused(c.refusal)) << c.name << exists;
      EXPECT_EQ(stdfs::exists(at("f.txt")), exists) << c.name;
      if (exists) {
        EXPECT_EQ(testing::readFile(at("f.txt")), "kept\n") << c.name;
      }
      EXPECT_FALSE(temporariesLeft()) << c.name;
    }
  }
}

TEST_F(AgentWriteOnDisk, ReadsStopAtTheCap) {
  // Growing an empty file with resize_file gives the wanted size without writing the data out; the
  // added bytes read as zeros.
  const auto sized = [&](const std::string& name, std::uintmax_t size) {
    put(name, "");
    stdfs::resize_file(at(name), size);
    return io.read(at(name).string());
  };
  // A file of exactly the cap is still read in full, and one byte more is refused.
  const auto atCap = sized("cap", POSIXFileWriteIO::readByteCap);
  ASSERT_TRUE(atCap.isRegularFile());
  EXPECT_EQ(atCap.bytes()->size(), POSIXFileWriteIO::readByteCap);
  EXPECT_EQ(sized("over", POSIXFileWriteIO::readByteCap + 1),
            FileSnapshot::unreadable("The file is too large to preview (4 MB)."));
  // 10'000'000 divided by 1'048'576 is about 9.5, which the expected text gives as 9 MB.
  EXPECT_EQ(sized("ten", 10'000'000), FileSnapshot::unreadable("The file is too large to preview (9 MB)."));
  // A missing file is a state of its own, not a failed read, because a new file may be offered
  // there.
  EXPECT_EQ(io.read(at("absent").string()), FileSnapshot::absent());
}

TEST_F(AgentWriteOnDisk, IdentityFollowsTheParentNeverTheLeaf) {
  stdfs::create_directories(at("real/dir"));
  stdfs::create_directory_symlink(at("real/dir"), at("via"));
  using Identity = AgentFileWriteCommit::Identity;
  // The linked folder is resolved, so both the identity and the applied path name the real place.
  // A link as the last part stays unresolved and is refused, as the link test shows.
  EXPECT_EQ(AgentFileWriteCommit::resolveIdentity("via/x.txt", root, home.string(), io),
            AgentFileWriteCommit::IdentityResult(Identity{root + "/real/dir/x.txt", false}));
  EXPECT_EQ(write("via/x.txt", "x\n"), applied(root + "/real/dir/x.txt", 2));
  // The home folder comes from the argument, and the working folder "/" plays no part in a path
  // that starts with the tilde.
  EXPECT_EQ(AgentFileWriteCommit::resolveIdentity("~/n.txt", "/", home.string(), io),
            AgentFileWriteCommit::IdentityResult(Identity{home.string() + "/n.txt", false}));
  // A trailing slash on the working folder must not double the separator.
  EXPECT_EQ(AgentFileWriteCommit::literalAbsolutePath("a", "/w/", "/h"), "/w/a");
  EXPECT_EQ(AgentFileWriteCommit::literalAbsolutePath("a", "/w", "/h"), "/w/a");
  // Only a tilde standing alone before the slash means home; another user's form is an ordinary
  // name.
  EXPECT_EQ(AgentFileWriteCommit::literalAbsolutePath("~other/a", "/w", "/h"), "/w/~other/a");
  // Trailing slashes are dropped before the split. The root itself has no last part, so it gives
  // no result.
  EXPECT_EQ(AgentFileWriteCommit::splitLeaf("/a//"), std::make_pair(std::string("/"), std::string("a")));
  EXPECT_FALSE(AgentFileWriteCommit::splitLeaf("/"));
}

TEST_F(AgentWriteOnDisk, CommitAsksTheGateAgain) {
  SecurityGate confirming{std::make_shared<const SecurityValidator>(),
                          SecurityConfiguration(true, false, true, true, {}), SafetyProfile::personal};
  put("f.txt", "old\n");
  const AgentToolCall::WriteFile w{"f.txt", "new\n"};
  const FileSnapshot before = io.read(at("f.txt").string());
  // Varies the three answers the user can give while the snapshot stays the same. That works as
  // long as the file still holds the old text, so the one call that really writes comes last.
  const auto commit = [&](bool approved, const std::optional<std::string>& confirmed, bool dryRun) {
    return AgentFileWriteCommit::prepareAndApply(w, before, root, root, home.string(), approved, confirmed, dryRun,
                                                 confirming, std::nullopt, io);
  };
  const auto asked = commit(true, std::nullopt, false);
  // ASSERT stops here on another outcome, where std::get below would throw.
  ASSERT_TRUE(std::holds_alternative<Outcome::Confirm>(asked.value));
  const std::string warning = std::get<Outcome::Confirm>(asked.value).warning;
  EXPECT_EQ(warning, "Overwrites an existing file: " + root + "/f.txt.");
  // Approval is checked even when the right warning is passed.
  EXPECT_EQ(commit(false, warning, false), refused("The write was not approved."));
  // A confirmation counts for one exact warning. With a different text the same question comes
  // back, so an answer to an older warning can't be reused.
  EXPECT_EQ(commit(true, "another warning", false), asked);
  // A dry run ends without asking for the confirmation, since nothing will be written.
  EXPECT_EQ(commit(true, std::nullopt, true), Outcome{Outcome::DryRun{root + "/f.txt"}});
  EXPECT_EQ(commit(true, warning, true), Outcome{Outcome::DryRun{root + "/f.txt"}});
  // None of the five calls so far has touched the file.
  EXPECT_EQ(testing::readFile(at("f.txt")), "old\n");
  EXPECT_EQ(commit(true, warning, false), applied(root + "/f.txt", 4));
  // The placeholder is refused even for a new file and in the middle of other text.
  EXPECT_EQ(AgentFileWriteCommit::prepareAndApply({"g", "x \u2039redacted\u203A y"}, FileSnapshot::absent(), root, root,
                                                  home.string(), true, std::nullopt, false, gate, std::nullopt, io),
            refused("Refuses to write a redacted placeholder over real contents."));
  SecurityGate strict{std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, true, false, {}),
                      SafetyProfile::production};
  // The dry run flag keeps this check from writing to /etc even if the gate let it through. The
  // expected refusal also shows that the gate speaks before the dry run ends.
  EXPECT_EQ(AgentFileWriteCommit::prepareAndApply({"/etc/korvex-test", "x"}, FileSnapshot::absent(), root, root,
                                                  home.string(), true, std::nullopt, true, strict, std::nullopt, io),
            refused("Writes to a protected system location: /etc/korvex-test."));
}

TEST_F(AgentWriteOnDisk, OffersFromSnapshots) {
  using O = AgentToolPlan::Offer::Outcome;
  // The decision gets the current state as a value and no I/O object. None of the cases creates
  // f.txt, so the outcomes rest on the snapshot passed in.
  const auto decide = [&](const std::string& path, const std::string& contents, const FileSnapshot& current,
                          const SecurityGate& g) {
    return AgentToolPlan::decide({path, contents}, current, root, g, std::nullopt, home.string());
  };
  SecurityGate confirming{std::make_shared<const SecurityValidator>(),
                          SecurityConfiguration(true, false, true, true, {}), SafetyProfile::personal};
  struct Case {
    const char* name;
    std::string contents;
    FileSnapshot current;
    const SecurityGate* gate;
    O outcome;
  };
  const std::string abs = root + "/f.txt";
  // A gate that wants a confirmation does not block the offer: the warning travels with it, while
  // a commit without that confirmation stops and asks. Contents that can't be read or aren't text
  // do block it, because no faithful preview could be shown.
  const Case cases[] = {
      {"new", "a\n", FileSnapshot::absent(), &gate, O{O::MayOffer{}}},
      {"same", "a\n", FileSnapshot::regularFile("a\n"), &gate,
       O{O::Refuse{"No changes: the file already has these contents."}}},
      {"placeholder", "\u2039redacted\u203A", FileSnapshot::absent(), &gate,
       O{O::Refuse{"Refuses to write a redacted placeholder over real contents."}}},
      {"unreadable", "a\n", FileSnapshot::unreadable("Path is a directory."), &gate,
       O{O::Refuse{"The existing file couldn't be read, so this change can't be previewed."}}},
      {"binary", "a\n", FileSnapshot::regularFile("\xFF"), &gate,
       O{O::Refuse{"The existing file isn't UTF-8 text, and this tool only writes text."}}},
      {"confirm", "b\n", FileSnapshot::regularFile("a\n"), &confirming,
       O{O::MayOffer{"Overwrites an existing file: " + abs + "."}}},
  };
  for (const auto& c : cases) {
    const auto offer = decide(abs, c.contents, c.current, *c.gate);
    EXPECT_EQ(offer.outcome, c.outcome) << c.name;
    // The path is filled in for refusals as well as offers.
    EXPECT_EQ(offer.path, abs);
    EXPECT_FALSE(offer.warnsOutsideRoot);
  }
  SecurityGate strict{std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, true, false, {}),
                      SafetyProfile::production};
  EXPECT_EQ(decide("/etc/passwd", "x", FileSnapshot::absent(), strict).outcome,
            O{O::Refuse{"Writes to a protected system location: /etc/passwd."}});
  // Home lies outside the root, so the offer carries a warning but may still be made.
  const auto outside = decide(home.string() + "/x.txt", "x", FileSnapshot::absent(), gate);
  EXPECT_TRUE(outside.warnsOutsideRoot);
  EXPECT_TRUE(outside.canOffer());
  EXPECT_TRUE(decide(abs, "x", FileSnapshot::unreadable("r"), gate).preview.approximate());
}

TEST(FileSnapshot, TextAndMatching) {
  EXPECT_EQ(FileSnapshot::regularFile("hi \U0001F600").text(), "hi \U0001F600");
  EXPECT_EQ(FileSnapshot::regularFile(std::string("a\0b", 3)).text(), std::string("a\0b", 3));
  EXPECT_FALSE(FileSnapshot::regularFile("\xFF").text());
  EXPECT_TRUE(FileSnapshot::regularFile("\xFF").isNonTextFile());
  // An empty file has text, namely none; that differs from bytes that can't be decoded, which give
  // no value.
  EXPECT_EQ(FileSnapshot::regularFile("").text(), "");
  // Something is there even though it can't be read, so the name must not be treated as free.
  EXPECT_TRUE(FileSnapshot::unreadable("x").exists());
  // Equality ignores the reason, so it tells that a read failed but not why.
  EXPECT_EQ(FileSnapshot::unreadable("Path is a directory."), FileSnapshot::unreadable("Not a regular file."));
  // Two failed reads prove nothing about the contents, so they do not count as unchanged, although
  // they compare equal.
  EXPECT_FALSE(snapshotStillMatches(FileSnapshot::unreadable("x"), FileSnapshot::unreadable("x")));
  EXPECT_TRUE(snapshotStillMatches(FileSnapshot::absent(), FileSnapshot::absent()));
  // An empty file that has appeared is a change from no file at all.
  EXPECT_FALSE(snapshotStillMatches(FileSnapshot::absent(), FileSnapshot::regularFile("")));
}

// Runs the commit's decision on plain values: the first snapshot is what the user saw, the second
// what is there now. No file at /w/p/f is needed.
TEST(AgentFileWriteApply, RevetsWithoutIO) {
  SecurityGate gate{std::make_shared<const SecurityValidator>(), SecurityConfiguration(true, false, true, true, {}),
                    SafetyProfile::personal};
  using A = AgentFileWriteApply::Outcome;
  const AgentToolCall::WriteFile w{"/w/p/f", "new"};
  const auto old = FileSnapshot::regularFile("old");
  EXPECT_EQ(AgentFileWriteApply::resolve(w, old, old, "/w/p", false, gate, std::nullopt, "/h"),
            A{A::Refuse{"The write was not approved."}});
  // The change is reported before the gate's question, which would otherwise be asked about
  // contents the user has not seen.
  EXPECT_EQ(
      AgentFileWriteApply::resolve(w, old, FileSnapshot::regularFile("x"), "/w/p", true, gate, std::nullopt, "/h"),
      A{A::NeedsPreview{std::string(AgentFileWriteCommit::changedSincePreview)}});
  const auto asked = AgentFileWriteApply::resolve(w, old, old, "/w/p", true, gate, std::nullopt, "/h");
  ASSERT_TRUE(std::holds_alternative<A::Confirm>(asked.value));
  const auto written = AgentFileWriteApply::resolveConfirmed(
      w, old, old, "/w/p", std::get<A::Confirm>(asked.value).warning, gate, std::nullopt, "/h");
  ASSERT_TRUE(std::holds_alternative<A::Write>(written.value));
  EXPECT_EQ(std::get<A::Write>(written.value).write.path(), "/w/p/f");
  EXPECT_TRUE(std::get<A::Write>(written.value).write.isOverwrite());
  // A warning that no longer fits brings the original question back.
  EXPECT_EQ(AgentFileWriteApply::resolveConfirmed(w, old, old, "/w/p", "stale", gate, std::nullopt, "/h"), asked);
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// A write run in a child process that is killed at a random moment, with its
// pieces slowed so that kills land before, inside and after the write.
class SlowIO final : public POSIXFileWriteIO {
 protected:
  ssize_t writeSome(int fd, const char* data, std::size_t size) const override {
    ::usleep(200);
    // With at most 65'536 bytes per call, 4 MiB take at least 64 calls and so at least 12.8 ms of
    // sleep. Kills come within 30 ms, so they can fall on either side of the end.
    return ::write(fd, data, std::min<std::size_t>(size, 65'536));
  }
};

std::vector<std::string> temporariesIn(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder))
    if (e.path().filename().string().rfind(POSIXFileWriteIO::temporaryPrefix, 0) == 0)
      names.push_back(e.path().filename().string());
  return names;
}

// The child leaves through _exit, which skips destructors and exit handlers. Otherwise its copy of
// the temporary folder object could remove the folder the parent is still using.
pid_t inChild(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  return pid;
}

TEST(AgentWriteKills, ANewOrReplacedFileIsWholeOrAbsentAndLeftoversGoAtTheNextWrite) {
  testing::TempDir dir;
  const stdfs::path folder = stdfs::canonical(dir.path());
  const std::string big(std::size_t{4} * 1024 * 1024, 'k');
  // The process id as seed moves the kills to different moments from run to run.
  std::srand(static_cast<unsigned>(::getpid()));
  int cut = 0;
  // Even rounds create a file and odd rounds replace one, twelve of each.
  for (int round = 0; round < 24; ++round) {
    const bool replace = round % 2 == 1;
    const stdfs::path target = folder / ("f" + std::to_string(round));
    if (replace) testing::writeFile(target, "old\n");
    const pid_t child = inChild([&] {
      SlowIO io;
      if (replace)
        io.atomicOverwrite(folder.string(), target.filename().string(), big, FileSnapshot::regularFile("old\n"));
      else
        io.exclusiveCreate(target.string(), big);
    });
    ::usleep(static_cast<useconds_t>(std::rand() % 30'000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so nothing can still change the folder while it is
    // examined. A partial file would equal neither of the accepted values.
    const std::string now = stdfs::exists(target) ? testing::readFile(target) : std::string("absent");
    if (replace)
      EXPECT_TRUE(now == "old\n" || now == big) << round << " holds " << now.size() << " bytes";
    else
      EXPECT_TRUE(now == "absent" || now == big) << round << " holds " << now.size() << " bytes";
    // Counted before the next write, which clears the leftovers away.
    cut += temporariesIn(folder).empty() ? 0 : 1;
    // The next write into the folder takes away what the killed one left.
    POSIXFileWriteIO io;
    // Frees the name, as creating it a second time would fail with EEXIST.
    stdfs::remove(folder / "next");
    ASSERT_EQ(io.exclusiveCreate((folder / "next").string(), "n"), std::nullopt);
    EXPECT_EQ(temporariesIn(folder), std::vector<std::string>{}) << round;
  }
  // Else the kills missed the writes and the test shows nothing.
  EXPECT_GT(cut, 0);
}

TEST(AgentWriteKills, ALiveWritersTemporaryIsNeverSwept) {
  testing::TempDir dir;
  const stdfs::path folder = stdfs::canonical(dir.path());
  // Two pipes order the processes: one tells the parent that the temporary exists, the other tells
  // the child to finish. Without them the sweep could run before or after the moment under test.
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  // Holds its synced temporary until told to go on, as a second instance
  // in the middle of its write would.
  class HeldIO final : public POSIXFileWriteIO {
   public:
    int in = -1, out = -1;

   protected:
    // Announces itself, then blocks until the parent answers, with the temporary written but not
    // yet in place.
    int syncFile(int fd) const override {
      char c = 'w';
      (void)!::write(out, &c, 1);
      (void)!::read(in, &c, 1);
      return ::fsync(fd);
    }
  };
  const pid_t child = inChild([&] {
    HeldIO io;
    io.in = toChild[0];
    io.out = toParent[1];
    ::_exit(io.exclusiveCreate((folder / "theirs").string(), "whole\n") ? 1 : 0);
  });
  char c = 0;
  // Waits for the child to reach its sync, so the temporary is sure to exist in the next check.
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  ASSERT_EQ(temporariesIn(folder).size(), 1u);
  POSIXFileWriteIO io;
  // Creating a file in the same folder also sweeps it, so both this write and the direct sweep
  // below must leave the other process's temporary alone.
  EXPECT_EQ(io.exclusiveCreate((folder / "mine").string(), "m"), std::nullopt);
  EXPECT_EQ(POSIXFileWriteIO::removeAbandonedTemporaries(folder.string()), 0u);
  EXPECT_EQ(temporariesIn(folder).size(), 1u);
  // Lets the child go on; the value of the byte does not matter.
  ASSERT_EQ(::write(toChild[1], "g", 1), 1);
  int status = -1;
  ::waitpid(child, &status, 0);
  // The child exits with 1 when its write reports an error, so zero means the held write
  // completed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::readFile(folder / "theirs"), "whole\n");
  EXPECT_EQ(temporariesIn(folder), std::vector<std::string>{});
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}

TEST(AgentWriteKills, TheNextStartSweepsTheFoldersTheLastRunWroteInto) {
  testing::TempDir dir, state;
  const stdfs::path folder = stdfs::canonical(dir.path());
  // Kept in a second temporary folder so that the list does not lie in the folder being swept.
  const stdfs::path list = state.path() / "agent-write-folders.json";
  // This first call finds no list and returns nothing. It must come before the fork: the child
  // inherits the setting and its write then records the folder.
  EXPECT_EQ(POSIXFileWriteIO::startFolderList(list), std::vector<std::string>{});
  // Killed mid-write, after its temporary was made.
  class KilledIO final : public POSIXFileWriteIO {
   protected:
    // SIGKILL can't be caught, so no cleanup runs and the temporary stays behind. The return is
    // there for the compiler.
    int syncFile(int) const override {
      ::raise(SIGKILL);
      return 0;
    }
  };
  const pid_t child = inChild([&] { KilledIO().exclusiveCreate((folder / "f").string(), "x"); });
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(temporariesIn(folder).size(), 1u);
  // A planted name of the same shape that is not a file of ours stays.
  const std::string planted = std::string(POSIXFileWriteIO::temporaryPrefix) + Uuid::random().toString();
  // Has the prefix and a random id like a real leftover, but is a link to nothing, so a sweep
  // going by name alone would take it.
  stdfs::create_symlink(folder / "elsewhere", folder / planted);
  // Calling this again plays the next start: it returns the folder the killed child wrote into.
  const auto last = POSIXFileWriteIO::startFolderList(list);
  ASSERT_EQ(last, std::vector<std::string>{folder.string()});
  // One removal is the child's leftover. The planted link is neither counted nor deleted.
  EXPECT_EQ(POSIXFileWriteIO::removeAbandonedTemporaries(last.front()), 1u);
  EXPECT_EQ(temporariesIn(folder), std::vector<std::string>{planted});
  EXPECT_FALSE(stdfs::exists(folder / "f"));
}

}  // namespace
}  // namespace korvex
