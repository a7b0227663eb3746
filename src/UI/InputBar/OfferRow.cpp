/*
 * Shows a command offer as a line of captions and links, with a dismiss button and a one-line
 * explainer below. The constructor builds the fixed frame; sync empties content_ and refills it,
 * with fill choosing the wording by the offer's type and lead, dot, addLink and addCommandLink
 * appending the parts in reading order. A click runs a callback from actions, and an empty
 * callback does nothing. lineEmpty_ is stored before filling because fill reads it, so a change in
 * the input line shows up at the next sync. items and link read the result back from the layout.
 */
#include "UI/InputBar/OfferRow.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "UI/Style/ViewStyle.hpp"
#include "UI/Window/WidgetPositionLog.hpp"

namespace korvex {

namespace {

constexpr const char* explainTip = "Understand the error (read-only \u2014 won't run anything)";

QLabel* secondaryLabel(QWidget* parent, const QString& text, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

// A link whose label may be cut in its middle to the width it is given.
class MiddleElidedLink : public QToolButton {
 public:
  // The full text is kept apart because text() may hold the cut form after a resize. The minimum
  // width of 60 lets the row squeeze the link below its hint, which a tool button otherwise treats
  // as its minimum.
  MiddleElidedLink(const QString& full, QWidget* parent) : QToolButton(parent), full_(full) {
    setText(full);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(60);
  }
  // Fractional advances (the desktop's fonts have them) are rounded up: a hint
  // rounded down would cut a command that fits.
  QSize sizeHint() const override { return {advance() + 4, QToolButton::sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QToolButton::resizeEvent(e);
    // The 4 pixels match those sizeHint adds. An advance of 199.3 rounds to 200 and hints 204; at
    // width 204 the room is 200 and the text stays whole, at 104 it is cut to fit 100. Measuring
    // full_ brings the whole text back when the link widens.
    const int room = width() - 4;
    setText(advance() <= room ? full_ : fontMetrics().elidedText(full_, Qt::ElideMiddle, room));
  }

 private:
  // Reads font() at the time of the call, as addCommandLink sets the font after construction.
  int advance() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_))); }
  QString full_;
};

}  // namespace

OfferRow::OfferRow(QWidget* parent) : QWidget(parent) {
  auto* section = new QVBoxLayout(this);
  section->setContentsMargins(12, 6, 12, 0);
  section->setSpacing(2);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(ViewStyle::symbolMark(this, "sparkles", ViewStyle::warning(palette())));
  content_ = new QHBoxLayout;
  content_->setSpacing(6);
  row->addLayout(content_);
  row->addStretch(1);
  dismiss_ = new QToolButton(this);
  dismiss_->setAutoRaise(true);
  dismiss_->setFocusPolicy(Qt::NoFocus);
  ViewStyle::setSymbol(dismiss_, "xmark");
  dismiss_->setToolTip("Dismiss this suggestion");
  dismiss_->setAccessibleName("Dismiss this suggestion");
  dismiss_->setStyleSheet(ViewStyle::symbolStyle(ViewStyle::secondaryText(palette())));
  connect(dismiss_, &QToolButton::clicked, this, [this] {
    if (actions.dismissOffer) actions.dismissOffer();
  });
  row->addWidget(dismiss_);
  section->addLayout(row);

  explainer_ = new QWidget(this);
  auto* ex = new QHBoxLayout(explainer_);
  ex->setContentsMargins(22, 0, 0, 0);
  ex->setSpacing(6);
  const auto small = ViewStyle::captionFont(2);
  ex->addWidget(secondaryLabel(explainer_, "Korvex suggests next steps here \u2014 nothing runs without you.", small));
  auto* gotIt = new QToolButton(explainer_);
  gotIt->setText("Got it");
  gotIt->setFont(small);
  gotIt->setCursor(Qt::PointingHandCursor);
  gotIt->setStyleSheet(ViewStyle::linkButtonStyle(palette()));
  connect(gotIt, &QToolButton::clicked, this, [this] {
    if (actions.acknowledgeExplainer) actions.acknowledgeExplainer();
  });
  ex->addWidget(gotIt);
  ex->addStretch(1);
  section->addWidget(explainer_);
}

