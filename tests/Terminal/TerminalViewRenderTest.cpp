#include "Terminal/TerminalView.hpp"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <chrono>
#include <optional>
#include <thread>

#include "Terminal/TerminalTheme.hpp"
#include "Terminal/TerminalThemeApply.hpp"
#include "Terminal/ViewTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

// A coloured directory listing and prompt, the kind of screen users see most.
const char* const kListing =
    "\x1b[1;32muser@host\x1b[0m:\x1b[1;34m~/src/korvex\x1b[0m$ ls -l --color\r\n"
    "total 24\r\n"
    "drwxr-xr-x 2 user user 4096 Dec 18 09:12 \x1b[1;34mbench\x1b[0m\r\n"
    "-rwxr-xr-x 1 user user  812 Dec 18 09:12 \x1b[1;32mconfigure\x1b[0m\r\n"
    "-rw-r--r-- 1 user user 2210 Dec 18 09:12 README.md\r\n"
    "lrwxrwxrwx 1 user user    9 Dec 18 09:12 \x1b[1;36mlatest\x1b[0m -> \x1b[1;34mbuild\x1b[0m\r\n"
    "-rw-r--r-- 1 user user 9120 Dec 18 09:12 \x1b[01;31marchive.tar.zst\x1b[0m\r\n"
    "\x1b[38;5;208m256-colour orange\x1b[0m \x1b[38;2;120;200;255;48;2;40;40;90m true colour \x1b[0m "
    "\x1b[4munderlined\x1b[0m \x1b[7mreverse\x1b[0m \x1b[3mitalic\x1b[0m \x1b[9mstruck\x1b[0m\r\n"
    "\xe6\xbc\xa2\xe5\xad\x97 wide, e\xcc\x81 combining, \x1b]8;;https://example.com\x1b\\a link\x1b]8;;\x1b\\\r\n"
    "\x1b[1;32muser@host\x1b[0m:\x1b[1;34m~/src/korvex\x1b[0m$ ";

class TerminalViewRender : public ::testing::Test {
 protected:
  TerminalViewRender() {
    testing::widgetApp();
    view = std::make_unique<TerminalView>(main);
    view->resize(760, 260);
  }
  QImage render(const std::string& name) {
    view->flushFrame();
    QImage image = view->grab().toImage();
    const auto dir = testing::outputDir() / "terminal";
    std::filesystem::create_directories(dir);
    image.save(QString::fromStdString((dir / (name + ".png")).string()));
    return image;
  }
  QColor pixelAtCell(const QImage& image, int row, int col) {
    const QSize cell = view->cellSize();
    return image.pixelColor(col * cell.width() + 1, row * cell.height() + 1);
  }
  DrainableMainQueue main;
  std::unique_ptr<TerminalView> view;
};

TEST_F(TerminalViewRender, ColouredListing) {
  view->feed(kListing);
  const QImage image = render("listing");
  ASSERT_FALSE(image.isNull());
  // Row 7 starts with the true-colour run's background at column 18.
  EXPECT_EQ(pixelAtCell(image, 7, 19), QColor(40, 40, 90));
  EXPECT_EQ(pixelAtCell(image, 1, 30), QColor(30, 30, 30));
}

// Text of one colour is drawn a run at a time; every glyph of a run still
// sits in its own cell, at the same place in each, from the first to the
// last column (a run that drifted by a fraction of a pixel a glyph would
// show it by the end of the row).
TEST_F(TerminalViewRender, RunsOfTextStayOnTheGrid) {
  view->grab();  // the grid takes the view's width
  view->feed(std::string(90, '|') + "\r\n");
  std::string cyrillic;
  for (int i = 0; i < 90; ++i) cyrillic += "\xd0\xbf";  // п
  view->feed(cyrillic);
  const QImage image = render("runs");
  const QSize cell = view->cellSize();
  const QColor background = pixelAtCell(image, 5, 0);
  for (int row : {0, 2}) {  // each wraps onto the next row
    std::optional<double> first;
    for (int col = 0; col < view->terminal().cols(); ++col) {
      double sum = 0, ink = 0;
      for (int x = 0; x < cell.width(); ++x)
        for (int y = 0; y < cell.height(); ++y) {
          const QColor p = image.pixelColor(col * cell.width() + x, row * cell.height() + y);
          const double weight = std::abs(p.lightnessF() - background.lightnessF());
          sum += weight * x;
          ink += weight;
        }
      ASSERT_GT(ink, 0) << "row " << row << " col " << col;
      const double centre = sum / ink;
      if (!first) first = centre;
      EXPECT_NEAR(centre, *first, 0.75) << "row " << row << " col " << col;
    }
  }
}

