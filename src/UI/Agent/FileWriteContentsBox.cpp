/*
 * Shows the text to be written in a read-only editor whose height follows the contents between a
 * minimum and a maximum number of lines, and scrolls beyond that. sync() fills the document,
 * refit() turns the document's height into a fixed widget height, and publish() reports the
 * metrics through onMeasured. Wrapping changes come back through the document layout's size signal
 * and scrolling through the scroll bar's signals, so the listener stays current between syncs.
 */
#include "UI/Agent/FileWriteContentsBox.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// The inserted text, the tab stops and the line height all use this font. They have to agree, or
// the box would no longer fit whole lines.
QFont payloadFont() { return ViewStyle::monospacedCaption(); }

// Derived from the text colour at 16% opacity, so the mark contrasts with light and dark themes
// alike.
QColor tabTint(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.16);
  return c;
}

}  // namespace

// Replaces the document's contents in one of three ways: a note for an empty file, a single plain
// insertion, or one insertion per segment with tabs tinted. Without any segments the document
// stays blank.
void FileWriteContentsText::fill(QTextDocument& document, const AutopilotPanelModel::FileWriteDetails& details,
                                 const QPalette& palette) {
  document.clear();
  QTextCursor cursor(&document);
  // The note is in italic caption type and the secondary colour, which sets it apart from real
  // file contents.
  if (details.isEmptyFile()) {
    QTextCharFormat note;
    QFont font = ViewStyle::captionFont();
    font.setItalic(true);
    note.setFont(font);
    note.setForeground(ViewStyle::secondaryText(palette));
    cursor.insertText(QString::fromUtf8(AutopilotPanelModel::emptyFileContentsText.data(),
                                        static_cast<qsizetype>(AutopilotPanelModel::emptyFileContentsText.size())),
                      note);
    return;
  }
  const auto segments = details.displayedSegments();
  QTextCharFormat plain;
  plain.setFont(payloadFont());
  if (segments.size() <= 1) {
    // Text without tabs is one plain string: nothing attributed is built.
    if (!segments.empty()) cursor.insertText(QString::fromStdString(segments[0].text), plain);
    return;
  }
  // Copied from the plain format, so tabs differ in background alone and keep the same font
  // metrics.
  QTextCharFormat tab = plain;
  tab.setBackground(tabTint(palette));
  for (const auto& s : segments) cursor.insertText(QString::fromStdString(s.text), s.isTab ? tab : plain);
}

// The unit is a probed line, so height() needs the line height that refit() passes in. The inset
// is the same constant the constructor sets as document margin; the two must stay equal for the
// line limits to hold.
FittedScrollHeight FileWriteContentsBox::fit() {
  return FittedScrollHeight{.unit = FittedScrollHeight::ProbedLine{},
                            .inset = inset,
                            .cutSlack = cutSlack,
                            .minUnits = AutopilotPanelModel::contentsBoxMinLines,
                            .maxUnits = AutopilotPanelModel::contentsBoxMaxLines};
}

FileWriteContentsBox::FileWriteContentsBox(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  text_ = new QTextEdit(this);
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setFont(payloadFont());
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  // A long unbroken token is split at the edge when no word boundary fits. This matters because
  // the horizontal scroll bar is off and text beyond the edge could not be reached.
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->viewport()->setAutoFillBackground(false);
  text_->setStyleSheet("QTextEdit { background: transparent; }");
  text_->document()->setDocumentMargin(inset);
  // Tab stops are eight spaces apart: with a space 7 units wide, that is 56.
  text_->setTabStopDistance(8 * QFontMetricsF(payloadFont()).horizontalAdvance(' '));
  text_->setAccessibleName("File contents");
  column->addWidget(text_);
  // The height is fixed because refit() sets it; the layout may only stretch the width.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  // A new width rewraps the text and changes the document's height, which arrives here. The
  // connection belongs to the current document's layout, so giving the editor another document
  // would cut it; fill() therefore works on the existing one.
  connect(text_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { refit(); });
  // Both signals are needed: the range can change while the value stays the same, and the reverse.
  connect(text_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { publish(); });
  connect(text_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { publish(); });
  refit();
}

void FileWriteContentsBox::sync(const AutopilotPanelModel::FileWriteDetails& details) {
  setAccessibleName(QString::fromStdString("Contents to be written to " + details.absolutePath));
  // Equal details return early, so repeated syncs keep the user's scroll position and selection.
  if (shown_ == details) return;
  shown_ = details;
  FileWriteContentsText::fill(*text_->document(), details, palette());
  // New contents start at the top, whatever the scroll position was in the old ones.
  text_->verticalScrollBar()->setValue(0);
  // Called directly because new contents of the same size would not trigger the size signal.
  refit();
}

double FileWriteContentsBox::lineHeight() const { return QFontMetricsF(payloadFont()).height(); }

// The second value is the distance from the viewport's top to the end of the text: a document 300
// high, scrolled by 50, gives 250.
ContentsScrollMetrics FileWriteContentsBox::metrics() const {
  const double content = text_->document()->size().height();
  return {content, content - text_->verticalScrollBar()->value()};
}

double FileWriteContentsBox::viewportHeight() const { return text_->viewport()->height(); }

QString FileWriteContentsBox::shownText() const { return text_->toPlainText(); }

// Rounds the fitted height up to whole pixels and applies it. The report goes out even when the
// height stays the same, since the contents may have changed.
void FileWriteContentsBox::refit() {
  const double natural = text_->document()->size().height();
  const int h = static_cast<int>(std::ceil(fit().height(natural, std::nullopt, lineHeight())));
  // Both values are tested because the widget can happen to have the right height before it has
  // been fixed there. Skipping an unchanged height avoids a needless relayout.
  if (h != height() || minimumHeight() != h) setFixedHeight(h);
  publish();
}

void FileWriteContentsBox::publish() {
  if (onMeasured) onMeasured(metrics(), viewportHeight());
}

// A resize can change the viewport's height without moving the scroll bar, so it needs a report of
// its own.
void FileWriteContentsBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  publish();
}

// Paints the rounded ground behind the editor, which shows because the editor and its viewport are
// transparent.
void FileWriteContentsBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.06);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(path, fill);
}

}  // namespace korvex
