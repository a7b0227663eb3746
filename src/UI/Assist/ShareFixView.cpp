/*
 * Presents a fix as a card that can be copied as an image or as text, or saved as a runbook. The
 * dialog shows the card, and the image is made by building a second card from the same fix and
 * painting it off screen. Commands pass through the redactor on their way to the card and to the
 * text note, so both show the same redacted form. The outside work goes through the services
 * handed to the constructor, parts of which may be absent. Without a fix the dialog shows a hint
 * and offers no actions.
 */
#include "UI/Assist/ShareFixView.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/Clipboard.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"
#include "UI/InputBar/RiskPopover.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/SheetTitle.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {
namespace {

// Plain format keeps Qt from guessing: a text such as "<b>" would otherwise be taken for markup.
QLabel* plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* symbol(const char* name, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  ViewStyle::setSymbol(label, name);
  ViewStyle::tint(label, colour);
  return label;
}

// Commands on the card go through here, so that none is drawn unredacted.
QString shown(const std::string& command) { return QString::fromStdString(SecretRedactor::redact(command)); }

}  // namespace

// The width is fixed because the card is also the picture that gets shared; a long command is cut
// in the middle instead of widening it.
FixCard::FixCard(const FixShare& fix, QWidget* parent) : QFrame(parent) {
  setObjectName("fixCard");
  setFixedWidth(500);
  const QPalette& pal = palette();
  QColor outline = ViewStyle::secondaryText(pal);
  outline.setAlphaF(0.2);
  // The selector names this one frame, so labels inside do not inherit the border. The outline is
  // written with its alpha, since the short colour name drops it: 0.2 of 255 is 51, giving a name
  // that starts with #33.
  setStyleSheet(QString("QFrame#fixCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                    .arg(pal.color(QPalette::Base).name(), outline.name(QColor::HexArgb)));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(mono);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(QApplication::windowIcon().pixmap(22, 22));
  // Holds the place even when the application has no icon and the pixmap is empty.
  icon->setFixedSize(22, 22);
  auto* title = plain("Fixed with Korvex", this);
  title->setFont(ViewStyle::headlineFont());
  auto* address = plain(ShareFixView::webAddress, this);
  address->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(address, ViewStyle::secondaryText(pal));
  header->addWidget(icon);
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(address);
  column->addLayout(header);
  column->addWidget(ViewStyle::separatorLine(this));

  const QColor green = ViewStyle::success(pal);
  // Tested on the redacted text, as in markdown(), so the card and the note agree on whether there
  // is a failing line.
  if (fix.failingCommand && !SecretRedactor::redact(*fix.failingCommand).empty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* dollar = plain("$", this);
    ViewStyle::setTextColour(dollar, ViewStyle::secondaryText(pal));
    auto* failing = new ElidedLabel(shown(*fix.failingCommand), Qt::ElideMiddle, 1, this);
    QFont struck = mono;
    struck.setStrikeOut(true);
    failing->setFont(struck);
    failing->setAccessibleName("Failing command");
    ViewStyle::setTextColour(failing, ViewStyle::secondaryText(pal));
    row->addWidget(dollar);
    row->addWidget(failing, 1);
    if (fix.exitCode) {
      auto* exit = plain("exit " + QString::number(*fix.exitCode), this);
      exit->setFont(ViewStyle::captionFont());
      ViewStyle::setTextColour(exit, ViewStyle::failure(pal));
      exit->setAccessibleName("Exit code");
      row->addWidget(exit);
    }
    column->addLayout(row);
  }
  auto* fixedRow = new QHBoxLayout;
  fixedRow->setSpacing(8);
  fixedRow->addWidget(symbol("arrow.turn.down.right", green, this));
  auto* fixed = new ElidedLabel(shown(fix.fixedCommand), Qt::ElideMiddle, 1, this);
  fixed->setAccessibleName("Fixed command");
  ViewStyle::setTextColour(fixed, green);
  fixedRow->addWidget(fixed, 1);
  column->addLayout(fixedRow);
}

// For "gti status" with exit code 127 and the fix "git status", and nothing to redact, the heading
// is followed by "$ gti status   # exit 127", then an arrow with "git status", a blank line and
// the address. Without a failing command the note goes from the heading to the arrow line, and the
// exit code is left out with it.
std::string ShareFixView::markdown(const FixShare& fix) {
  std::string note = "Fixed with Korvex \U0001F6E0\uFE0F\n\n";
  if (fix.failingCommand) {
    const std::string failing = SecretRedactor::redact(*fix.failingCommand);
    if (!failing.empty()) {
      note += "$ " + failing;
      if (fix.exitCode) note += "   # exit " + std::to_string(*fix.exitCode);
      note += "\n";
    }
  }
  note += "\u2192 " + SecretRedactor::redact(fix.fixedCommand) + "\n\n\u2014 " + webAddress;
  return note;
}

std::string ShareFixView::runbookName(const std::string& fixedCommand) {
  return std::string(text::graphemePrefix(fixedCommand, 40));
}

// Needs a running QApplication, since it builds real widgets. The frame is on the stack and owns
// the card, so both are gone on return.
QImage ShareFixView::render(const FixShare& fix) {
  QWidget frame;
  frame.setAttribute(Qt::WA_DontShowOnScreen);
  frame.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->addWidget(new FixCard(fix, &frame));
  // Sizes the frame to its layout before the image is made from that size; the card's 500 and two
  // margins of 20 make it 540 wide.
  frame.adjustSize();
  // Twice the size in pixels for a sharp picture: 540 wide becomes 1080. The pixel ratio set below
  // lets the frame still paint in its own units and fill the whole image.
  QImage image(frame.size() * 2, QImage::Format_ARGB32_Premultiplied);
  // An image that could not be allocated is null; the caller checks for that.
  if (image.isNull()) return image;
  image.setDevicePixelRatio(2);
  image.fill(frame.palette().color(QPalette::Window));
  frame.render(&image);
  return image;
}

ShareFixView::ShareFixView(std::optional<FixShare> fix, Services services, QWidget* parent)
    : QDialog(parent), fix_(std::move(fix)), services_(std::move(services)) {
  setWindowTitle("Share this fix");
  setAccessibleName("Share this fix");
  setFixedSize(560, 360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  auto* header = new QHBoxLayout;
  auto* title = sheetTitle("Share this fix", this);
  done_ = new QPushButton("Done", this);
  done_->setAutoDefault(false);
  connect(done_, &QPushButton::clicked, this, [this] { reject(); });
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(done_);
  column->addLayout(header);

  const QColor secondary = ViewStyle::secondaryText(palette());
  if (!fix_) {
    column->addStretch(1);
    auto* wrench = new QLabel(this);
    ViewStyle::setSymbol(wrench, "wrench.and.screwdriver", 32);
    ViewStyle::setTextColour(wrench, secondary);
    auto* none = plain("No fix to share yet", this);
    none->setFont(ViewStyle::headlineFont());
    auto* hint = plain("Run a command that fails, then /fix it \u2014 the result will show up here.", this);
    hint->setFont(ViewStyle::captionFont());
    ViewStyle::setTextColour(hint, secondary);
    for (QLabel* l : {wrench, none, hint}) {
      l->setAlignment(Qt::AlignCenter);
      column->addWidget(l);
    }
    column->addStretch(1);
    // The action buttons are not created on this path, so code that uses them must allow for a
    // dialog without a fix.
    return;
  }

  column->addWidget(new FixCard(*fix_, this), 0, Qt::AlignHCenter);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  copyImage_ = new QPushButton(this);
  ViewStyle::setSymbolAndTitle(copyImage_, "photo", "Copy image");
  copyImage_->setAccessibleName("Copy image");
  copyText_ = new QPushButton(this);
  ViewStyle::setSymbolAndTitle(copyText_, "doc.on.doc", "Copy text");
  copyText_->setAccessibleName("Copy text");
  save_ = new QPushButton(this);
  ViewStyle::setSymbolAndTitle(save_, "list.bullet.rectangle.badge.plus", "Save as runbook");
  save_->setAccessibleName("Save as runbook");
  // The button stays visible but disabled when there is nothing to save with.
  if (!services_.saveAsRunbook) {
    save_->setEnabled(false);
    save_->setToolTip("Runbooks are not part of this build yet");
  }
  for (QPushButton* b : {copyImage_, copyText_, save_}) {
    b->setAutoDefault(false);
    actions->addWidget(b);
  }
  copied_ = plain("", this);
  ViewStyle::setTextColour(copied_, ViewStyle::success(palette()));
  copied_->setAccessibleName("Copied");
  actions->addWidget(copied_);
  actions->addStretch(1);
  column->addLayout(actions);
  auto* note = plain("Secrets are redacted automatically before sharing.", this);
  note->setFont(ViewStyle::captionFont(2));
  ViewStyle::setTextColour(note, secondary);
  column->addWidget(note);

  connect(copyImage_, &QPushButton::clicked, this, [this] {
    // Reading the fix unchecked is fine here, because this connection is made only after the early
    // return for a missing one. The same holds for the other two buttons.
    const QImage image = render(*fix_);
    // With no picture, nothing is copied and no confirmation appears.
    if (image.isNull()) return;
    if (services_.copyImage) services_.copyImage(image);
    flash("Image copied");
  });
  connect(copyText_, &QPushButton::clicked, this, [this] {
    if (services_.clipboard) services_.clipboard->setText(markdown(*fix_));
    flash("Text copied");
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    // The runbook receives the stored command, not the redacted text on the card. Command and
    // callback are copied first, so nothing after reject() reads this dialog's members.
    const std::string command = fix_->fixedCommand;
    auto save = services_.saveAsRunbook;
    reject();
    if (save) save(runbookName(command), command);
  });
}

// Shows a confirmation for two seconds. The label is the timer's context object, so closing and
// deleting the dialog earlier cancels the reset instead of leaving it with a dead pointer.
void ShareFixView::flash(const QString& text) {
  copied_->setText(ViewStyle::symbolGlyph("checkmark.circle.fill") + " " + text);
  // Each copy's reset clears whatever shows then.
  QTimer::singleShot(2000, copied_, [label = copied_] { label->clear(); });
}

}  // namespace korvex
