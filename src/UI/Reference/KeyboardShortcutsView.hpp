#pragma once
// The keyboard-shortcut reference window: the catalogue's groups in order,
// each a heading in capitals over rows of keys and what they do. Read-only;
// every text is shown as written.

#include <QWidget>

namespace korvex {

class KeyboardShortcutsView : public QWidget {
 public:
  explicit KeyboardShortcutsView(QWidget* parent = nullptr);

  // The keys column: as wide as the widest keys text, and never under 132.
  int keysColumnWidth() const { return keysWidth_; }
  QSize sizeHint() const override { return {470, 580}; }

 private:
  int keysWidth_ = 132;
};

}  // namespace korvex