// Children added to a parent already on screen start out hidden, hence the show here and in the
// other content helpers.
void OfferRow::lead(const std::string& text) {
  auto* label = secondaryLabel(this, QString::fromStdString(text), ViewStyle::captionFont(0));
  label->setObjectName("lead");
  content_->addWidget(label);
  label->show();
}

void OfferRow::dot() {
  auto* label = secondaryLabel(this, QStringLiteral("\u00b7"), ViewStyle::captionFont(0));
  label->setObjectName("dot");
  content_->addWidget(label);
  label->show();
}

// The button keeps the address of the callback, not a copy, so one assigned or replaced after the
// link was made is the one that runs. The address must stay valid as long as the button; callers
// pass members of actions.
QToolButton* OfferRow::addLink(const std::string& title, const char* tooltip, std::function<void()>* action) {
  auto* b = new QToolButton(this);
  b->setText(QString::fromStdString(title));
  b->setFont(ViewStyle::captionFont(0));
  b->setObjectName("link");
  if (tooltip) b->setToolTip(QString::fromUtf8(tooltip));
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(ViewStyle::linkButtonStyle(palette()));
  connect(b, &QToolButton::clicked, this, [action] {
    if (*action) (*action)();
  });
  content_->addWidget(b);
  // The links take no keyboard focus: the debug log says where each sits, for an end-to-end driver.
  b->installEventFilter(new WidgetPositionLog(
      b, "OfferRow", [b] { return "Offer link \u201c" + b->text().toStdString() + "\u201d"; }, b));
  b->show();
  return b;
}

QToolButton* OfferRow::addCommandLink(const std::string& command, const char* tooltip, std::function<void()>* action) {
  auto* link = new MiddleElidedLink(QString::fromStdString("\u2192 " + command), this);
  link->setObjectName("link");
  link->setFont(ViewStyle::monospacedCaption());
  link->setToolTip(QString::fromUtf8(tooltip));
  link->setCursor(Qt::PointingHandCursor);
  link->setFocusPolicy(Qt::NoFocus);
  link->setStyleSheet(ViewStyle::linkButtonStyle(palette()));
  connect(link, &QToolButton::clicked, this, [action] {
    if (*action) (*action)();
  });
  // The stretch gives the command link the spare width of the content ahead of the plain captions
  // and links.
  content_->addWidget(link, 1);
  link->show();
  return link;
}

