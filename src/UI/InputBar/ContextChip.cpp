/*
 * Turns a context preview into plain display values and shows them as a clickable row with a
 * popover. sync is the entry point: it has make build a ContextChipPresentation, keeps that in
 * presentation_, fills the labels from it and then sizes the chip. The widgets are built once in
 * the constructor. Tones are stored instead of colours, so tintAll can look them up again when the
 * palette changes. The Copy button reads the stored presentation when clicked, so it follows the
 * latest preview.
 */
#include "UI/InputBar/ContextChip.hpp"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Clipboard.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

using Tone = ContextChipPresentation::Tone;

ContextChipPresentation ContextChipPresentation::make(const ContextPreview& preview) {
  ContextChipPresentation p;
  const bool notSent = preview.notSentReason.has_value();
  // Not sent and sent to a cloud model both warn; a preview that was sent and stayed local gets
  // the secondary eye and the good banner.
  const bool alert = notSent || preview.isCloud;
  p.eyeTone = alert ? Tone::warning : Tone::secondary;
  p.leadIn = preview.leadIn();
  if (auto summary = preview.summary(); !summary.empty()) p.summary = std::move(summary);
  p.redactedToCloud = preview.isCloud;
  p.via = preview.viaSuffix();
  p.chipHelp = preview.chipHelp();
  p.bannerSymbol = preview.bannerSymbol();
  p.bannerTone = alert ? Tone::warning : Tone::good;
  p.bannerTitle = preview.bannerTitle();
  p.copyHelp = preview.copyHelp();
  p.detail = preview.detail();
  p.display = ContextBlockDisplay::resolve(preview.block, ContextBlockDisplay::maxLines);
  p.block = preview.block;
  return p;
}

namespace {

// Esc closes it as a click outside does.
class Popover final : public QFrame {
 public:
  // The popup flag makes this a window of its own, though the parent still owns it.
  explicit Popover(QWidget* parent) : QFrame(parent, Qt::Popup) { setFrameShape(QFrame::StyledPanel); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      hide();
      return;
    }
    QFrame::keyPressEvent(event);
  }
};

// Plain text is forced because a QLabel would otherwise guess, and text that looks like markup
// would be rendered instead of shown.
QLabel* captionLabel(QWidget* parent, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  return label;
}


}  // namespace

QColor ContextChip::colour(Tone tone) const {
  switch (tone) {
    case Tone::primary: return palette().color(QPalette::WindowText);
    case Tone::secondary: return ViewStyle::secondaryText(palette());
    case Tone::warning: return ViewStyle::warning(palette());
    case Tone::good: return ViewStyle::success(palette());
  }
  return palette().color(QPalette::WindowText);
}

// The clipboard is kept by reference and must outlive this widget.
ContextChip::ContextChip(Clipboard& clipboard, QWidget* parent) : QWidget(parent), clipboard_(clipboard) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 0);
  row->setSpacing(6);
  const QFont caption = ViewStyle::captionFont(1);
  eye_ = captionLabel(this, caption);
  eye_->setText(ViewStyle::symbolGlyph("eye"));
  row->addWidget(eye_);

  // A plain button whose label is a row of captions; the labels let clicks through to it.
  chip_ = new QToolButton(this);
  chip_->setAutoRaise(true);
  chip_->setFocusPolicy(Qt::NoFocus);
  chip_->setCursor(Qt::PointingHandCursor);
  chip_->setStyleSheet("QToolButton { border: none; padding: 0; }");
  auto* label = new QHBoxLayout(chip_);
  label->setContentsMargins(0, 0, 0, 0);
  label->setSpacing(4);
  leadIn_ = captionLabel(chip_, caption);
  summary_ = captionLabel(chip_, caption);
  cloud_ = captionLabel(chip_, caption);
  cloud_->setText(QString::fromUtf8("\u00B7 redacted \u2192 cloud"));
  via_ = captionLabel(chip_, caption);
  for (QLabel* l : {leadIn_, summary_, cloud_, via_}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(l);
  }
  connect(chip_, &QToolButton::clicked, this, [this] { setPopoverShown(true); });
  row->addWidget(chip_);
  row->addStretch(1);

  popover_ = new Popover(this);
  // A fixed width leaves adjustSize just the height to work out from the wrapped text.
  popover_->setFixedWidth(popoverWidth);
  auto* column = new QVBoxLayout(popover_);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  bannerSymbol_ = captionLabel(popover_, ViewStyle::captionFont(0));
  header->addWidget(bannerSymbol_);
  QFont callout = ViewStyle::captionFont(0);
  callout.setBold(true);
  bannerTitle_ = captionLabel(popover_, callout);
  bannerTitle_->setWordWrap(true);
  header->addWidget(bannerTitle_, 1);
  header->addSpacing(12);
  copy_ = new QPushButton("Copy", popover_);
  connect(copy_, &QPushButton::clicked, this, [this] { clipboard_.setText(presentation_.block); });
  header->addWidget(copy_);
  column->addLayout(header);
  detail_ = captionLabel(popover_, caption);
  detail_->setWordWrap(true);
  column->addWidget(detail_);
  column->addWidget(ViewStyle::separatorLine(popover_));
  QFont mono = ViewStyle::monospacedCaption();
  // One point below the caption size but at least 6: 11 gives 10, while 6.5 would give 5.5 and is
  // raised to 6.
  mono.setPointSizeF(std::max<qreal>(6, mono.pointSizeF() - 1));
  blockText_ = captionLabel(popover_, mono);
  blockText_->setWordWrap(true);
  blockText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  blockText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(blockText_);
  overflow_ = captionLabel(popover_, ViewStyle::captionFont(2));
  column->addWidget(overflow_);

  sync(std::nullopt);
}

