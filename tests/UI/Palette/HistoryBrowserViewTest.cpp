// The history browser over a real history, vector store and loopback
// embedding server: the plain filter in history order, the rows' actions,
// clearing with its confirmation, and search by meaning with its offer.
#include "UI/Palette/HistoryBrowserView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <thread>

#include "Command/History/OllamaEmbeddingVectorizer.hpp"
#include "Command/History/OllamaHTTPEmbeddingTransport.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "Platform/Clipboard.hpp"
#include "Platform/Concurrency.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "support/EmbeddingServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Stands in for the desktop's clipboard, which the offscreen platform lacks.
struct HeldClipboard final : Clipboard {
  void setText(std::string_view text) override { held = std::string(text); }
  std::optional<std::string> text() const override { return held; }
  // Stays without a value until the first copy, which keeps "nothing copied" distinct from a
  // copied empty string.
  std::optional<std::string> held;
};

// Each test gets its own embedding server, vector file and history. The sheet under test is built
// in the test body, so it is gone before this fixture takes down the index it points to.
class HistoryBrowserTest : public ::testing::Test {
 public:
  HistoryBrowserTest() {
    testing::widgetApp();
    auto transport = std::make_shared<OllamaHTTPEmbeddingTransport>(server.baseURL(), "all-minilm", 10s);
    store = std::make_shared<SemanticVectorStore>(std::make_shared<OllamaEmbeddingVectorizer>(transport, 64, 30s),
                                                  dir / "semantic-vectors.bin");
    // The index works on the fixture's own history and queue by pointer and shares the vector
    // store. Its callback counts in withdrawn, so a test can tell how often clearing reached it.
    index = std::make_unique<SemanticIndexUpkeep>(
        SemanticIndexUpkeep::Services{&history, store, std::make_shared<OllamaClient>(server.baseURL()), &main,
                                      [this] { ++withdrawn; }, [] { return std::optional<std::string>("/work"); }});
  }
  // The index is released before the store that it shares, and the server is stopped before
  // waiting. The wait keeps background tasks from outliving the members they use, and the drain
  // comes last to run what those tasks queued. One test stops the server itself, so stop() is
  // called a second time here.
  ~HistoryBrowserTest() override {
    index.reset();
    store.reset();
    server.stop();
    EXPECT_TRUE(testing::waitForBackgroundTasks(60s));
    main.drain();
  }

 protected:
  // Leaves the runbook and setup callbacks unset; tests that need one add it to the returned
  // value. Sending is recorded in sent and runs nothing.
  HistoryBrowserView::Services services() {
    HistoryBrowserView::Services s;
    s.index = index.get();
    s.clipboard = &clipboard;
    s.sendToInput = [this](const std::string& command) { sent.push_back(command); };
    return s;
  }
  // Entries share one directory and the current time, so tests tell them apart by text and by the
  // order of the calls.
  void add(std::string command, bool translated = false, std::optional<std::string> request = std::nullopt) {
    history.addCommand(std::move(command), translated, std::move(request), "/work", std::chrono::system_clock::now());
  }
  // Runs the main queue and Qt's events until `done`, for at most a minute.
  bool until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
      // The queue is drained before Qt's events so that a result posted by a background thread can
      // reach the widgets before the condition is checked; the short sleep then leaves those
      // threads time to work.
      main.drain();
      QApplication::processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Gives either the plain matches or the related rows, never both, so that a related hit cannot
  // hide a failure of the text filter.
  static std::vector<std::string> commands(const HistoryBrowserView& sheet, bool related = false) {
    std::vector<std::string> out;
    for (const auto& row : sheet.rows())
      if (row.related == related) out.push_back(row.command);
    return out;
  }
  // Buttons are found by tooltip, so changing a tooltip's wording makes this return null.
  static QToolButton* button(QWidget* row, const QString& help) {
    for (auto* b : row->findChildren<QToolButton*>())
      if (b->toolTip() == help) return b;
    return nullptr;
  }
  // Counts only the items that have a widget, so position 0 is the first command row even when
  // items without one come before it. The counter advances only after the widget test has
  // succeeded.
  static QWidget* rowWidget(const HistoryBrowserView& sheet, int position) {
    int seen = 0;
    for (int i = 0; i < sheet.list()->count(); ++i)
      if (QWidget* w = sheet.list()->itemWidget(sheet.list()->item(i)); w && seen++ == position) return w;
    return nullptr;
  }

