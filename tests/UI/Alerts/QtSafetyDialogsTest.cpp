/*
 * Drives the save and open file dialogs while they are modal and checks what their callbacks
 * receive. A zero timer queued before each call acts on the open dialog, and the queue is drained
 * before the answers are read.
 */
#include "UI/Alerts/QtSafetyDialogs.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

TEST(QtSafetyDialogsTest, TheSaveDialogProposesTheNameAndAnswersTheChosenFile) {
  testing::widgetApp();
  testing::TempDir dir;
  DrainableMainQueue queue;
  QtSafetyDialogs dialogs(nullptr, queue);
  const QString target = QString::fromStdString((dir / "Team.korvex-policy.json").string());
  QString proposed;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    proposed = dialog->selectedFiles().value(0);
    dialog->selectFile(target);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  std::vector<std::optional<std::filesystem::path>> answers;
  dialogs.chooseFileToSave({"Export", "", "Team.korvex-policy.json"}, [&](auto file) { answers.push_back(file); });
  queue.drain();
  EXPECT_TRUE(proposed.endsWith("Team.korvex-policy.json")) << proposed.toStdString();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::filesystem::path(target.toStdString()));

  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  dialogs.chooseFileToOpen({"Import", "", ""}, [&](auto file) { answers.push_back(file); });
  queue.drain();
  // Closing the dialog still calls back, with an empty optional; the first answer stays in the
  // vector, hence 2.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1]);  // cancelled
}

}  // namespace
}  // namespace korvex
