/*
 * Runs NoticeLine against a real input model. A notice set on the model travels through its
 * noticeChanged signal into sync, and clicks on the line travel back through the onAction and
 * onDismiss callbacks. The tests read the result at both ends: labels and buttons on the widget,
 * the current notice and the notice history on the model. The model holds the state, so a test
 * changes the line by calling setNotice and not by touching the widget.
 */
#include "UI/InputBar/NoticeLine.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "Input/ModelPane.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/ViewPictures.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using Notice = InputModel::Notice;

// The line wired to a real input model as the input bar wires it.
struct NoticeFixture {
  testing::TempDir dir;
  testing::ModelPane pane{dir.path(), SafetyProfile::personal};
  NoticeLine line;
  // A reference into pane, so pane has to be declared, and with that constructed, above it.
  InputModel& model = pane.model();

  NoticeFixture() {
    line.onAction = [this] { model.performNoticeAction(); };
    line.onDismiss = [this] { model.dismissNotice(); };
    // The line is the context object of this connection, so Qt drops it when the line is
    // destroyed. Members go in reverse order, which means that happens before the pane and its
    // model go.
    QObject::connect(&model, &InputModel::noticeChanged, &line, [this] { line.sync(model.notice()); });
    line.resize(560, 80);
    line.show();
    // The signal was connected only just now, so this call brings the line to the model's starting
    // state. With no notice set, the line stays hidden even though show() was called.
    line.sync(model.notice());
  }
};

TEST(NoticeLineTest, EachKindHasItsSymbolAndTint) {
  NoticeFixture f;
  EXPECT_FALSE(f.line.isVisible());
  struct Case {
    NoticeKind kind;
    const char* text;
    const char* symbol;
    QColor tint;
    const char* picture;
  } cases[] = {
      {NoticeKind::info, "3 matches: file100 file101 file102", "info.circle",
       ViewStyle::secondaryText(f.line.palette()), "notice-line-info"},
      {NoticeKind::warning, "Dry run: rm -rf build would have run.", "exclamationmark.triangle",
       ViewStyle::warning(f.line.palette()), "notice-line-warning"},
      {NoticeKind::error, "Blocked by the safety gate: this deletes your home folder.", "xmark.octagon",
       ViewStyle::failure(f.line.palette()), "notice-line-error"},
  };
  for (const auto& c : cases) {
    f.model.setNotice(Notice(c.kind, c.text, std::nullopt, false));
    ASSERT_TRUE(f.line.isVisible()) << c.text;
    EXPECT_EQ(f.line.text()->text(), c.text);
    EXPECT_EQ(f.line.text()->palette().color(QPalette::WindowText), c.tint) << c.text;
    // Where the icon label holds a pixmap there is no text to compare, so the glyph is checked
    // only in the case without one.
    if (f.line.icon()->pixmap().isNull()) {
      EXPECT_EQ(f.line.icon()->text(), ViewStyle::symbolGlyph(c.symbol));
    }
    EXPECT_FALSE(f.line.actionButton()->isVisible());
    EXPECT_TRUE(f.line.dismissButton()->isVisible());
    EXPECT_TRUE(testing::savePicture(f.line, c.picture));
  }
}

TEST(NoticeLineTest, LongTextIsCutAtFourLinesWithTheWholeInItsTooltip) {
  NoticeFixture f;
  const std::string six = "one\ntwo\nthree\nfour\nfive\nsix";
  f.model.setNotice(Notice(NoticeKind::info, six, std::nullopt, true));
  EXPECT_EQ(f.line.text()->toolTip().toStdString(), six);
  // Six lines of text go in, so a height within maximumLines line spacings shows that the label
  // itself was cut and not merely given a tooltip.
  EXPECT_LE(f.line.text()->height(), f.line.text()->fontMetrics().lineSpacing() * NoticeLine::maximumLines);
  EXPECT_TRUE(f.line.text()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(testing::savePicture(f.line, "notice-line-six-lines"));
}

TEST(NoticeLineTest, ActionClearsTheLineFirstAndDismissKeepsTheHistory) {
  NoticeFixture f;
  bool lineGoneWhenSetUpRan = false;
  int setUps = 0;
  // Notes whether the model had already dropped its notice when the handler ran. The order
  // matters: clearing afterwards would also wipe a notice that the handler itself had set.
  f.model.onSetUpAI = [&] {
    ++setUps;
    lineGoneWhenSetUpRan = !f.model.notice().has_value();
  };
  f.model.setNotice(Notice(NoticeKind::error, "AI is unavailable. Start Ollama or add a provider key in Settings.",
                           Notice::Action::setUpAI, false));
  ASSERT_TRUE(f.line.actionButton()->isVisible());
  EXPECT_EQ(f.line.actionButton()->text(), "Set Up AI\u2026");
  EXPECT_LT(f.line.actionButton()->x(), f.line.dismissButton()->x());
  EXPECT_TRUE(testing::savePicture(f.line, "notice-line-set-up-ai"));
  QTest::mouseClick(f.line.actionButton(), Qt::LeftButton);
  EXPECT_EQ(setUps, 1);
  EXPECT_TRUE(lineGoneWhenSetUpRan);
  EXPECT_FALSE(f.line.isVisible());

  // Counted after the first notice is gone, so the sums below cover the two notices that follow:
  // one more entry after the warning, two more after "Stopped.", and still two more after the
  // dismissal.
  const auto before = f.model.noticeHistory().entries.size();
  f.model.setNotice(Notice(NoticeKind::warning, "Connection is slow", std::nullopt, false));
  const auto recorded = f.model.noticeHistory().entries.size();
  EXPECT_EQ(recorded, before + 1);
  f.model.setNotice(Notice(NoticeKind::info, "Stopped.", std::nullopt, false));
  EXPECT_EQ(f.line.text()->text(), "Stopped.");  // replaced in place
  QTest::mouseClick(f.line.dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(f.line.isVisible());
  EXPECT_FALSE(f.model.notice().has_value());
  EXPECT_EQ(f.model.noticeHistory().entries.size(), recorded + 1);
}

}  // namespace
}  // namespace korvex
