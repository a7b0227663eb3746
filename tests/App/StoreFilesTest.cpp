// Every JSON store reads and writes only its own file: a link planted in its
// place (to a decoy that would read well) is not followed, is set aside as
// the link it is, and the next write makes a file of the store's own; the
// decoy is never read into the store, written or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "App/Workspaces/WorkspacePersistence.hpp"
#include "App/Workspaces/WorkspaceStore.hpp"
#include "Command/History/CommandHistory.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Configuration/ConfigurationManager.hpp"
#include "Platform/FileSystem.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;

struct StoreCase {
  const char* file;
  std::string decoyContent;                            // a file the store would gladly read
  std::function<bool(const stdfs::path&)> loadsDecoy;  // loads; true when the decoy's content came in
  std::function<void(const stdfs::path&)> write;
};

std::vector<StoreCase> cases() {
  SavedWorkspace two;
  two.tabs = {SavedTab{SavedPaneNode::leaf(std::nullopt), 0}, SavedTab{SavedPaneNode::leaf(std::nullopt), 0}};
  testing::TempDir scratch;
  WorkspacePersistence::saveLastSession(two, scratch / "s.json");
  const std::string lastSession = testing::readFile(scratch / "s.json");
  return {
      {"config.json",
       [] {
         Configuration c = Configuration::defaultConfiguration();
         c.llm.modelIdentifier = "from-the-decoy";
         return c.encode();
       }(),
       [](const stdfs::path& f) {
         AppDefaults defaults;
         return ConfigurationManager(f, defaults).getConfiguration().llm.modelIdentifier == "from-the-decoy";
       },
       [](const stdfs::path& f) {
         AppDefaults defaults;
         ConfigurationManager manager(f, defaults);
         (void)manager.updateConfiguration(Configuration::defaultConfiguration());
       }},
      {"defaults.json", R"({"version":1,"values":{"korvex.decoy":{"bool":true}}})",
       [](const stdfs::path& f) { return AppDefaults(f).boolean("korvex.decoy"); },
       [](const stdfs::path& f) { AppDefaults(f).set("korvex.mine", true); }},
      {"lastSession.json", lastSession,
       [](const stdfs::path& f) { return WorkspacePersistence::loadLastSession(f).has_value(); },
       [two](const stdfs::path& f) { WorkspacePersistence::saveLastSession(two, f); }},
      {"workspaces.json", R"({"schemaVersion":1,"entries":[]})",
       [](const stdfs::path& f) {
         WorkspaceStore store;
         store.load(f);
         return !stdfs::is_symlink(f) && stdfs::exists(f);
       },
       [two](const stdfs::path& f) {
         WorkspaceStore store;
         store.load(f);
         store.setAutosaveURL(f);
         store.upsert("Mine", two);
       }},
      {"history.json", R"([{"command":"from the decoy","timestamp":"2025-01-01T00:00:00Z"}])",
       [](const stdfs::path& f) {
         CommandHistory history(100);
         history.loadFromFile(f);
         return !history.entries().empty();
       },
       [](const stdfs::path& f) {
         CommandHistory history(100);
         history.loadFromFile(f);
         history.addCommand("mine", false, std::nullopt, std::nullopt, std::chrono::system_clock::now());
         (void)history.saveToFile(f);
       }},
  };
}

TEST(StoreFiles, EveryStoreRefusesALinkToADecoyAndWritesAFileOfItsOwn) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.file);
    testing::TempDir dir;
    const auto file = dir / c.file;
    const auto decoy = dir / "elsewhere" / c.file;
    stdfs::create_directories(decoy.parent_path());
    testing::writeFile(decoy, c.decoyContent);
    ::chmod(decoy.c_str(), 0644);
    stdfs::create_symlink(decoy, file);
    fs::takeSetAsideFiles();

    EXPECT_FALSE(c.loadsDecoy(file));
    EXPECT_FALSE(fs::exists(file) && !stdfs::is_symlink(stdfs::symlink_status(file)) &&
                 testing::readFile(file) == c.decoyContent);
    fs::takeSetAsideFiles();  // some stores name what they set aside in a notice of their own
    std::vector<stdfs::path> aside;
    for (const auto& entry : stdfs::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind(std::string(c.file) + ".", 0) == 0) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(stdfs::is_symlink(stdfs::symlink_status(aside[0])));

    c.write(file);
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(file)));
    EXPECT_EQ(testing::readFile(decoy), c.decoyContent);
    struct stat st {};
    ASSERT_EQ(::stat(decoy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
}

}  // namespace
}  // namespace korvex
