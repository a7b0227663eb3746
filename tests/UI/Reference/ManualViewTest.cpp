// The manual window: the inline markup of its texts, the sidebar's groups
// and selection under a search, page requests and focus requests from the
// application model, links between pages and out, and how a page's blocks
// are drawn (the title once, ordered markers from 1, code that scrolls).
#include "UI/Reference/ManualView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "App/AppState.hpp"
#include "App/AppTestEnvironment.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Terminal/KeyWindow.hpp"
#include "Terminal/MainLoopPump.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Reference/ManualInlineMarkup.hpp"
#include "UI/ViewPictures.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;

// Each case runs through both converters: `rich` is the HTML-escaped form with tags, `plain` the
// same text with the markers dropped. Rejected markup must come back whole, brackets included, so
// a reader sees what was written.
TEST(ManualInlineMarkup, StylesTheFourFormsAndShowsEverythingElseAsWritten) {
  struct Case {
    const char* text;
    const char* rich;
    const char* plain;
  };
  // Some results are easy to misread. Code spans win over the markers inside them, so `**not
  // bold**` keeps its stars. A quote in an address stops it from becoming a link, while a bare `&`
  // is merely escaped inside the href. Spaces around a star do not stop emphasis: "2 * 3 * 4"
  // turns " 3 " italic, and its plain form keeps both pairs of spaces.
  const std::vector<Case> cases{
      {"plain", "plain", "plain"},
      {"**Return** runs", "<b>Return</b> runs", "Return runs"},
      {"*one* and _two_", "<i>one</i> and <i>two</i>", "one and two"},
      {"`ls -la` **`x`**", "<code>ls -la</code> <b><code>x</code></b>", "ls -la x"},
      {"`**not bold** <b>`", "<code>**not bold** &lt;b&gt;</code>", "**not bold** <b>"},
      {"**bold *and* more**", "<b>bold <i>and</i> more</b>", "bold and more"},
      {"[the gate](manual:safety-gate)", "<a href=\"manual:safety-gate\">the gate</a>", "the gate"},
      {"[site](https://ollama.com/download?a=1&b=\"2\")", "[site](https://ollama.com/download?a=1&amp;b=&quot;2&quot;)",
       "[site](https://ollama.com/download?a=1&b=\"2\")"},
      {"[site](https://ollama.com/download?a=1&b=2)", "<a href=\"https://ollama.com/download?a=1&amp;b=2\">site</a>",
       "site"},
      // Only pages and web addresses become links.
      {"[x](javascript:alert(1))", "[x](javascript:alert(1))", "[x](javascript:alert(1))"},
      {"[x](file:///etc/passwd)", "[x](file:///etc/passwd)", "[x](file:///etc/passwd)"},
      {"[x](manual:)", "[x](manual:)", "[x](manual:)"},
      {"[x] (manual:a)", "[x] (manual:a)", "[x] (manual:a)"},
      {"<a href=\"https://x\">y</a> &amp; <img src=x>",
       "&lt;a href=&quot;https://x&quot;&gt;y&lt;/a&gt; &amp;amp; &lt;img src=x&gt;",
       "<a href=\"https://x\">y</a> &amp; <img src=x>"},
      // Openers without closers, and underscores inside words, stay text.
      {"**open `tick *star [link", "**open `tick *star [link", "**open `tick *star [link"},
      {"OLLAMA_HOST and snake_case_name", "OLLAMA_HOST and snake_case_name", "OLLAMA_HOST and snake_case_name"},
      {"2 * 3 * 4", "2 <i> 3 </i> 4", "2  3  4"},
      {"****", "****", "****"},
      {"``", "``", "``"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ManualInlineMarkup::toRichText(c.text), c.rich) << c.text;
    EXPECT_EQ(ManualInlineMarkup::toPlainText(c.text), c.plain) << c.text;
  }
  // A mebibyte of unclosed openers is read once, not once per opener.
  std::string hostile = "** ` *";
  while (hostile.size() < (1u << 20)) hostile += " [a _b [c](d";
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of a mebibyte each. The
  // rich form can equal the input because the text holds no character that HTML escaping changes.
  EXPECT_TRUE(ManualInlineMarkup::toPlainText(hostile) == hostile);
  EXPECT_TRUE(ManualInlineMarkup::toRichText(hostile) == hostile);
}