// Cells drawn on their own (wide, with marks, emoji, other scripts, glyphs
// from fallback fonts or none) are laid out once and then drawn from that
// layout, in whatever colour the cell has: each looks exactly as its text
// drawn at its place, on the first frame and on later ones.
TEST_F(TerminalViewRender, LaidOutCellsLookAsTheirTextDrawn) {
  view->grab();  // the grid takes the view's width
  const std::vector<std::pair<std::string, QColor>> cells = {
      {"\xe6\xbc\xa2", QColor(214, 214, 214)},      // 漢, two columns
      {"e\xcc\x81", QColor(214, 214, 214)},         // e and a combining acute
      {"\xf0\x9f\x98\x80", QColor(214, 214, 214)},  // an emoji
      {"\xea\xb0\x80", QColor(214, 214, 214)},      // 가
      {"\xe0\xb8\x81", QColor(214, 214, 214)},      // a Thai letter
      {"\xd8\xb9", QColor(214, 214, 214)},          // an Arabic letter
      {"\xe6\xbc\xa2", QColor(204, 68, 59)},        // 漢 again, red
      {"a\xcc\x88\xcc\xa3", QColor(204, 68, 59)},   // a with two marks, red
  };
  std::string line;
  for (const auto& [text, colour] : cells)
    line += (colour == QColor(204, 68, 59) ? "\x1b[31m" : "\x1b[0m") + text + " ";
  view->feed(line + "\x1b[0m\r\n");
  const QSize cell = view->cellSize();
  const QFontMetrics metrics(view->terminalFont());
  QImage expected(view->size(), QImage::Format_RGB32);
  expected.fill(view->backgroundColor());
  {
    QPainter painter(&expected);
    painter.setFont(view->terminalFont());
    int col = 0;
    for (const auto& [text, colour] : cells) {
      painter.setPen(colour);
      const QString s = QString::fromStdString(text);
      painter.drawText(QPoint(col * cell.width(), metrics.ascent()), s);
      col += (s.front().unicode() >= 0x1100 && s.front().unicode() < 0xD800) || s.front().isHighSurrogate() ? 3 : 2;
    }
  }
  const QRect firstRow(0, 0, view->width(), cell.height());
  for (const char* name : {"laid-out-cells", "laid-out-cells-again"}) {
    view->terminal().grid().damageAll();
    const QImage image = render(name).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.copy(firstRow), expected.copy(firstRow)) << name;
  }
}

TEST_F(TerminalViewRender, Selection) {
  view->feed(kListing);
  view->select({view->terminal().grid().screenTopLine() + 2, 41}, {view->terminal().grid().screenTopLine() + 4, 9});
  EXPECT_EQ(view->selectedText(), "bench\n-rwxr-xr-x 1 user user  812 Dec 18 09:12 configure\n-rw-r--r--");
  const QImage image = render("selection");
  EXPECT_EQ(pixelAtCell(image, 3, 0), view->selectionColor());
}

TEST_F(TerminalViewRender, EveryBuiltInTheme) {
  view->feed(kListing);
  for (const TerminalTheme* theme : {&TerminalTheme::dark(), &TerminalTheme::light(), &TerminalTheme::ocean(),
                                     &TerminalTheme::solarizedDark(), &TerminalTheme::solarizedLight()}) {
    applyTerminalTheme(*theme, *view, view->terminalFont());
    std::string file = "theme-" + theme->name;
    std::replace(file.begin(), file.end(), ' ', '-');
    const QImage image = render(file);
    const auto& bg = theme->background;
    EXPECT_EQ(pixelAtCell(image, 1, 30), QColor(bg.r, bg.g, bg.b)) << theme->name;
    const auto blue = view->terminal().paletteColor(4);
    EXPECT_EQ(blue, (TerminalRGB{theme->ansi[4].r, theme->ansi[4].g, theme->ansi[4].b})) << theme->name;
  }
}

TEST_F(TerminalViewRender, ThemeWithoutAFullPaletteKeepsTheOldOne) {
  TerminalTheme odd = TerminalTheme::dark();
  odd.ansi[1] = {255, 0, 128};
  applyTerminalTheme(odd, *view, view->terminalFont());
  EXPECT_EQ(view->terminal().paletteColor(1), (TerminalRGB{255, 0, 128}));
  odd.ansi.pop_back();
  odd.ansi[1] = {1, 2, 3};
  odd.background = {9, 9, 9};
  applyTerminalTheme(odd, *view, view->terminalFont());
  EXPECT_EQ(view->terminal().paletteColor(1), (TerminalRGB{255, 0, 128}));
  EXPECT_EQ(view->terminal().defaultBackground(), (TerminalRGB{9, 9, 9}));
}

