// The keyboard-shortcut reference: generated from the one shortcut table
// (every key the menus bind is listed, as the table writes it), and its
// window showing every row as written.
#include "UI/Reference/KeyboardShortcutsView.hpp"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>

#include <map>
#include <set>

#include "Terminal/ViewTestSupport.hpp"
#include "UI/Reference/KeyboardShortcutsCatalog.hpp"
#include "UI/ViewPictures.hpp"

namespace korvex {
namespace {

// Tallies how often each command appears in the reference, then compares the tally with the
// shortcut table in both directions.
TEST(KeyboardShortcutsCatalog, SevenGroupsListEveryKeyOfTheShortcutTableOnce) {
  const auto& groups = KeyboardShortcutsCatalog::groups();
  std::vector<std::string> titles;
  std::size_t rows = 0;
  std::set<std::string> ids;
  std::map<ShortcutCommand, int> listed;
  for (const auto& g : groups) {
    titles.push_back(g.title);
    for (const auto& item : g.items) {
      ++rows;
      ids.insert(item.id());
      for (ShortcutCommand c : item.commands) ++listed[c];
      // A row for a single command must repeat the table's key text exactly. Rows with several
      // commands or none write their own text, so a few of those are checked by position further
      // down.
      if (item.commands.size() == 1) {
        EXPECT_EQ(item.keys, shortcuts::keys(item.commands[0])) << item.action;
      }
      if (item.note) {
        EXPECT_FALSE(item.note->empty()) << item.action;
      }
    }
  }
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Tabs", "Panes", "AI & Tools", "AI commands", "View", "At the prompt", "App"}));
  EXPECT_EQ(rows, 39u);
  EXPECT_EQ(ids.size(), rows);  // two rows share an action, not an identity
  // Looking up an unlisted command inserts a zero, which fails the comparison with 1. The size
  // check after the loop then catches a command that is listed but absent from the table.
  for (const auto& s : shortcuts::table()) EXPECT_EQ(listed[s.command], 1) << s.keys;
  EXPECT_EQ(listed.size(), shortcuts::table().size());
  // Rows are picked by index, so moving items within a group means updating these numbers. This
  // one spans nine tabs and shows its first and last key joined by a dash.
  const auto& tabs = groups[0].items[3];
  EXPECT_EQ(tabs.keys, std::string(shortcuts::keys(ShortcutCommand::selectTab1)) + " – " +
                           std::string(shortcuts::keys(ShortcutCommand::selectTab9)));
  EXPECT_EQ(groups[1].items[3].keys, "Ctrl+Shift+← → ↑ ↓");
  EXPECT_EQ(groups[3].items[2].note, "Same as " + std::string(shortcuts::keys(ShortcutCommand::fixLastCommand)));
  // An id is the keys, a middle dot and the action. The same action reached by a key and by
  // "/runbook" therefore gets two different ids.
  EXPECT_EQ(groups[2].items[4].id(), std::string(shortcuts::keys(ShortcutCommand::saveRecentAsRunbook)) +
                                         "\u00B7Save recent commands as a runbook");
  EXPECT_EQ(groups[3].items[4].id(), "/runbook\u00B7Save recent commands as a runbook");
}

TEST(KeyboardShortcutsView, ShowsEveryRowAsWrittenWithANoteLineOnlyWhereOneIsGiven) {
  testing::widgetApp();
  KeyboardShortcutsView view;
  view.resize(470, 580);
  EXPECT_GE(view.minimumWidth(), 470);
  EXPECT_GE(view.minimumHeight(), 480);
  std::set<QString> texts;
  std::map<QString, QLabel*> byName;
  for (auto* label : view.findChildren<QLabel*>()) {
    // Plain text keeps Qt from reading a label as rich text, so characters such as "<" or "&" show
    // as written.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    texts.insert(label->text());
    if (!label->accessibleName().isEmpty()) byName[label->accessibleName()] = label;
  }
  // Headings are shown in capitals: the catalogue's "AI & Tools" becomes "AI & TOOLS".
  EXPECT_TRUE(texts.contains("AI & TOOLS"));
  EXPECT_TRUE(texts.contains("AT THE PROMPT"));
  std::size_t notes = 0, items = 0;
  // Key texts are measured in the bold fixed-width system font, and the column must be at least as
  // wide as the longest of them.
  QFont keysFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  keysFont.setBold(true);
  for (const auto& g : KeyboardShortcutsCatalog::groups())
    for (const auto& item : g.items) {
      ++items;
      EXPECT_TRUE(texts.contains(QString::fromStdString(item.keys))) << item.keys;
      EXPECT_TRUE(byName.contains(QString::fromStdString(item.id()))) << item.id();
      if (item.note) {
        ++notes;
        EXPECT_TRUE(texts.contains(QString::fromStdString(*item.note)));
      }
      EXPECT_GE(view.keysColumnWidth(), QFontMetrics(keysFont).horizontalAdvance(QString::fromStdString(item.keys)));
    }
  // Groups' headings, then per row its keys, its action and any note.
  EXPECT_EQ(static_cast<std::size_t>(view.findChildren<QLabel*>().size()),
            KeyboardShortcutsCatalog::groups().size() + 2 * items + notes);
  EXPECT_GE(view.keysColumnWidth(), 132);
  testing::savePicture(view, "keyboard-shortcuts");
}

}  // namespace
}  // namespace korvex
