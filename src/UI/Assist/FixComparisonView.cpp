/*
 * Lays out a failing command above its proposed fix and refills both from a share of the input
 * model. The constructor builds the rows once with empty texts; sync() then sets the texts and
 * decides what is visible. The failing command and its exit code sit in one container, so hiding
 * that container removes both. The save button goes straight to the callback its owner sets and
 * needs no data from here.
 */
#include "UI/Assist/FixComparisonView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Text.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

QToolButton* symbol(QWidget* parent, const char* name, const QColor& colour) {
  auto* b = ViewStyle::symbolMark(parent, name, colour);
  b->setIconSize({12, 12});
  return b;
}

}  // namespace

FixComparisonView::FixComparisonView(QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 6, 12, 0);
  stack->setSpacing(4);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  head->addWidget(symbol(this, "wrench.and.screwdriver", ViewStyle::warning(palette())));
  auto* title = new QLabel("Proposed fix", this);
  QFont callout = ViewStyle::captionFont(0);
  callout.setWeight(QFont::DemiBold);
  title->setFont(callout);
  head->addWidget(title);
  head->addStretch(1);
  save_ = new QToolButton(this);
  save_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ViewStyle::setSymbol(save_, "list.bullet.rectangle.badge.plus");
  // The label is the text; the symbol leads it as an icon or a glyph.
  save_->setText(save_->icon().isNull() ? save_->text() + " Save as runbook" : QString("Save as runbook"));
  save_->setFont(ViewStyle::captionFont(0));
  save_->setToolTip("Save this fix as a runbook you can re-run later");
  save_->setAccessibleName("Save as runbook");
  // A click leaves the keyboard focus where it was, for example in the input.
  save_->setFocusPolicy(Qt::NoFocus);
  save_->setCursor(Qt::PointingHandCursor);
  save_->setStyleSheet(ViewStyle::linkButtonStyle(palette()));
  connect(save_, &QToolButton::clicked, this, [this] {
    // Looked up at the click, so the owner may set or replace the callback after construction, or
    // leave it empty.
    if (onSave) onSave();
  });
  head->addWidget(save_);
  stack->addLayout(head);

  failingRow_ = new QWidget(this);
  auto* failing = new QHBoxLayout(failingRow_);
  failing->setContentsMargins(0, 0, 0, 0);
  failing->setSpacing(6);
  failing->addWidget(symbol(failingRow_, "xmark.circle", ViewStyle::failure(palette())));
  // Cutting in the middle keeps the program name and the last arguments of a long command in
  // sight.
  failing_ = new ElidedLabel({}, Qt::ElideMiddle, 1, failingRow_);
  QFont struck = ViewStyle::monospacedCaption();
  struck.setStrikeOut(true);
  failing_->setFont(struck);
  ViewStyle::setTextColour(failing_, ViewStyle::secondaryText(palette()));
  failing->addWidget(failing_);
  exit_ = new QLabel(failingRow_);
  exit_->setFont(ViewStyle::captionFont(2));
  ViewStyle::setTextColour(exit_, ViewStyle::failure(palette()));
  // The exit code keeps its own width when space is short, so the command beside it is what gets
  // cut.
  exit_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  failing->addWidget(exit_);
  failing->addStretch(1);
  stack->addWidget(failingRow_);

  auto* fix = new QHBoxLayout;
  fix->setSpacing(6);
  fix->addWidget(symbol(this, "arrow.turn.down.right", ViewStyle::success(palette())));
  fixed_ = new ElidedLabel({}, Qt::ElideMiddle, 1, this);
  fixed_->setFont(ViewStyle::monospacedCaption());
  ViewStyle::setTextColour(fixed_, ViewStyle::success(palette()));
  fix->addWidget(fixed_);
  fix->addStretch(1);
  stack->addLayout(fix);
}

void FixComparisonView::sync(const InputModel::FixShare& share) {
  // A missing command and one of blanks end up the same: two spaces and a tab trim to an empty
  // string, and the row below is hidden.
  const std::string failing = share.failingCommand ? std::string(text::trimSpacesAndTabs(*share.failingCommand))
                                                   : std::string();
  failingRow_->setVisible(!failing.empty());
  failing_->setFullText(QString::fromStdString(failing));
  // Tests whether a code is present, not its value: 127 reads "exit 127", and a code of 0 would
  // still show as "exit 0".
  exit_->setVisible(share.exitCode.has_value());
  exit_->setText(share.exitCode ? QStringLiteral("exit %1").arg(*share.exitCode) : QString());
  fixed_->setFullText(QString::fromStdString(share.fixedCommand));
}

}  // namespace korvex
