/*
 * Shows one terminal pane as a stack: the terminal inset in a margin painted in its own background
 * colour, then a mouse-transparent overlay with frames and dimming, then the host label, the
 * attention badge and the find bar. A sync stores the presentation, restyles the labels from it,
 * lays the stack out and asks for a repaint; both paint handlers read that stored copy. The
 * terminal and the find bar are handed in and only borrowed, so they are released again when the
 * pane goes.
 */
#include "UI/Window/PaneLeafView.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

// An agent run's approval state counts only while a run is present. A run awaiting approval sets
// both the first and the last argument, so the choice between the two is left to
// PaneAttention::badge.
std::optional<PaneAttention::Badge> PaneLeafPresentation::attentionBadge(const Attention& a) {
  const bool awaiting = a.proposal || a.pendingConfirmation || (a.agentRunPresent && a.agentAwaitingApproval);
  return PaneAttention::badge(awaiting, a.hasSuggestion, a.agentRunPresent || a.runbookPresent);
}

QColor PaneLeafPresentation::tintColor(HostTint tint) {
  switch (tint) {
    case HostTint::red: return QColor(255, 59, 48);
    case HostTint::orange: return QColor(255, 149, 0);
    case HostTint::amber: return QColor::fromRgbF(0.95f, 0.72f, 0.05f);
    case HostTint::purple: return QColor(175, 82, 222);
    case HostTint::blue: return QColor(0, 122, 255);
    case HostTint::gray: return QColor(142, 142, 147);
  }
  // Reached only by a value outside the enumerators, which then gets the same gray as
  // HostTint::gray.
  return QColor(142, 142, 147);
}

// A profile without a label goes by its pattern, both in the pane's tag and in its tooltip.
std::string PaneLeafPresentation::hostLabelText(const HostSafetyProfile& p) {
  return p.label.empty() ? p.pattern : p.label;
}

std::string PaneLeafPresentation::hostLabelTooltip(const HostSafetyProfile& p) {
  return "This pane is pointed at a " + hostLabelText(p) + " host \u2014 its safety gate is raised to the " +
         std::string(displayName(p.floor)) + " profile until the SSH session ends.";
}

std::string PaneLeafPresentation::badgeTooltip(PaneAttention::Badge badge) {
  switch (badge) {
    case PaneAttention::Badge::awaitingApproval:
      return "This pane has a command waiting for approval \u2014 click to focus.";
    case PaneAttention::Badge::offer: return "This pane has a suggestion \u2014 click to focus.";
    case PaneAttention::Badge::running: return "This pane is running a task \u2014 click to focus.";
  }
  return {};
}

// The frames and the dimming, over the terminal and under the labels.
class PaneLeafView::Overlay : public QWidget {
 public:
  explicit Overlay(PaneLeafView* leaf) : QWidget(leaf), leaf_(leaf) {
    // The overlay covers the whole pane, so without this it would take the clicks meant for the
    // terminal.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  void paintEvent(QPaintEvent*) override {
    const auto& p = leaf_->presentation_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto stroke = [&](const QColor& colour, qreal width) {
      painter.setPen(QPen(colour, width));
      painter.setBrush(Qt::NoBrush);
      // A pen is centred on its path, so insetting by half the width keeps the whole stroke inside
      // the widget: a 3-wide frame runs 1.5 in from the edge.
      const qreal in = width / 2;
      painter.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), 4, 4);
    };
    if (p.isFocused) {
      stroke(palette().color(QPalette::Highlight), 2.5);
    } else {
      QColor frame = ViewStyle::secondaryText(palette());
      frame.setAlphaF(0.35f);
      stroke(frame, 1);
      // The unfocused terminal and its frame at three quarters.
      QColor veil = palette().color(QPalette::Window);
      veil.setAlphaF(0.25f);
      painter.fillRect(rect(), veil);
    }
    // Drawn last, so the host's tint goes over the narrower focus or plain frame and is not dimmed
    // by the veil in an unfocused pane.
    if (p.host) stroke(PaneLeafPresentation::tintColor(p.host->tint), 3);
  }

 private:
  PaneLeafView* leaf_;
};

PaneLeafView::PaneLeafView(QWidget* terminal, QWidget* findBar, QWidget* parent)
    : QWidget(parent), terminal_(terminal), findBar_(findBar) {
  if (terminal_) terminal_->setParent(this);
  overlay_ = new Overlay(this);
  hostLabel_ = new QLabel(this);
  hostLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  hostLabel_->hide();
  badge_ = new QLabel(this);
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_->setAlignment(Qt::AlignCenter);
  badge_->hide();
  if (findBar_) {
    findBar_->setParent(this);
    findBar_->hide();
  }
}

