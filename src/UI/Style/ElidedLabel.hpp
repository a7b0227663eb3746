#pragma once
// A label that keeps its whole text and shows as much as fits in at most
// `maxLines` lines of its width, cut where `mode` says (the middle of a
// command, the end of prose). The whole text stays in the tooltip.

#include <QLabel>
#include <QResizeEvent>

namespace korvex {

class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& full, Qt::TextElideMode mode, int maxLines, QWidget* parent = nullptr)
      : QLabel(parent), full_(full), mode_(mode), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(maxLines > 1);
    setToolTip(full);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(full);
  }
  const QString& fullText() const { return full_; }
  void setFullText(const QString& full) {
    full_ = full;
    setToolTip(full);
    elide(width());
    updateGeometry();
  }
  // Shrinks to a few characters; grows to the whole text.
  QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }
  QSize sizeHint() const override {
    const QSize hint = QLabel::sizeHint();
    const int lines = maxLines_ > 1 ? std::min(maxLines_, std::max(1, hint.height() / fontMetrics().lineSpacing())) : 1;
    return {fontMetrics().horizontalAdvance(full_) + 4, lines * fontMetrics().lineSpacing()};
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    elide(e->size().width());
  }

 private:
  void elide(int width) {
    // Each wrapped line loses up to a word's worth at its end: leave room.
    const int room = maxLines_ * width - (maxLines_ - 1) * 8 * fontMetrics().averageCharWidth();
    const QString shown = fontMetrics().elidedText(full_, mode_, std::max(room, 20));
    if (shown != text()) setText(shown);
  }

  QString full_;
  Qt::TextElideMode mode_;
  int maxLines_;
};

}  // namespace korvex
