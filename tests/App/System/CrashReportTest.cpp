/*
 * Drives crash reporting end to end with real files: a forked child installs the handler and
 * raises a signal, then the parent reads the report it left through the launch check. Forking
 * matters because the fatal signal ends the process and an installed handler stays in it. Other
 * tests write report files by hand and check which are offered, set aside or cut, then what the
 * view and the prefilled tracker form make of the data. The launch check remembers the last
 * offered name in AppDefaults, so calls that share one defaults object depend on their order.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "App/System/CrashReportWatcher.hpp"
#include "App/System/ProblemReport.hpp"
#include "Configuration/AppDefaults.hpp"
#include "KorvexCore/CrashReportInventory.hpp"
#include "Platform/CrashHandler.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"
#include "Security/LinkOpener.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Reference/CrashReportView.hpp"
#include "UI/ViewPictures.hpp"
#include "support/RecordingClipboard.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// The iterator gives names in no set order, so callers check that there is exactly one before
// using names[0]. It throws if the folder is missing.
std::vector<std::string> listing(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Each name also goes through the inventory's matcher, so the writer and the reader of reports
// can't drift apart on the format.
TEST(CrashHandlerTest, NamesReportsAfterTheUtcTime) {
  char name[128];
  // Epoch zero checks the zero padding, and 951868799 is the last second of 29 February 2000: one
  // second more would be 1 March.
  struct Case {
    long long seconds;
    const char* name;
  } cases[] = {{0, "Korvex-1970-01-01-000000.ips"},
               {1738326896, "Korvex-2025-01-31-123456.ips"},
               {951868799, "Korvex-2000-02-29-235959.ips"}};
  for (const auto& c : cases) {
    CrashHandler::reportName(name, sizeof name, "Korvex", c.seconds);
    EXPECT_STREQ(name, c.name);
    EXPECT_TRUE(CrashReportInventory::matches(name, "Korvex"));
  }
}

// A child that faults leaves one report, which the next launch offers once.
TEST(CrashHandlerTest, AFatalSignalInAChildLeavesAReportTheNextLaunchOffers) {
  // Every signal gets a folder and a child of its own, so one report per run can be counted.
  for (const int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
    TempDir dir;
    const stdfs::path folder = dir / "state" / "crash-reports";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Codes 3 and 4 tell a failed install from a signal that did not kill the child. _exit ends
      // the child without running the exit handlers or flushing the buffers it copied from the
      // test process.
      if (!CrashHandler::install(folder, "Korvex", "9.8.7")) ::_exit(3);
      std::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The handler must still let the signal end the process after writing, or the parent would see
    // a plain exit here instead.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    const auto names = listing(folder);
    ASSERT_EQ(names.size(), 1u) << "signal " << sig;
    EXPECT_TRUE(CrashReportInventory::matches(names[0], "Korvex")) << names[0];
    // The folder is 0700 and the report 0600, so other users can neither list nor read them.
    EXPECT_EQ(stdfs::status(folder).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
    EXPECT_EQ(stdfs::status(folder / names[0]).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);

    // The defaults live in this run's folder, so what the first check acknowledges is known to the
    // second one below and to no other run.
    AppDefaults defaults(dir / "defaults.json");
    const auto offer = CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults);
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->filename, names[0]);
    ASSERT_TRUE(offer->summary.has_value());
    // The version handed to install in the child comes back here through the report's header.
    EXPECT_TRUE(offer->summary->starts_with("Korvex 9.8.7 on Linux ")) << *offer->summary;
    EXPECT_TRUE(offer->timestamp.has_value());
    EXPECT_NE(offer->contents.find("Signal: " + std::to_string(sig) + " ("), std::string::npos) << offer->contents;
    EXPECT_NE(offer->contents.find("Backtrace:\n"), std::string::npos);
    EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults).has_value());
  }
}

// The folders the handler makes are 0700 whatever the umask; folders that
// were there keep their mode, a linked ~/.local is followed, and a folder it
// cannot use is said, for the window. In a child: the handler stays there.
TEST(CrashHandlerTest, MakesItsFoldersPrivateUnderAnyUmaskAndSaysWhenItCannot) {
  TempDir dir;
  stdfs::create_directories(dir / "home");
  ::chmod((dir / "home").c_str(), 0755);
  stdfs::create_directories(dir / "elsewhere" / "local");
  stdfs::create_directories(dir / "linked");
  stdfs::create_directories(dir / "plain" / ".local");
  stdfs::create_directory_symlink(dir / "elsewhere" / "local", dir / "linked" / ".local");
  // A regular file where a folder is needed stops any user, root included, so this case does not
  // depend on permissions.
  testing::writeFile(dir / "plain" / ".local" / "state", "not a folder");
  struct Case {
    stdfs::path home;
    bool installs;
  };
  for (const auto& c : {Case{dir / "home", true}, Case{dir / "linked", true}, Case{dir / "plain", false}}) {
    const stdfs::path folder = c.home / ".local" / "state" / "Korvex" / "crash-reports";
    // After the fork the child's memory is its own: the pipe brings back the problem text, and the
    // exit code says only whether the install worked.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::umask(0);
      // With the umask at 0 nothing is masked off, so a 0700 folder can only come from the mode
      // the handler sets itself.
      const bool installed = CrashHandler::install(folder, "Korvex", "1.0");
      const std::string problem = CrashHandler::installProblem().value_or("");
      (void)!::write(report[1], problem.data(), problem.size());
      ::_exit(installed ? 0 : 3);
    }
    ::close(report[1]);
    std::string problem;
    char buffer[512];
    // Reading ends when the last write end closes, which is why the parent closed its own first.
    // It drains the pipe before waiting, so the child can't block on a full one.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), c.installs ? 0 : 3) << c.home;
    if (!c.installs) {
      EXPECT_TRUE(problem.starts_with("Crash reports can\u2019t be kept \u2014 ")) << problem;
      EXPECT_NE(problem.find((c.home / ".local" / "state").string()), std::string::npos) << problem;
      continue;
    }
    EXPECT_EQ(problem, "");
    // Walks up from crash-reports through Korvex and state, and stops before .local, which in the
    // linked case was there already and keeps its own mode.
    for (stdfs::path p = folder; p != c.home / ".local"; p = p.parent_path())
      EXPECT_EQ(stdfs::status(p).permissions() & stdfs::perms::all, stdfs::perms::owner_all) << p;
  }
  // In the first home only .local and what lies below it were made by the handler: the home itself
  // stays 0755.
  EXPECT_EQ(stdfs::status(dir / "home").permissions() & stdfs::perms::all, stdfs::perms(0755));
  EXPECT_EQ(stdfs::status(dir / "home" / ".local").permissions() & stdfs::perms::all, stdfs::perms::owner_all);
}

// A report the handler did not write (a link out of the folder, a second
// name of another file) is never read or offered: it is set aside, and the
// window is told. A report with a megabyte line shows at once, in pieces.
TEST(CrashReportWatcherTest, APlantedReportIsSetAsideNotOffered) {
  TempDir dir;
  const stdfs::path folder = dir / "crash-reports";
  stdfs::create_directories(folder);
  writeFile(dir / "secret", "{\"app_name\":\"Korvex\"}\nprivate\n");
  struct Case {
    const char* name;
    std::function<void(const stdfs::path&)> plant;
  };
  const Case cases[] = {
      {"link", [&](const stdfs::path& at) { stdfs::create_symlink(dir / "secret", at); }},
      {"hard link", [&](const stdfs::path& at) { stdfs::create_hard_link(dir / "secret", at); }},
      {"folder", [&](const stdfs::path& at) { stdfs::create_directory(at); }},
  };
  // The cases share one defaults file, so each name is a day later than the last (10, 11, 12
  // January). A name acknowledged earlier can't be the reason that nothing is offered.
  int day = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list of set-aside files, so that the single note expected below belongs to this
    // case.
    fs::takeSetAsideFiles();
    const std::string name = "Korvex-2026-01-" + std::to_string(day++) + "-120000.ips";
    c.plant(folder / name);
    AppDefaults defaults(dir / "defaults.json");
    EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults).has_value());
    const auto noted = fs::takeSetAsideFiles();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].original, folder / name);
    // The planted entry itself is moved away, while the file it leads to keeps its content.
    EXPECT_FALSE(fs::exists(folder / name));
    EXPECT_EQ(testing::readFile(dir / "secret"), "{\"app_name\":\"Korvex\"}\nprivate\n");
  }
  const std::string line(5'000, 'x');
  const QString shown = CrashReportView::displayedText("head\n" + line + "\u00E9\n");
  const QStringList lines = shown.split(u'\n');
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[1].size(), CrashReportView::displayedLineLength);
  EXPECT_EQ(QString(shown).remove(u'\n'), QString::fromStdString("head" + line + "\u00E9"));
}

TEST(CrashReportWatcherTest, OffersTheNewestUnacknowledgedReportOnce) {
  TempDir dir;
  const stdfs::path folder = dir / "reports";
  stdfs::create_directories(folder);
  AppDefaults defaults(dir / "defaults.json");
  // A folder that does not exist means no reports, not an error.
  EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", dir / "missing", defaults));

  // Neither name counts: one has another prefix, the other a suffix after the time. Nothing is
  // acknowledged for them either.
  writeFile(folder / "Other-2025-02-01-000000.ips", "{}");
  writeFile(folder / "Korvex-2025-02-01-000000-1.ips", "{}");
  EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults));
  EXPECT_FALSE(defaults.string(DefaultsKeys::crashReportLastAcknowledged));

  // The newest report is written between two older ones, so the order of creation can't pick it by
  // luck.
  writeFile(folder / "Korvex-2025-01-30-080000.ips", "x");
  writeFile(folder / "Korvex-2025-01-31-123456.ips", "not json\nrest");
  writeFile(folder / "Korvex-2025-01-29-000000.ips", "x");
  // A disabled check must not acknowledge anything, or the report would be lost to the user once
  // checks are turned on again.
  defaults.set(DefaultsKeys::crashReportCheckDisabled, true);
  EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults));
  EXPECT_FALSE(defaults.string(DefaultsKeys::crashReportLastAcknowledged));
  defaults.set(DefaultsKeys::crashReportCheckDisabled, false);

  const auto offer = CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->filename, "Korvex-2025-01-31-123456.ips");
  EXPECT_EQ(offer->path, folder / "Korvex-2025-01-31-123456.ips");
  // The first line is not JSON, so there is no summary, but the timestamp comes from the file name
  // and the text is still shown whole.
  EXPECT_EQ(offer->summary, std::nullopt);
  EXPECT_EQ(offer->timestamp, "2025-01-31 12:34:56");
  EXPECT_EQ(offer->contents, "not json\nrest");
  EXPECT_EQ(defaults.string(DefaultsKeys::crashReportLastAcknowledged), "Korvex-2025-01-31-123456.ips");
  // Acknowledging the newest report covers the older ones too: those of 29 and 30 January are not
  // offered next.
  EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults));

  // Reports deleted, the stored name newer than all that is left.
  stdfs::remove(folder / "Korvex-2025-01-31-123456.ips");
  EXPECT_FALSE(CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults));

  // Long and unreadable reports.
  std::string longReport = "{\"app_name\":\"Korvex\"}\n";
  // Each pass adds six characters in eight bytes, so a limit counted in bytes would give another
  // length than the one checked below.
  for (int i = 0; i < 120'000; ++i) longReport += "\u00e9\u00e8abc\n";  // 720,000 characters
  writeFile(folder / "Korvex-2025-03-01-000000.ips", longReport);
  const auto cut = CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults);
  ASSERT_TRUE(cut);
  EXPECT_EQ(text::graphemeCount(cut->contents), CrashReportWatcher::maxContentCharacters);
  EXPECT_EQ(cut->summary, "Korvex");
  // The header's bound is the reader's own: a first line past it is none,
  // though the watcher holds far more of the file.
  writeFile(folder / "Korvex-2025-03-01-000001.ips", "{\"app_name\":\"Korvex\"}" + std::string(70'000, ' ') + "\nrest");
  // Trailing spaces are valid after a JSON value, so only the length of the first line, 70,021
  // bytes, can cost it the summary.
  const auto padded = CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->summary, std::nullopt);
  writeFile(folder / "Korvex-2025-03-02-000000.ips", "{\"app_name\":\"Korvex\"}\n\xff\xfe");
  // The bytes ff fe are not valid UTF-8. The report is still offered with the time from its name,
  // but without text, and the good first line gives no summary.
  const auto unreadable = CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->contents, "");
  EXPECT_EQ(unreadable->summary, std::nullopt);
  EXPECT_EQ(unreadable->timestamp, "2025-03-02 00:00:00");
}

// A folder that is there but cannot be listed hides every report: it is
// said, not passed over. Run as a normal user (root reads any folder).
TEST(CrashReportWatcherTest, AFolderThatCannotBeListedIsSaid) {
  TempDir dir;
  const stdfs::path folder = dir / "reports";
  stdfs::create_directories(folder);
  writeFile(folder / "Korvex-2025-02-01-000000.ips", "{}");
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
  // Root ignores modes, so the folder goes to an unprivileged id, which the child then takes on.
  // With mode 0 even the owner can't list it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group must change first, since after setuid the process may no longer do it. Code 2
    // keeps a failed switch apart from a failed check.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
    AppDefaults defaults;
    std::string missing;
    // Having no folder is the normal state before a first crash, so it must leave the problem text
    // empty.
    const bool quietWhenMissing = !CrashReportWatcher::checkOnLaunch("Korvex", dir / "missing", defaults, &missing) &&
                                  missing.empty();
    std::string problem;
    const auto offer = CrashReportWatcher::checkOnLaunch("Korvex", folder, defaults, &problem);
    const bool said = problem.find("Korvex can\u2019t look for crash reports \u2014 the folder \u201c" +
                                   folder.string() + "\u201d can\u2019t be read (Permission denied).") == 0;
    // A failed expectation in the child would not reach the parent's test result, so everything is
    // folded into the exit code.
    std::_Exit(!offer && said && quietWhenMissing ? 0 : 1);
  }
  // The folder gets its mode back before the assertions, because a failed ASSERT leaves the test
  // at once.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(folder.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Keeps the links and paths it is given instead of launching anything, and reports each reveal as
// done.
struct RecordingOpener final : LinkOpening {
  std::vector<std::string> opened, revealed;
  void open(const std::string& url) override { opened.push_back(url); }
  bool revealInFileManager(const std::string& path) override {
    revealed.push_back(path);
    return true;
  }
};

TEST(CrashReportViewTest, ShowsTheOfferAndItsButtonsDoWhatTheySay) {
  testing::widgetApp();
  // An offer without summary and time gives an empty line, and one part alone stands without the
  // dash that joins the two.
  EXPECT_EQ(CrashReportView::summaryLine({}), "");
  CrashReportOffer onlyTime;
  onlyTime.timestamp = "2025-01-31 12:34:56";
  EXPECT_EQ(CrashReportView::summaryLine(onlyTime), "2025-01-31 12:34:56");

  TempDir dir;
  AppDefaults defaults(dir / "defaults.json");
  RecordingOpener opener;
  testing::RecordingClipboard clipboard;
  CrashReportOffer offer;
  offer.id = Uuid::random();
  offer.filename = "Korvex-2025-01-31-123456.ips";
  offer.path = dir / offer.filename;
  offer.summary = "Korvex 0.1.0 on Linux 6.1.0";
  offer.timestamp = "2025-01-31 12:34:56";
  offer.contents = "{\"app_name\":\"Korvex\"}\nSignal: 11 (SIGSEGV)\n";
  int closed = 0;
  // The callbacks are the close action, counted here, and the source of the tracker link, asked
  // for by the report button.
  CrashReportView view(
      offer, [&] { ++closed; }, [] { return std::string("https://tracker.example/new?x=1"); },
      {&defaults, &opener, &clipboard});
  view.show();
  EXPECT_EQ(view.summaryLabel()->text().toStdString(), "Korvex 0.1.0 on Linux 6.1.0 \u2014 2025-01-31 12:34:56");
  EXPECT_EQ(view.report()->toPlainText().toStdString(), offer.contents);
  EXPECT_TRUE(view.reportButton()->isDefault());
  testing::savePicture(view, "crash-report-view");

  view.copyButton()->click();
  view.reportButton()->click();
  // Two copies are expected: the report button also puts the text on the clipboard before or after
  // opening the form, ready to paste.
  EXPECT_EQ(clipboard.texts, (std::vector<std::string>{offer.contents, offer.contents}));
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://tracker.example/new?x=1"});
  view.revealButton()->click();
  EXPECT_EQ(opener.revealed, std::vector<std::string>{offer.path.string()});
  // Copying, reporting and revealing leave the view open; only the button that turns the check off
  // closes it, and it sets the same key the launch check reads.
  EXPECT_EQ(closed, 0);
  view.dontCheckButton()->click();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(defaults.boolean(DefaultsKeys::crashReportCheckDisabled));

  // Empty contents are what the watcher hands over for a report it can't decode, and the view then
  // shows a fixed text instead of a blank box.
  CrashReportOffer empty = offer;
  empty.contents.clear();
  CrashReportView unreadable(
      empty, [] {}, [] { return std::string(); }, {&defaults, &opener, &clipboard});
  EXPECT_EQ(unreadable.report()->toPlainText().toStdString(), CrashReportView::unreadableText);
}

TEST(ProblemReportTest, BuildsThePrefilledFormWithoutPrivateData) {
  ProblemReport::Context c{"2.3.0", "412+7", "Linux 6.1.0", "Apple M3", LLMProviderFactory::ProviderType::codexCLI,
                           "Work"};
  const std::string extra = ProblemReport::extra(c);
  EXPECT_EQ(extra.substr(0, extra.find('\n')), "Korvex 2.3.0 (412+7) \u00B7 Linux 6.1.0 \u00B7 Apple M3");
  EXPECT_NE(extra.find("\nAI provider type: Codex (your subscription) \u00B7 Safety profile: Work\n"),
            std::string::npos);
  // The provider has two wordings: the one in the line above and the form's own option, "Codex
  // CLI", which the user has to pick.
  EXPECT_NE(extra.find("select \"Apple Silicon (M3)\" for computer chip and \"Codex CLI\" for AI provider in use."),
            std::string::npos);
  const std::string url = ProblemReport::url(c);
  EXPECT_TRUE(url.starts_with(std::string(ProblemReport::trackerBaseURL) +
                              "?template=bug_report.yml&app-version=2.3.0%20%28412%2B7%29&os=Linux%206.1.0&extra="))
      << url;
  // In a query a bare plus can be read as a space, so the build "412+7" has to arrive as 412%2B7.
  EXPECT_EQ(url.find('+'), std::string::npos);

  // The chip is matched by generation, so "Apple M4 Max" becomes M4, while a brand without an
  // option of its own, an empty one included, falls back to the last choice.
  struct Chip {
    const char* brand;
    const char* option;
  } chips[] = {{"Apple M1", "Apple Silicon (M1)"},
               {"Apple M4 Max", "Apple Silicon (M4)"},
               {"Apple M5", "Other / not sure"},
               {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "Other / not sure"},
               {"", "Other / not sure"}};
  for (const auto& chip : chips) EXPECT_EQ(ProblemReport::chipOption(chip.brand), chip.option) << chip.brand;
  // Text after the three numbers is dropped, and missing numbers become zero: "6.8" gives 6.8.0.
  EXPECT_EQ(ProblemReport::osVersion("6.1.0-18-amd64"), "Linux 6.1.0");
  EXPECT_EQ(ProblemReport::osVersion("6.8"), "Linux 6.8.0");
  EXPECT_EQ(ProblemReport::osVersion(""), "Linux 0.0.0");
}

}  // namespace
}  // namespace korvex