  testing::EmbeddingServer server;
  testing::TempDir dir;
  CommandHistory history{1000};
  DrainableMainQueue main;
  std::shared_ptr<SemanticVectorStore> store;
  std::unique_ptr<SemanticIndexUpkeep> index;
  HeldClipboard clipboard;
  std::vector<std::string> sent;
  int withdrawn = 0;
};

TEST_F(HistoryBrowserTest, EmptyHistorySaysSoAndSpacesAreAQuery) {
  HistoryBrowserView sheet(services());
  sheet.show();
  EXPECT_TRUE(sheet.emptyLabel()->isVisible());
  EXPECT_EQ(sheet.emptyLabel()->text(), "No commands yet.");
  EXPECT_FALSE(sheet.clearButton()->isEnabled());
  EXPECT_FALSE(sheet.list()->isVisible());
  // Spaces match nothing here because there is nothing to match, yet the wording must change: the
  // label goes by the text in the field, not by the trimmed query.
  QTest::keyClicks(sheet.searchField(), "   ");
  EXPECT_EQ(sheet.emptyLabel()->text(), "No matches.");
  EXPECT_FALSE(sheet.clearButton()->isEnabled());
}

TEST_F(HistoryBrowserTest, FiltersCaselessInHistoryOrderWithRequestsAndRepeats) {
  add("git status");
  add("ls -la");
  add("GIT log --oneline");
  add("du -sh * | sort -h", true, "which folders take the most disk space");
  add("git status");
  add("df -h", false, "how full is the disk");  // a request, not translated
  HistoryBrowserView sheet(services());
  sheet.show();
  // The padded "GIT" shows trimming and caseless matching, and its result lists "git status" twice
  // because repeats are not merged. "Folders" matches by request alone. The query without matches
  // comes last so that the label can be checked after the loop.
  const struct {
    const char* query;
    std::vector<std::string> listed;
  } cases[] = {
      {"", {"git status", "ls -la", "GIT log --oneline", "du -sh * | sort -h", "git status", "df -h"}},
      {"  GIT  ", {"git status", "GIT log --oneline", "git status"}},
      {"Folders", {"du -sh * | sort -h"}},
      {"disk", {"du -sh * | sort -h", "df -h"}},
      {"    ", {"git status", "ls -la", "GIT log --oneline", "du -sh * | sort -h", "git status", "df -h"}},
      {"kubectl", {}},
  };
  for (const auto& c : cases) {
    sheet.searchField()->setText(c.query);
    EXPECT_EQ(commands(sheet), c.listed) << "query \"" << c.query << "\"";
    EXPECT_EQ(sheet.emptyLabel()->isVisible(), c.listed.empty()) << c.query;
  }
  EXPECT_EQ(sheet.emptyLabel()->text(), "No matches.");

  // Only a translated row shows its request; either names a runbook after it.
  sheet.searchField()->setText("disk");
  auto secondLine = [](QWidget* row) {
    for (auto* label : row->findChildren<QLabel*>())
      if (label->text().startsWith("↳ ")) return label->text();
    return QString();
  };
  EXPECT_EQ(secondLine(rowWidget(sheet, 0)), "↳ which folders take the most disk space");
  EXPECT_EQ(secondLine(rowWidget(sheet, 1)), "");
  // The name comes from the request although the row does not display it; without a request it
  // would be taken from the command, "df -h".
  EXPECT_EQ(HistoryBrowserView::runbookName(sheet.rows()[1]), "how full is the disk");
  EXPECT_TRUE(testing::savePicture(sheet, "history-browser-filtered"));
}

// A command longer than two lines, with or without spaces, shows two lines
// and ends elided; a short one is shown as it is.
TEST_F(HistoryBrowserTest, CommandsShowAtMostTwoLines) {
  // One long run without a break, one with spaces, and one short command: wrapping at words alone
  // would fail the first.
  add(std::string(600, 'a'));
  add("for f in *; do echo \"$f\"; done " + std::string(300, 'b') + " && " + std::string(300, 'c'));
  add("ls");
  HistoryBrowserView sheet(services());
  sheet.show();
  for (int i = 0; i < 3; ++i) {
    QLabel* command = nullptr;
    // The command's label is recognised by its tooltip, which has to hold the whole text even when
    // the label shows a shortened one.
    for (auto* label : rowWidget(sheet, i)->findChildren<QLabel*>())
      if (label->toolTip() == QString::fromStdString(sheet.rows()[i].command)) command = label;
    ASSERT_NE(command, nullptr) << i;
    if (i == 2) {
      EXPECT_EQ(command->text(), "ls");
      continue;
    }
    // One line break means two lines. The ellipsis and the width limit below show that the rest
    // was cut, not pushed out sideways.
    EXPECT_EQ(command->text().count('\n'), 1) << i;
    EXPECT_TRUE(command->text().endsWith(QChar(0x2026))) << i;
    EXPECT_LE(command->sizeHint().width(), 420) << i;
  }
}