// The type is matched at compile time. An alternative without a branch of its own ends in the last
// else and gets the explain link, so a new type needs its branch added before that.
void OfferRow::fill(const InputModel::CommandOffer& offer) {
  using O = InputModel::CommandOffer;
  std::visit(
      [this](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, O::ProactiveFix>) {
          if (o.readyCommand) {
            lead("Fix ready");
            addCommandLink(*o.readyCommand,
                           "Load the precomputed fix as an editable proposal \u2014 nothing runs until you press Enter",
                           &actions.acceptProactiveFix);
          } else {
            const auto code = std::to_string(o.exitCode);
            // Exit code 1 with the label "typo" reads "Exit 1 — looks like a typo."; without a
            // label it is "That command failed (exit 1)."
            lead(o.label ? "Exit " + code + " \u2014 looks like a " + *o.label + "."
                         : "That command failed (exit " + code + ").");
            addLink("Fix?", "Diagnose and propose a fix \u2014 the proposal still needs your Enter",
                    &actions.acceptProactiveFix);
          }
          dot();
          addLink("Explain", explainTip, &actions.explain);
        } else if constexpr (std::is_same_v<T, O::Translate>) {
          lead(InputModel::claim(o.reason));
          if (!o.proposed) {
            addLink(InputModel::actionTitle(o.reason), nullptr, &actions.acceptTranslate);
          } else {
            // Taken only on an empty line: it never joins what the user is typing.
            auto* link = addCommandLink(*o.proposed,
                                        lineEmpty_ ? "Load this command as an editable proposal \u2014 nothing runs "
                                                     "until you press Enter"
                                                   : "Clear the input line to use this command",
                                        &actions.acceptTranslate);
            // Disabled instead of left out, so the command can still be read while the line has
            // text.
            link->setEnabled(lineEmpty_);
          }
        } else if constexpr (std::is_same_v<T, O::SaveRunbook>) {
          lead("You've run these " + std::to_string(o.commands.size()) + " commands a few times \u2014");
          addLink("Save as runbook", "Save this repeated sequence as a runbook you can re-run",
                  &actions.acceptSaveRunbook);
          dot();
          // This dismissal has its own callback, and sync hides the frame's dismiss button for
          // this type, so the row shows one way to dismiss.
          addLink("Dismiss", "Don't suggest this sequence again", &actions.dismissSaveRunbook);
        } else if constexpr (std::is_same_v<T, O::ThreadContinue>) {
          lead(o.copy);
          addLink("Keep going",
                  "Attach the new failure to the fix conversation and ask again \u2014 nothing runs until you press "
                  "Enter on a proposal",
                  &actions.acceptThreadContinue);
          if (o.escalateCopy) {
            dot();
            addLink(*o.escalateCopy, escalateHelp, &actions.acceptThreadEscalate);
          }
        } else if constexpr (std::is_same_v<T, O::ThreadEscalate>) {
          addLink(o.copy, escalateHelp, &actions.acceptThreadEscalate);
        } else if constexpr (std::is_same_v<T, O::Fix>) {
          lead("That command failed.");
          addLink("Fix with AI", nullptr, &actions.fixWithAI);
          dot();
          addLink("Explain", explainTip, &actions.explain);
        } else {
          addLink("Explain this output", "Plain-English explanation of what this output means (\u2318\u21e7E)",
                  &actions.explain);
        }
      },
      offer.value);
}

void OfferRow::sync(const std::optional<InputModel::CommandOffer>& offer, const std::optional<std::string>& reinterpret,
                    bool explainerVisible, bool lineEmpty) {
  lineEmpty_ = lineEmpty;
  // The content differs by case, so its items are rebuilt; the frame is built
  // once. Later deletion: sync may run inside the click of a link it removes.
  while (auto* item = content_->takeAt(0)) {
    if (auto* w = item->widget()) {
      // Hidden at once, because deleteLater leaves the widget in place until the event loop runs
      // again.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item, which does not own its widget, so the two are released
    // separately.
    delete item;
  }
  if (offer)
    fill(*offer);
  else
    lead("That line reads like English \u2014");
  // Without an offer the link follows the lead about English directly; with one it comes after the
  // offer's links, set off by a dot.
  if (reinterpret) {
    if (offer) dot();
    addLink("Interpret as English",
            "Ask the AI what you meant by that line \u2014 the answer arrives as a proposal you still have to run",
            &actions.acceptReinterpret);
  }
  const bool saveRunbook = offer && std::holds_alternative<InputModel::CommandOffer::SaveRunbook>(offer->value);
  dismiss_->setVisible(!saveRunbook);
  explainer_->setVisible(explainerVisible);
}

// Lists what the layout holds in order, links marked by a prefix: a ready fix gives "Fix ready",
// "link:→ make", "·", "link:Explain". Widgets waiting for deletion have left the layout and do not
// appear.
std::vector<std::string> OfferRow::items() const {
  std::vector<std::string> out;
  for (int i = 0; i < content_->count(); ++i) {
    auto* w = content_->itemAt(i)->widget();
    if (!w) continue;
    if (auto* b = qobject_cast<QToolButton*>(w))
      out.push_back("link:" + b->text().toStdString());
    else if (auto* l = qobject_cast<QLabel*>(w))
      out.push_back(l->text().toStdString());
  }
  return out;
}

// Compares the text on show, so a command link must be given with its arrow and, when cut, in its
// cut form. The first match wins; null if there is none.
QToolButton* OfferRow::link(const std::string& title) const {
  for (int i = 0; i < content_->count(); ++i)
    if (auto* b = qobject_cast<QToolButton*>(content_->itemAt(i)->widget()))
      if (b->text().toStdString() == title) return b;
  return nullptr;
}

}  // namespace korvex