ManualPage make(std::string title, std::string slug, std::string category, std::int64_t order,
                std::vector<std::string> keywords = {}, std::string body = "Text.") {
  return {std::move(title), std::move(slug), std::move(category), order, std::move(keywords), std::move(body)};
}

// The pages are passed out of order on purpose: Safety comes last here but has order 3, so it must
// be listed before the Working pages. The sidebar rows become 0 Basics, 1 Getting Started, 2 and 3
// Safety (heading, then page), 4 Working, 5 Tabs, 6 Splitting, and the tests choose rows by these
// numbers. The first body carries the odd markers 3 and 7 and the 400-character code line that the
// drawing test needs.
std::vector<ManualPage> samplePages() {
  return {make("Getting Started", "getting-started", "Basics", 1, {"start"},
               "# Getting Started\n\nWelcome. See [tabs](manual:tabs) and [the site](https://ollama.com/download).\n\n"
               "3. first\n7. second\n\n```bash\n" +
                   std::string(400, 'x') + "\n```"),
          make("Tabs", "tabs", "Working", 5, {"tab"}, "# Tabs in detail\n\nTabs hold panes."),
          make("Splitting", "splitting", "Working", 6, {}, "Split a pane."),
          make("Safety", "safety", "Safety", 3, {}, "The gate.")};
}

// Stands in for the application. The callbacks from services() capture `this`, so a Harness must
// stay in place and outlive the view; the tests declare it first for that reason.
struct Harness {
  std::optional<std::string> request;
  std::vector<std::string> opened;
  ManualView::Services services() {
    // Reading a request also empties it, so a request left in `request` means that the view did
    // not ask.
    return {[this] { return std::exchange(request, std::nullopt); },
            [this](const std::string& url) { opened.push_back(url); }};
  }
};