class CountingView final : public TerminalView {
 public:
  using TerminalView::TerminalView;
  int paints = 0;
  std::chrono::milliseconds paintTime{0};  // at least, for each paint

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    if (paintTime.count() > 0) std::this_thread::sleep_for(paintTime);
    TerminalView::paintEvent(event);
  }
};

TEST(TerminalViewFrames, AFloodOfOutputIsPaintedOncePerFrame) {
  testing::widgetApp();
  DrainableMainQueue main;
  CountingView view(main);
  view.resize(640, 384);
  view.show();
  QApplication::processEvents();
  view.paints = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) {
    view.feed("line " + std::to_string(i) + " of a flood\r\n");
    if (i % 100 == 0) QApplication::processEvents();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  for (int i = 0; i < 5; ++i) {
    QTest::qWait(20);
    QApplication::processEvents();
  }
  // At most one paint per 16 ms frame of the run, plus the last one.
  const auto frames = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 16 + 8;
  EXPECT_LE(view.paints, frames);
  EXPECT_GE(view.paints, 1);
  EXPECT_EQ(view.terminal().grid().screenRowText(view.terminal().rows() - 2), "line 1999 of a flood");
}

// A frame that costs more than a quarter of one spaces the next out (up to
// 40 ms), so that a slow paint never takes most of a flood's time.
TEST(TerminalViewFrames, ASlowFrameSpacesTheNextOut) {
  testing::widgetApp();
  DrainableMainQueue main;
  CountingView view(main);
  view.paintTime = std::chrono::milliseconds(12);
  view.resize(640, 384);
  view.show();
  QApplication::processEvents();
  view.paints = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600); ++i)
    view.feed("line " + std::to_string(i) + "\r\n");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Each paint takes 12 ms or more, so frames start 40 ms apart at least.
  EXPECT_LE(view.paints, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 40 + 2);
  EXPECT_GE(view.paints, 2);
}

// A typed key's echo after a quiet moment is painted as it is parsed, with
// no frame timer between.
// A shown view, quiet for a while, its paints counted from there.
class QuietView : public ::testing::Test {
 protected:
  QuietView() : view((testing::widgetApp(), main)) {
    view.resize(640, 384);
    view.show();
    QTest::qWait(40);
    view.paints = 0;
  }
  DrainableMainQueue main;
  CountingView view;
};

TEST_F(QuietView, OutputAfterAQuietFrameIsPaintedAtOnce) {
  view.feed("x");
  EXPECT_EQ(view.paints, 1);
}

// When a command ends, what it printed last shows at once, and so does the
// prompt after it, however recently a frame was painted.
TEST_F(QuietView, ACommandsEndAndThePromptAfterItShowAtOnce) {
  view.feed("x");
  view.feed("last line of a flood");  // within the frame just painted: it waits
  view.commandEnded();
  EXPECT_FALSE(view.terminal().grid().anyDamage());
  view.feed("\r\n$ ");
  EXPECT_FALSE(view.terminal().grid().anyDamage());
  const int painted = view.paints;
  view.feed("more");  // the flood's pace again
  EXPECT_EQ(view.paints, painted);
}

// Output that never lets the event loop turn (its timers included) is still
// painted, frame by frame, while it lasts.
TEST_F(QuietView, AFloodIsPaintedWhileItLasts) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) view.feed("line " + std::to_string(i) + "\r\n");
  EXPECT_GE(view.paints, 3);
}

// A program's own colours (OSC 4, 11) show, and a reset brings the theme's back.
TEST_F(TerminalViewRender, ProgramColoursShow) {
  view->feed("\x1b]11;rgb:10/20/30\x1b\\\x1b]4;1;#ff8000\x1b\\\x1b[41m  \x1b[m");
  QImage image = render("program-colours");
  EXPECT_EQ(pixelAtCell(image, 0, 0), QColor(255, 128, 0));
  EXPECT_EQ(pixelAtCell(image, 3, 3), QColor(16, 32, 48));
  view->feed("\x1b]104\x1b\\\x1b]111\x1b\\");
  image = render("program-colours-reset");
  EXPECT_EQ(pixelAtCell(image, 3, 3), QColor(30, 30, 30));
  EXPECT_NE(pixelAtCell(image, 0, 0), QColor(255, 128, 0));
}

}  // namespace
}  // namespace korvex