void ContextChip::sync(const std::optional<ContextPreview>& preview) {
  setVisible(preview.has_value());
  if (!preview) {
    // The popover is a separate window, so hiding the row would leave it on screen. The labels
    // keep their old contents, which the next preview overwrites.
    popover_->hide();
    return;
  }
  presentation_ = ContextChipPresentation::make(*preview);
  const auto& p = presentation_;
  leadIn_->setText(QString::fromStdString(p.leadIn));
  summary_->setVisible(p.summary.has_value());
  summary_->setText(QString::fromStdString(p.summary.value_or("")));
  cloud_->setVisible(p.redactedToCloud);
  via_->setVisible(p.via.has_value());
  via_->setText(QString::fromStdString(p.via.value_or("")));
  chip_->setToolTip(QString::fromStdString(p.chipHelp));
  tintAll();
  // A button does not size itself by its child layout.
  chip_->setFixedSize(ViewStyle::rowSize(static_cast<QBoxLayout*>(chip_->layout())));

  bannerSymbol_->setText(ViewStyle::symbolGlyph(p.bannerSymbol.c_str()));
  bannerTitle_->setText(QString::fromStdString(p.bannerTitle));
  copy_->setToolTip(QString::fromStdString(p.copyHelp));
  detail_->setText(QString::fromStdString(p.detail));
  blockText_->setText(QString::fromStdString(p.display.text));
  overflow_->setVisible(p.display.overflowNote.has_value());
  overflow_->setText(QString::fromStdString(p.display.overflowNote.value_or("")));
  if (popover_->isVisible()) popover_->adjustSize();
}

// bannerTitle_ and blockText_ are left out and keep the palette's own text colour.
void ContextChip::tintAll() {
  const auto& p = presentation_;
  ViewStyle::tint(eye_, colour(p.eyeTone));
  ViewStyle::tint(leadIn_, colour(Tone::primary));
  for (QLabel* l : {summary_, via_}) ViewStyle::tint(l, colour(Tone::secondary));
  ViewStyle::tint(cloud_, colour(Tone::warning));
  ViewStyle::tint(bannerSymbol_, colour(p.bannerTone));
  for (QLabel* l : {detail_, overflow_}) ViewStyle::tint(l, colour(Tone::secondary));
}

void ContextChip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) tintAll();  // the tints are the theme's
}

bool ContextChip::popoverShown() const { return popover_->isVisible(); }

void ContextChip::setPopoverShown(bool shown) {
  // A chip that is hidden, itself or through a parent, has no place to anchor the popover, so a
  // request to open then closes it.
  if (!shown || !isVisible()) {
    popover_->hide();
    return;
  }
  if (popover_->isVisible()) return;
  // The height must be settled first, as the choice between below and above rests on it.
  popover_->adjustSize();
  // Below the chip; where the screen has no room below (the input line sits
  // at the bottom of the window), above it, as a desktop popover flips.
  const QPoint below = chip_->mapToGlobal(QPoint(0, chip_->height()));
  QPoint at = below;
  if (const QScreen* screen = chip_->screen()) {
    const QRect room = screen->availableGeometry();
    // QRect::bottom is one less than top plus height, hence the + 1. On a screen from 0 to 1080, a
    // 300 high popover under a chip spanning 980 to 1000 would end at 1300, so it moves up to 980
    // - 300 = 680; the max stops it at the screen's top.
    if (below.y() + popover_->height() > room.bottom() + 1)
      at.setY(std::max(room.top(), chip_->mapToGlobal(QPoint()).y() - popover_->height()));
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow, when the popover is wider than the screen. With 1920 pixels the limit is 1920 -
    // 440 = 1480.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popover_->width())));
  }
  popover_->move(at);
  popover_->show();
}

}  // namespace korvex