// Qt deletes a widget's children with it, so both borrowed widgets must be detached here. The
// parent check leaves alone one that another pane view has already adopted.
PaneLeafView::~PaneLeafView() {
  // The terminal and the find bar outlive the pane view.
  if (terminal_ && terminal_->parentWidget() == this) {
    terminal_->hide();
    terminal_->setParent(nullptr);
  }
  if (findBar_ && findBar_->parentWidget() == this) {
    findBar_->hide();
    findBar_->setParent(nullptr);
  }
}

void PaneLeafView::sync(const PaneLeafPresentation& presentation) {
  presentation_ = presentation;
  if (const auto& host = presentation.host) {
    const QColor tint = PaneLeafPresentation::tintColor(host->tint);
    QFont font = ViewStyle::captionFont(2);
    font.setBold(true);
    hostLabel_->setFont(font);
    const QString name = QString::fromStdString(PaneLeafPresentation::hostLabelText(*host));
    const QString glyph = ViewStyle::symbolGlyph("lock.shield.fill");
    // The name may take half the pane's width but at least 40 pixels: 150 in a 300-wide pane, 40
    // in a 60-wide one. A longer name is elided, and the tooltip still gives it whole.
    const int maxText = std::max(40, width() / 2);
    hostLabel_->setText(glyph + " " + QFontMetrics(font).elidedText(name, Qt::ElideRight, maxText));
    hostLabel_->setToolTip(QString::fromStdString(PaneLeafPresentation::hostLabelTooltip(*host)));
    // The radius is half the text height plus the 3px vertical padding, which rounds the ends
    // fully: text 14 high makes a tag 20 high with radius 10.
    hostLabel_->setStyleSheet(QString("QLabel { color: white; background: %1; border-radius: %2px; padding: 3px 7px; }")
                                  .arg(tint.name())
                                  .arg(QFontMetrics(font).height() / 2 + 3));
    hostLabel_->show();
  } else {
    hostLabel_->hide();
  }
  if (const auto badge = presentation.shownBadge()) {
    // The starting symbol and gray stand for a running task; the two other badges replace them.
    const char* symbol = "circle.dotted";
    QColor circle(142, 142, 147);
    if (*badge == PaneAttention::Badge::awaitingApproval) {
      symbol = "exclamationmark";
      circle = QColor(255, 149, 0);
    } else if (*badge == PaneAttention::Badge::offer) {
      symbol = "lightbulb";
      circle = QColor(0, 122, 255);
    }
    QFont font = ViewStyle::captionFont(1);
    font.setBold(true);
    badge_->setFont(font);
    badge_->setText(ViewStyle::symbolGlyph(symbol));
    // A fixed square with a radius of half its side gives a round badge: a font height of 14 makes
    // a side of 22 and a radius of 11.
    const int side = QFontMetrics(font).height() + 8;
    badge_->setFixedSize(side, side);
    badge_->setStyleSheet(
        QString("QLabel { color: white; background: %1; border-radius: %2px; }").arg(circle.name()).arg(side / 2));
    badge_->setToolTip(QString::fromStdString(PaneLeafPresentation::badgeTooltip(*badge)));
    badge_->show();
  } else {
    badge_->hide();
  }
  if (findBar_) findBar_->setVisible(presentation.searchActive);
  // Runs after the texts, badge size and find bar visibility are set, since the positions depend
  // on the new sizes.
  layOut();
  update();
  overlay_->update();
}

void PaneLeafView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

// The raise calls run from bottom to top, and their order is what keeps the labels above the veil
// and the find bar above everything else.
void PaneLeafView::layOut() {
  const QRect inner = rect().adjusted(insetLeading, insetTop, -insetTrailing, -insetBottom);
  if (terminal_) terminal_->setGeometry(inner);
  overlay_->setGeometry(rect());
  overlay_->raise();
  hostLabel_->adjustSize();
  hostLabel_->move(6, 6);
  hostLabel_->raise();
  // Keeps a 6-pixel gap on the right, so the position depends on the badge's current width: in a
  // 400-wide pane a 22-wide badge starts at x = 372.
  badge_->move(width() - 6 - badge_->width(), 6);
  badge_->raise();
  if (findBar_) {
    // Centred on the top edge, over the terminal, which does not move.
    const QSize hint = findBar_->sizeHint();
    // The bar keeps its preferred width until the pane is too narrow, then leaves 6 pixels on each
    // side: a hint of 360 in a 300-wide pane gives 288. The inner max stops a pane under 12 pixels
    // from yielding a negative width.
    const int w = std::min(hint.width(), std::max(0, width() - 12));
    findBar_->setGeometry((width() - w) / 2, 10, w, hint.height());
    findBar_->raise();
  }
}

void PaneLeafView::paintEvent(QPaintEvent*) {
  // The margin reads as part of the terminal.
  QPainter(this).fillRect(rect(), presentation_.terminalBackground);
}

}  // namespace korvex