TEST_F(HistoryBrowserTest, RunbookNamesTakeFortyCharactersWhole) {
  const std::string hundred(100, 'x');
  EXPECT_EQ(HistoryBrowserView::runbookName({hundred, false, std::nullopt}), std::string(40, 'x'));
  EXPECT_EQ(HistoryBrowserView::runbookName({"ls", false, std::nullopt}), "ls");
  // Forty characters of several bytes each, then more: none is cut in half.
  std::string accented;
  // Each visible character is a letter plus a combining accent: two code points, three bytes in
  // UTF-8. Cutting at forty code points would keep only twenty characters, and cutting at forty
  // bytes would split one.
  for (int i = 0; i < 45; ++i) accented += "e\u0301";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "e\u0301";
  EXPECT_EQ(HistoryBrowserView::runbookName({accented, false, std::nullopt}), forty);
}

TEST_F(HistoryBrowserTest, SendClosesCopyStaysAndRunbooksWaitForTheirEditor) {
  add("make test");
  add("echo 'two words'");
  HistoryBrowserView sheet(services());
  sheet.show();
  QWidget* second = rowWidget(sheet, 1);
  ASSERT_NE(second, nullptr);
  QToolButton* save = button(second, "Save as runbook");
  ASSERT_NE(save, nullptr);
  // The button follows the saveAsRunbook callback, which services() leaves unset.
  EXPECT_FALSE(save->isEnabled());  // no editor presents a draft in this build
  QTest::mouseClick(button(second, "Copy"), Qt::LeftButton);
  EXPECT_EQ(clipboard.held, "echo 'two words'");
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(sent.empty());
  QTest::mouseClick(button(rowWidget(sheet, 0), "Send to input"), Qt::LeftButton);
  // Sending hands over the command exactly once and ends the dialog as accepted, whereas copying
  // above left it open and sent nothing.
  EXPECT_EQ(sent, std::vector<std::string>{"make test"});
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);

  // With an editor, the draft carries the row and the sheet closes first.
  std::vector<std::pair<std::string, std::string>> drafts;
  auto withEditor = services();
  withEditor.saveAsRunbook = [&](const std::string& name, const std::string& command) {
    drafts.emplace_back(name, command);
  };
  HistoryBrowserView other(std::move(withEditor));
  other.show();
  QTest::mouseClick(button(rowWidget(other, 0), "Save as runbook"), Qt::LeftButton);
  // This row has no request, so the draft's name and its command are the same text.
  EXPECT_EQ(drafts, (std::vector<std::pair<std::string, std::string>>{{"make test", "make test"}}));
  EXPECT_FALSE(other.isVisible());
}