// Category headings are rows of the same list, so their texts come back among the page titles, in
// display order.
std::vector<std::string> listTexts(const QListWidget* list) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// findChildren searches all levels below `content`, so labels nested inside list or code blocks
// are found too.
std::vector<std::string> labelTexts(const QWidget* content) {
  std::vector<std::string> out;
  for (const auto* label : content->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
  return out;
}

TEST(ManualView, GroupsTheResultsAndKeepsOrMovesTheSelectionAsTheSearchChanges) {
  testing::widgetApp();
  Harness h;
  ManualView view(h.services(), samplePages());
  EXPECT_EQ(view.selection(), "getting-started");
  EXPECT_EQ(listTexts(view.list()), (std::vector<std::string>{"Basics", "Getting Started", "Safety", "Safety",
                                                              "Working", "Tabs", "Splitting"}));
  // The heading is a list item without the selectable flag, which is why the current row starts at
  // 1 and not at 0.
  EXPECT_FALSE(view.list()->item(0)->flags() & Qt::ItemIsSelectable);
  EXPECT_EQ(view.list()->currentItem()->text(), "Getting Started");
  testing::savePicture(view, "manual-view");

  // The arrow keys pass over the category headings.
  QTest::keyClick(view.list(), Qt::Key_Down);
  // From row 1 the Down key has to skip row 2, the Safety heading, and land on row 3, the Safety
  // page.
  EXPECT_EQ(view.selection(), "safety");
  // A row chosen in the sidebar shows its page.
  view.list()->setCurrentRow(6);
  EXPECT_EQ(view.selection(), "splitting");
  EXPECT_EQ(view.selectedPage()->slug, "splitting");
  // Still matched, though no longer first: kept.
  QTest::keyClicks(view.searchField(), "splitt");
  // One group is left: a category without matching pages loses its heading as well.
  EXPECT_EQ(view.groupedPages(), (decltype(view.groupedPages()){{"Working", {"splitting"}}}));
  view.searchField()->setText("a");
  EXPECT_EQ(view.selection(), "splitting");
  // Another page now leads the results, which proves that the selection was kept and not simply
  // reset to the first match.
  EXPECT_NE(view.groupedPages().front().second.front(), "splitting");
  // Nothing matches: no selection, the empty message.
  view.searchField()->setText("zzzz");
  // A count of zero covers the headings too, since they are rows of this list.
  EXPECT_EQ(view.list()->count(), 0);
  EXPECT_EQ(view.selection(), std::nullopt);
  EXPECT_TRUE(view.showsEmptyMessage());
  testing::savePicture(view, "manual-view-no-match");
  // Cleared: every page again, the catalogue's first selected.
  view.searchField()->clear();
  // The empty result dropped the earlier choice, so clearing the search falls back to the first
  // page and does not return to Splitting.
  EXPECT_EQ(view.selection(), "getting-started");
  EXPECT_FALSE(view.showsEmptyMessage());
  // Seven rows are the four pages plus their three category headings.
  EXPECT_EQ(view.list()->count(), 7);
}

TEST(ManualView, TheClearButtonShowsWithTheFirstCharacterAndKeepsTheFocus) {
  testing::widgetApp();
  Harness h;
  ManualView view(h.services(), samplePages());
  view.show();
  // A widget reports keyboard focus only while its window is the active one, so without this line
  // the hasFocus check at the end could not hold.
  QApplication::setActiveWindow(&view);
  view.focusSearch();
  // isHidden tells whether the button itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(view.clearButton()->isHidden());
  QTest::keyClicks(view.searchField(), "t");
  EXPECT_FALSE(view.clearButton()->isHidden());
  EXPECT_EQ(view.clearButton()->accessibleName(), "Clear search");
  view.clearButton()->click();
  EXPECT_EQ(view.query(), "");
  EXPECT_TRUE(view.clearButton()->isHidden());
  EXPECT_TRUE(view.searchField()->hasFocus());
}

TEST(ManualView, PageRequestsClearTheSearchAndAreConsumedWhetherOrNotTheyMatch) {
  testing::widgetApp();
  Harness h;
  ManualView view(h.services(), samplePages());
  view.searchField()->setText("tabs");
  h.request = "getting-started";
  view.takeRequestedPage();
  // The harness empties the request when it is read, so this shows that the view took it.
  EXPECT_EQ(h.request, std::nullopt);
  EXPECT_EQ(view.query(), "");
  EXPECT_EQ(view.selection(), "getting-started");
  // The same page twice in a row, after another choice: selected again.
  view.list()->setCurrentRow(5);
  // The view must not skip a slug because it equals the last one requested: the reader has moved
  // to Tabs (row 5) in between.
  h.request = "getting-started";
  view.takeRequestedPage();
  EXPECT_EQ(view.selection(), "getting-started");
  h.request = "tabs";
  view.takeRequestedPage();
  EXPECT_EQ(view.selection(), "tabs");
  // An unknown slug is still taken, or it would come up again at the next call, but the page on
  // display stays.
  h.request = "no-such-page";
  view.takeRequestedPage();
  EXPECT_EQ(h.request, std::nullopt);
  EXPECT_EQ(view.selection(), "tabs");
}

TEST(ManualView, LinksGoToAnotherPageOrOutThroughTheLinkPolicy) {
  testing::widgetApp();
  Harness h;
  ManualView view(h.services(), samplePages());
  view.searchField()->setText("start");
  // A `manual:` link behaves like a page request: it clears the search, so that the target is
  // listed, and then selects it.
  view.activateLink("manual:tabs");
  EXPECT_EQ(view.selection(), "tabs");
  EXPECT_EQ(view.query(), "");
  view.activateLink("manual:missing");
  EXPECT_EQ(view.selection(), "tabs");
  view.activateLink("https://ollama.com/download");
  view.activateLink("https://user@ollama.com/");  // a warning the policy would ask about
  view.activateLink("javascript:alert(1)");
  view.activateLink("file:///etc/passwd");
  // Of the four outside addresses just the plain https one reaches the opener. The one with a user
  // name is held back, and the script and file schemes go nowhere.
  EXPECT_EQ(h.opened, (std::vector<std::string>{"https://ollama.com/download"}));
}

TEST(ManualView, APageShowsItsTitleOnceNumbersFromOneAndScrollsCodeSideways) {
  testing::widgetApp();
  Harness h;
  ManualView view(h.services(), samplePages());
  view.show();
  // The layout has to run before the code area knows its width; the scroll range checked below
  // depends on it.
  QApplication::processEvents();
  const auto texts = labelTexts(view.pageContent());
  // The body opens with a heading equal to the page title, so a count of 1 means that the repeated
  // heading was left out.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Getting Started"), 1);
  EXPECT_EQ(texts.front(), "BASICS");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "2."), texts.end());
  // The source numbers its two items 3 and 7, and they are drawn as 1 and 2. A "3." here would
  // mean that the source number leaked through.
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "3."), texts.end());
  auto* code = view.pageContent()->findChild<QScrollArea*>("manualCode");
  ASSERT_TRUE(code);
  // A scroll bar's maximum is above zero only when the content is wider than the area that shows
  // it.
  EXPECT_GT(code->horizontalScrollBar()->maximum(), 0) << "the long line scrolls, not wraps";
  EXPECT_FALSE(static_cast<QLabel*>(code->widget())->wordWrap());
  testing::savePicture(view, "manual-view-page");
  // A heading that differs from the title stays in the body.
  view.list()->setCurrentRow(5);
  const auto tabs = labelTexts(view.pageContent());
  EXPECT_NE(std::find(tabs.begin(), tabs.end(), "Tabs in detail"), tabs.end());
}

