#include "UI/Assist/ShareFixView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Security/SecretRedactor.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/ViewPictures.hpp"
#include "support/RecordingClipboard.hpp"

namespace korvex {
namespace {

const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789AB";

QLabel* labelNamed(QWidget& view, const QString& name) {
  for (QLabel* l : view.findChildren<QLabel*>())
    if (l->accessibleName() == name) return l;
  return nullptr;
}

TEST(ShareFixViewTest, TheNoteRedactsAndKeepsItsTemplate) {
  const std::string head = "Fixed with Korvex \U0001F6E0\uFE0F\n\n";
  const std::string tail = std::string("\n\n\u2014 ") + ShareFixView::webAddress;
  EXPECT_EQ(ShareFixView::markdown({std::nullopt, std::nullopt, "make"}), head + "\u2192 make" + tail);
  EXPECT_EQ(ShareFixView::markdown({"mkae", 127, "make"}), head + "$ mkae   # exit 127\n\u2192 make" + tail);
  EXPECT_EQ(ShareFixView::markdown({"mkae", 0, "make"}), head + "$ mkae   # exit 0\n\u2192 make" + tail);
  EXPECT_EQ(ShareFixView::markdown({"mkae", std::nullopt, "make"}), head + "$ mkae\n\u2192 make" + tail);
  EXPECT_EQ(ShareFixView::markdown({"", 1, "make"}), head + "\u2192 make" + tail);
  const std::string note = ShareFixView::markdown({std::nullopt, std::nullopt, "GITHUB_TOKEN=" + token + " make"});
  EXPECT_EQ(note.find(token), std::string::npos) << note;
  EXPECT_NE(note.find(SecretRedactor::placeholder), std::string::npos);
  EXPECT_EQ(ShareFixView::runbookName(std::string(41, 'a')), std::string(40, 'a'));
  EXPECT_EQ(ShareFixView::runbookName("make"), "make");
}

TEST(ShareFixViewTest, TheSheetShowsTheCardCopiesRedactedAndRendersTheImage) {
  testing::widgetApp();
  testing::RecordingClipboard clipboard;
  std::vector<QImage> images;
  ShareFixView view(FixShare{"git push origin mian", 1, "git push --token " + token + " origin main"},
                    {&clipboard, [&](const QImage& image) { images.push_back(image); }, {}});
  view.show();
  EXPECT_FALSE(view.showsEmptyState());
  auto* fixed = static_cast<ElidedLabel*>(labelNamed(view, "Fixed command"));
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->fullText().toStdString().find(token), std::string::npos);
  ASSERT_NE(labelNamed(view, "Exit code"), nullptr);
  EXPECT_EQ(labelNamed(view, "Exit code")->text(), "exit 1");
  EXPECT_FALSE(view.saveButton()->isEnabled());  // no runbook editor in this build
  testing::savePicture(view, "share-fix-sheet");

  view.copyTextButton()->click();
  ASSERT_EQ(clipboard.texts.size(), 1u);
  EXPECT_EQ(clipboard.texts[0].find(token), std::string::npos);
  EXPECT_NE(view.copiedLabel()->text().indexOf("Text copied"), -1);
  view.copyImageButton()->click();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width(), 1080);
  EXPECT_NE(view.copiedLabel()->text().indexOf("Image copied"), -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.copiedLabel()->text().isEmpty(); }, 30000));

  ShareFixView empty(std::nullopt, {&clipboard, {}, {}});
  EXPECT_TRUE(empty.showsEmptyState());
  EXPECT_EQ(empty.copyTextButton(), nullptr);
}

}  // namespace
}  // namespace korvex
