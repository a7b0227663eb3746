/*
 * Drives the workspace manager sheet with key presses and button clicks, then checks both the
 * widgets and the store behind them. The fixture gives a test its own temporary folder and a store
 * seeded with three workspaces that saves into it. The sheet works on that store by reference, so
 * a rename or delete made through the widgets is read back from the store's entries or the saved
 * file. Ids are looked up by name just before use, because a rename changes the name but must keep
 * the id.
 */
#include "UI/Palette/WorkspaceManagerView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "App/Workspaces/WorkspaceStore.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/ViewPictures.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

class Manager : public ::testing::Test {
 protected:
  Manager() {
    testing::widgetApp();
    store.setAutosaveURL(file);
    for (const char* name : {"Work", "home", "Ops"})
      store.upsert(name, SavedWorkspace{{{SavedPaneNode::leaf("/tmp"), 0}}, 0});
  }
  Uuid idOf(const std::string& name) const {
    for (const auto& e : store.entries())
      if (e.name == name) return e.id;
    // An unknown name yields a fresh id that matches no entry, so a later comparison fails instead
    // of the helper stopping the test.
    return Uuid::random();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : store.entries()) out.push_back(e.name);
    return out;
  }
  // Needs an open rename, since the name field is used unchecked. Clearing is a separate step so
  // that an empty text still leaves the field empty.
  void typeName(WorkspaceManagerView& sheet, const QString& text) {
    sheet.nameField()->selectAll();
    QTest::keyClick(sheet.nameField(), Qt::Key_Backspace);
    QTest::keyClicks(sheet.nameField(), text);
  }
  // Declaration order matters: the file path is built from the folder, and the store is destroyed
  // before the folder is.
  testing::TempDir dir;
  std::filesystem::path file = dir / "workspaces.json";
  WorkspaceStore store;
};

TEST_F(Manager, RenamesTrimmedCaselessWithOneRefusalLine) {
  WorkspaceManagerView sheet(store);
  sheet.show();
  EXPECT_FALSE(sheet.emptyLabel()->isVisible());
  EXPECT_EQ(sheet.list()->count(), 3);
  EXPECT_TRUE(testing::savePicture(sheet, "workspace-manager-list"));
  const Uuid work = idOf("Work");
  sheet.beginRename(work);
  ASSERT_NE(sheet.nameField(), nullptr);
  EXPECT_EQ(sheet.nameField()->text(), "Work");
  typeName(sheet, "   ");
  QTest::keyClick(sheet.nameField(), Qt::Key_Return);
  EXPECT_TRUE(sheet.renameRejected());
  EXPECT_EQ(sheet.editingID(), work);  // stays in rename mode
  EXPECT_EQ(sheet.nameField()->text(), "   ");
  // Differs from the existing "home" in case alone, so it is refused as a duplicate.
  typeName(sheet, "HOME");
  QTest::keyClick(sheet.nameField(), Qt::Key_Return);
  EXPECT_TRUE(sheet.renameRejected());
  EXPECT_TRUE(sheet.rejectedLabel()->isVisible());
  EXPECT_TRUE(testing::savePicture(sheet, "workspace-manager-refused"));
  sheet.beginRename(idOf("Ops"));  // another pencil keeps the message
  EXPECT_TRUE(sheet.renameRejected());
  sheet.beginRename(work);
  // Trims to "work", which matches the entry's own old name but for case; an entry must not clash
  // with itself.
  typeName(sheet, "  work  ");
  QTest::keyClick(sheet.nameField(), Qt::Key_Return);
  EXPECT_FALSE(sheet.renameRejected());
  EXPECT_EQ(sheet.editingID(), std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"work", "home", "Ops"}));  // same place
  EXPECT_EQ(idOf("work"), work);
}

TEST_F(Manager, DeleteAsksFirstAndReturnCancels) {
  WorkspaceManagerView sheet(store);
  sheet.show();
  sheet.requestDelete(idOf("home"));
  ASSERT_TRUE(sheet.deleteAlert()->isVisible());
  EXPECT_EQ(sheet.deleteAlert()->text().toStdString(), "\u201chome\u201d is removed. This cannot be undone.");
  EXPECT_EQ(sheet.deleteAlert()->defaultButton()->text(), "Cancel");
  sheet.deleteAlert()->defaultButton()->click();  // what Return does
  QApplication::processEvents();
  EXPECT_EQ(store.entries().size(), 3u);
  for (const char* name : {"home", "Work", "Ops"}) {
    sheet.requestDelete(idOf(name));
    for (auto* b : sheet.deleteAlert()->buttons())
      if (b->text() == "Delete") b->click();
    QApplication::processEvents();
  }
  EXPECT_TRUE(store.entries().empty());
  // The deletion has to reach the autosave file as well as the list in memory.
  EXPECT_EQ(testing::readFile(file).find("home"), std::string::npos);
  EXPECT_TRUE(sheet.emptyLabel()->isVisible());
  EXPECT_FALSE(sheet.list()->isVisible());
  EXPECT_TRUE(testing::savePicture(sheet, "workspace-manager-empty"));
}

TEST_F(Manager, EscapeClosesAndTheNextSheetStartsAfresh) {
  {
    WorkspaceManagerView sheet(store);
    sheet.show();
    sheet.beginRename(idOf("Work"));
    typeName(sheet, "");
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    ASSERT_TRUE(sheet.renameRejected());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
  }
  WorkspaceManagerView again(store);
  EXPECT_EQ(again.editingID(), std::nullopt);
  EXPECT_FALSE(again.renameRejected());
}

}  // namespace
}  // namespace korvex
