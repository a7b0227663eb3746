/*
 * Lays the shortcut catalogue out as labels inside a scroll area, all in the constructor. It goes
 * through the groups twice: first to find the width of the keys column, then to build a heading
 * and rows for each group with that width. Nothing is updated afterwards, so a later change of
 * font or palette does not measure or tint again.
 */
#include "UI/Reference/KeyboardShortcutsView.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Reference/KeyboardShortcutsCatalog.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// A label guesses by default whether its text is rich. Notes such as "/agent <task>" hold angle
// brackets that could be taken for markup, so the format is fixed before the text is set.
QLabel* plainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
  return label;
}

}  // namespace

KeyboardShortcutsView::KeyboardShortcutsView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(470, 480);
  resize(sizeHint());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With no sideways scrolling, long texts have to wrap, which the action and note labels do.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* groups = new QVBoxLayout(content);
  groups->setSpacing(22);
  groups->setContentsMargins(16, 16, 16, 16);

  QFont keysFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  keysFont.setBold(true);
  // Measured in the same bold font the rows use, or the keys could be cut off. A widest text of
  // 200 pixels gives a column of 204.
  const QFontMetrics keysMetrics(keysFont);
  // Linux key names are longer than one glyph each: the column widens to fit.
  for (const auto& group : KeyboardShortcutsCatalog::groups())
    for (const auto& item : group.items)
      keysWidth_ = std::max(keysWidth_, keysMetrics.horizontalAdvance(QString::fromStdString(item.keys)) + 4);

  QFont headingFont = ViewStyle::captionFont();
  headingFont.setBold(true);
  const QColor secondary = ViewStyle::secondaryText(palette());
  for (const auto& group : KeyboardShortcutsCatalog::groups()) {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* heading = plainLabel(QString::fromStdString(group.title).toUpper().toStdString(), content);
    heading->setFont(headingFont);
    ViewStyle::tint(heading, secondary);
    heading->setContentsMargins(0, 0, 0, 2);
    // The capitals are for the eye; the accessible name keeps the title's own case.
    heading->setAccessibleName(QString::fromStdString(group.title));
    column->addWidget(heading);
    for (const auto& item : group.items) {
      auto* row = new QHBoxLayout;
      row->setSpacing(14);
      auto* keys = plainLabel(item.keys, content);
      keys->setFont(keysFont);
      keys->setFixedWidth(keysWidth_);
      keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      row->addWidget(keys, 0, Qt::AlignTop);
      auto* text = new QVBoxLayout;
      text->setSpacing(1);
      auto* action = plainLabel(item.action, content);
      action->setWordWrap(true);
      // The name carries the keys as well as the action, so the row makes sense when read from
      // this label alone.
      action->setAccessibleName(QString::fromStdString(item.id()));
      text->addWidget(action);
      if (item.note) {
        auto* note = plainLabel(*item.note, content);
        note->setWordWrap(true);
        note->setFont(ViewStyle::captionFont());
        ViewStyle::tint(note, secondary);
        text->addWidget(note);
      }
      row->addLayout(text, 1);
      column->addLayout(row);
    }
    groups->addLayout(column);
  }
  // Takes up spare height at the bottom, so the groups stay together at the top.
  groups->addStretch(1);
  // The scroll area takes ownership of the content, whose layout must be in place before this
  // call.
  scroll->setWidget(content);
}

}  // namespace korvex