TEST_F(HistoryBrowserTest, EscapeInTheFieldClosesAndReturnDoesNothing) {
  add("uptime");
  HistoryBrowserView sheet(services());
  sheet.show();
  QTest::keyClicks(sheet.searchField(), "up");
  // Return in a QDialog can press a default button, so the sheet has to keep the key from closing
  // it or sending the row.
  QTest::keyClick(sheet.searchField(), Qt::Key_Return);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(sent.empty());
  QTest::keyClick(sheet.searchField(), Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

TEST_F(HistoryBrowserTest, ClearAsksReturnKeepsAndClearTakesTheIndexToo) {
  add("ls");
  add("git status");
  HistoryBrowserView sheet(services());
  sheet.show();  // showing brings the index up to date
  // Both conditions are needed: before indexing has begun nothing is in flight either, so the
  // count of two shows that the work was really done.
  ASSERT_TRUE(until([&] { return !index->semanticBackfillInFlight() && store->count() == 2; }));
  // Flushed so that the file is on disk before its existence is checked; otherwise the later check
  // that it is gone would prove nothing.
  store->flush();
  ASSERT_TRUE(std::filesystem::exists(dir / "semantic-vectors.bin"));

  QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
  ASSERT_TRUE(sheet.clearAlert()->isVisible());
  EXPECT_EQ(sheet.clearAlert()->text(), "Clear all history?");
  QTest::keyClick(sheet.clearAlert(), Qt::Key_Return);  // Cancel is the default
  EXPECT_FALSE(sheet.clearAlert()->isVisible());
  EXPECT_EQ(history.getHistory().size(), 2u);

  QTest::mouseClick(sheet.clearButton(), Qt::LeftButton);
  QPushButton* clear = nullptr;
  for (auto* b : sheet.clearAlert()->findChildren<QPushButton*>())
    if (b->text() == "Clear") clear = b;
  ASSERT_NE(clear, nullptr);
  QTest::mouseClick(clear, Qt::LeftButton);
  store->flush();
  EXPECT_TRUE(history.getHistory().empty());
  EXPECT_EQ(store->count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "semantic-vectors.bin"));
  // Exactly one call although the question was asked twice: the cancelled round must not have
  // reached the index.
  EXPECT_EQ(withdrawn, 1);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.emptyLabel()->text(), "No commands yet.");
  EXPECT_FALSE(sheet.clearButton()->isEnabled());
}

TEST_F(HistoryBrowserTest, OffersTheModelThenFindsByMeaning) {
  add("ls");
  add("du -sh * | sort -h", true, "which folders take up the most disk space");
  // Set before the sheet is shown, because showing it already starts the index's work against the
  // server.
  server.hasModel = false;
  HistoryBrowserView sheet(services());
  sheet.show();
  ASSERT_TRUE(until([&] { return !index->semanticBackfillInFlight(); }));
  QTest::keyClicks(sheet.searchField(), "show me how I freed disk space");
  ASSERT_TRUE(until([&] { return sheet.offerButton()->isVisible(); })) << "no offer of the embedding model";
  EXPECT_EQ(sheet.offerButton()->text(), "Enable search by meaning (46 MB)");
  EXPECT_TRUE(commands(sheet, true).empty());
  EXPECT_EQ(sheet.emptyLabel()->text(), "No matches.");

  QTest::mouseClick(sheet.offerButton(), Qt::LeftButton);
  // Checked straight after the click without running any events, so the button has to change at
  // once; being disabled, it cannot start a second download.
  EXPECT_EQ(sheet.offerButton()->text(), "Downloading language model…");
  EXPECT_FALSE(sheet.offerButton()->isEnabled());
  // The finished download indexes the history and asks again by itself.
  ASSERT_TRUE(until([&] { return !commands(sheet, true).empty(); })) << "nothing related after the download";
  // The query shares no wording with "ls" and is not contained in either command, so the disk
  // usage entry has to come first through its embedding.
  EXPECT_EQ(commands(sheet, true).front(), "du -sh * | sort -h");
  EXPECT_FALSE(sheet.offerButton()->isVisible());
  bool heading = false;
  // The heading is looked for in the items' own text, not in row widgets, and only the end is
  // compared, so something may stand before the words.
  for (int i = 0; i < sheet.list()->count(); ++i)
    heading = heading || sheet.list()->item(i)->text().endsWith("Related by meaning");
  EXPECT_TRUE(heading);
  EXPECT_TRUE(testing::savePicture(sheet, "history-browser-related"));
}

TEST_F(HistoryBrowserTest, NoLocalServerLeadsToSettingItUp) {
  add("ls");
  server.stop();
  int setUps = 0;
  auto withSetUp = services();
  withSetUp.setUpLocalAI = [&] { ++setUps; };
  HistoryBrowserView sheet(std::move(withSetUp));
  sheet.show();
  // Nothing has been typed: with the server stopped, showing the sheet is enough to bring up this
  // offer.
  ASSERT_TRUE(until([&] { return sheet.offerButton()->isVisible(); })) << "no word on the missing local server";
  EXPECT_EQ(sheet.offerButton()->text(), "Search by meaning needs local AI");
  EXPECT_TRUE(sheet.offerButton()->isEnabled());
  EXPECT_EQ(commands(sheet), std::vector<std::string>{"ls"});  // the plain filter still works
  // Setting up is left to the callback, which has to be called once, and the sheet gets out of the
  // way by closing.
  QTest::mouseClick(sheet.offerButton(), Qt::LeftButton);
  EXPECT_EQ(setUps, 1);
  EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
}  // namespace korvex