TEST(ManualView, ShowsTheBinarysPagesAndAnEmptyManualWithoutAny) {
  testing::widgetApp();
  Harness h;
  ManualView shipped(h.services());
  // Without a page list the view takes the bundled catalogue; an explicit empty list, as further
  // down, is kept as empty and does not fall back to it.
  EXPECT_EQ(shipped.pages(), ManualCatalog::bundled());
  EXPECT_EQ(shipped.selection(), "getting-started");
  shipped.show();
  QApplication::processEvents();
  testing::savePicture(shipped, "manual-view-getting-started");
  ManualView empty(h.services(), std::vector<ManualPage>{});
  EXPECT_EQ(empty.list()->count(), 0);
  EXPECT_TRUE(empty.showsEmptyMessage());
}

// The application model's requests reach the window's view.
TEST(ManualViewAppTest, TakesTheApplicationsPageAndFocusRequests) {
  testing::TempDir home;
  testing::ScopedHome scoped(home.path());
  testing::prepareAppTestHome(home.path());
  DrainableMainQueue main;
  AppDefaults defaults;
  testing::KeyWindow window;
  {
    // The queue, defaults and window are declared outside this block so that they outlive the
    // application model that uses them.
    AppState app(testing::appTestEnvironment(main, defaults, home.path() / "data", &window));
    std::vector<std::string> opened;
    app.windowRouting().setWindowOpener([&](const std::string& id) { opened.push_back(id); });
    // The page is requested before any view exists. The model has to hold the request until forApp
    // builds the view, which then takes it.
    app.openManualPage("safety-gate");
    std::unique_ptr<ManualView> view(ManualView::forApp(app));
    view->show();
    EXPECT_EQ(opened, (std::vector<std::string>{"manual"}));
    EXPECT_EQ(view->selection(), "safety-gate");
    EXPECT_EQ(app.requestedManualPage(), std::nullopt);
    view->searchField()->setText("history");
    // With the view alive the request arrives by itself: the test never calls takeRequestedPage.
    app.openManualPage("getting-started");
    EXPECT_EQ(view->selection(), "getting-started");
    EXPECT_EQ(view->query(), "");
    QApplication::setActiveWindow(view.get());
    // Moves the focus away from the search field first, so the check after the request cannot pass
    // by accident.
    view->list()->setFocus();
    app.requestManualSearchFocus();
    EXPECT_TRUE(view->searchField()->hasFocus());
    // The view was built on `app`, so it goes before the model is shut down.
    view.reset();
    app.terminate();
    testing::MainLoopPump{main}.pump(50ms);
  }
  // Runs what is still queued after the model is gone, while the home folder, defaults and window
  // still exist.
  main.drain();
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace korvex
