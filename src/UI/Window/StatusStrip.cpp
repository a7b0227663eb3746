/*
 * Draws the session's status bar from a single presentation value. The constructor builds the
 * widgets once, in left-to-right order, and ends with an empty sync so that they start in a
 * consistent state. After that, sync stores the new value first and then sets texts, colours and
 * visibility from it; resizing and the notice popover read the stored copy again. Clicks leave
 * through callbacks that may be unset, except for the notice button, which toggles the popover
 * here.
 */
#include "UI/Window/StatusStrip.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Style/ViewStyle.hpp"

namespace korvex {

// Shortens a path inside home to a leading "~". With home "/home/a", "/home/a" gives "~" and
// "/home/a/src" gives "~/src", while "/home/ab" stays whole because the character after the prefix
// is not a slash. A missing or empty directory gives a dash.
std::string StatusStripPresentation::directoryText(const std::optional<std::string>& d, const std::string& home) {
  if (!d || d->empty()) return "\u2014";
  // A home of "/" is left out so that the root directory reads "/" and not "~".
  if (!home.empty() && home != "/") {
    if (*d == home) return "~";
    if (d->size() > home.size() && d->compare(0, home.size(), home) == 0 && (*d)[home.size()] == '/')
      return "~" + d->substr(home.size());
  }
  return *d;
}

std::string StatusStripPresentation::noticeCount(std::size_t n) {
  return n == 1 ? "1 notice" : std::to_string(n) + " notices";
}

// Allows 24 pixels per notice, held between 34 and 260: one notice gives 34, five give 120, and
// eleven would need 264 but get 260, after which the list scrolls.
int StatusStripPresentation::noticeListHeight(std::size_t n) {
  return std::min(std::max(24 * static_cast<int>(n), 34), 260);
}

namespace {

// The activity dot. Its colour is a plain field, so setting it repaints nothing; the caller must
// call update() afterwards, as sync does.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
  QColor colour;
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(rect());
  }
};

QLabel* secondaryLabel(QWidget* parent, const QString& text, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ViewStyle::secondaryText(pal));
  label->setPalette(pal);
  return label;
}

const QColor cyan(0, 160, 190), green(52, 168, 83);

}  // namespace

QToolButton* StatusStrip::makePill(QWidget* parent, const QColor& colour, const char* symbol, const QString& text,
                                   const QString& tooltip) {
  auto* pill = new QToolButton(parent);
  pill->setFont(ViewStyle::captionFont(2));
  pill->setCursor(Qt::PointingHandCursor);
  stylePill(pill, colour, symbol, text, tooltip);
  return pill;
}

// Sets text, tooltip and style sheet in full, so it can also be called again on an existing pill
// to change its look.
void StatusStrip::stylePill(QToolButton* pill, const QColor& colour, const char* symbol, const QString& text,
                            const QString& tooltip) {
  QString label = text;
  label.replace("&", "&&");  // no mnemonics in pill texts
  pill->setText(ViewStyle::symbolGlyph(symbol) + "  " + label);
  pill->setToolTip(tooltip);
  QColor fill = colour;
  // The caption keeps the full colour and the capsule gets the same colour at 18% opacity. The
  // fill has to be written as #AARRGGBB to carry that opacity: (0, 160, 190) becomes "#2e00a0be".
  fill.setAlphaF(0.18f);
  pill->setStyleSheet(QString("QToolButton { color: %1; background: %2; border: none; border-radius: 8px;"
                              " padding: 2px 6px; }")
                          .arg(colour.name(), fill.name(QColor::HexArgb)));
}

StatusStrip::StatusStrip(Segments segments, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(8);
  const QFont caption = ViewStyle::captionFont(1), caption2 = ViewStyle::captionFont(2);
  row->addWidget(secondaryLabel(this, ViewStyle::symbolGlyph("folder"), caption));
  directory_ = secondaryLabel(this, {}, caption);
  // The label does not negotiate its width with the layout; elideDirectory sets it.
  directory_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  directory_->setMinimumWidth(40);
  row->addWidget(directory_, 0);
  branchGlyph_ = secondaryLabel(this, ViewStyle::symbolGlyph("arrow.triangle.branch"), caption2);
  branch_ = secondaryLabel(this, {}, caption);
  row->addWidget(branchGlyph_);
  row->addWidget(branch_);
  dryRun_ = makePill(
      this, cyan, "eye", "Dry run",
      QString::fromUtf8("Dry Run Mode is on: commands submitted in the bar preview instead of executing. "
                        "Direct terminal typing still runs. Click to open Settings \u25b8 Security."));
  connect(dryRun_, &QToolButton::clicked, this, [this] {
    if (onDryRun) onDryRun();
  });
  row->addWidget(dryRun_);
  // The stretch takes the spare width, so what was added before it stays at the left and what
  // follows sits at the right.
  row->addStretch(1);
  update_ = makePill(this, palette().color(QPalette::Highlight), "arrow.down.circle.fill",
                     QString::fromUtf8("Update ready \u2014 Install & Relaunch"),
                     "A new version is ready. Click to install it and relaunch Korvex.");
  // Hiding here is only immediate feedback. A later sync that still has updateReady set shows the
  // pill again.
  connect(update_, &QToolButton::clicked, this, [this] {
    update_->hide();  // gone at the click, before the model says so
    if (onInstallUpdate) onInstallUpdate();
  });
  row->addWidget(update_);
  // Null segments are skipped. Adding a widget to the layout makes it a child of this strip, so
  // the strip then deletes it along with its own children.
  for (QWidget* w : {segments.bootstrapPill, segments.engineSetupNudge, segments.serverUpdateNudge})
    if (w) row->addWidget(w);
  notices_ = new QToolButton(this);
  notices_->setAutoRaise(true);
  notices_->setText(ViewStyle::symbolGlyph("clock.arrow.circlepath"));
  notices_->setToolTip("The last 50 notices from this session");
  notices_->setAccessibleName("Recent notices");
  connect(notices_, &QToolButton::clicked, this, [this] { setNoticeHistoryShown(!noticeHistoryShown()); });
  row->addWidget(notices_);
  if (segments.aiChip) row->addWidget(segments.aiChip);
  dot_ = new Dot(this);
  row->addWidget(dot_);
  activity_ = secondaryLabel(this, "prompt", caption2);
  row->addWidget(activity_);
  stop_ = new QToolButton(this);
  stop_->setAutoRaise(true);
  stop_->setText(ViewStyle::symbolGlyph("stop.fill"));
  stop_->setToolTip(QString::fromUtf8("Stop the running command (sends Ctrl+C)"));
  stop_->setAccessibleName("Stop running command");
  connect(stop_, &QToolButton::clicked, this, [this] {
    if (onStop) onStop();
  });
  row->addWidget(stop_);

  // Being a popup, the frame is a window of its own that Qt closes on a click outside it, so its
  // visibility can change without a call to setNoticeHistoryShown. That is why the open state is
  // read from the widget and not kept in a flag.
  popover_ = new QFrame(this, Qt::Popup);
  popover_->setFrameShape(QFrame::StyledPanel);
  // Must come last, since sync touches the widgets made above, the popover included. The default
  // value hides the branch, the dry-run, update and notice buttons, and the stop button.
  sync({});
}

void StatusStrip::sync(const StatusStripPresentation& p) {
  // Stored before anything else because elideDirectory and fillPopover read presentation_ and not
  // the argument.
  presentation_ = p;
  directory_->setToolTip(QString::fromStdString(p.directoryLabel));
  elideDirectory();
  branchGlyph_->setVisible(p.gitBranch.has_value());
  branch_->setVisible(p.gitBranch.has_value());
  branch_->setText(QString::fromStdString(p.gitBranch.value_or("")));
  dryRun_->setVisible(p.dryRun);
  // canOpenSettings is asked only here, so a change in its answer shows at the next sync.
  dryRun_->setEnabled(!canOpenSettings || canOpenSettings());
  update_->setVisible(p.updateReady);
  notices_->setVisible(!p.notices.empty());
  // The notice button has just been hidden, so an open popover would be left with neither content
  // nor its button.
  if (p.notices.empty()) popover_->hide();
  // An ended shell outranks a running program, here and in the word below. The cast relies on the
  // constructor having made dot_ as a Dot.
  static_cast<Dot*>(dot_)->colour = p.exited    ? ViewStyle::secondaryText(palette())
                                    : p.running ? ViewStyle::warning(palette())
                                                : green;
  dot_->update();
  activity_->setText(p.exited ? "exited" : p.running ? "running" : "prompt");
  stop_->setVisible(p.running);
  QPalette stopPal = stop_->palette();
  stopPal.setColor(QPalette::ButtonText, ViewStyle::warning(palette()));
  stop_->setPalette(stopPal);
  // An open popover is rebuilt to show the new notices. A closed one is left alone, as it is
  // filled each time it opens.
  if (popover_->isVisible()) fillPopover();
  // Applies the changed widths and visibility now instead of waiting for a later layout event.
  layout()->invalidate();
  layout()->activate();
}

void StatusStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elideDirectory();
  layout()->invalidate();
  layout()->activate();
}

// Fits the path into the room the strip can spare. It works from the stored full label, so text
// cut earlier comes back when the strip widens.
void StatusStrip::elideDirectory() {
  // Long paths give way at their start, never their end.
  const QString full = QString::fromStdString(presentation_.directoryLabel);
  // A third of the strip, but at least 40 pixels: a width of 900 gives 300, a width of 90 gives
  // 40.
  const int room = std::max(40, width() / 3);
  directory_->setText(directory_->fontMetrics().elidedText(full, Qt::ElideLeft, room));
  // A short path takes only its own width plus 2 pixels, so the branch follows it closely; a long
  // one stops at the room.
  directory_->setFixedWidth(std::min(room, directory_->fontMetrics().horizontalAdvance(full) + 2));
}

bool StatusStrip::noticeHistoryShown() const { return popover_->isVisible(); }

// Opening with no notices hides the popover instead, so an empty list is never shown from here.
void StatusStrip::setNoticeHistoryShown(bool shown) {
  if (!shown || presentation_.notices.empty()) {
    popover_->hide();
    return;
  }
  // The order matters: the content decides the size, and the size decides the position.
  fillPopover();
  popover_->adjustSize();
  // This is the top middle of the button. The popover is centred on it and ends there, so it opens
  // upwards: for a point at (800, 700) and a 400 by 200 popover, the corner goes to (600, 500).
  const QPoint below = notices_->mapToGlobal(QPoint(notices_->width() / 2, 0));
  popover_->move(below.x() - popover_->width() / 2, below.y() - popover_->height());
  popover_->show();
}

// Rebuilds the whole popover from the stored notices, keeping none of the earlier widgets.
void StatusStrip::fillPopover() {
  // Qt refuses a second layout on a widget that still has one, so the old one goes first. Deleting
  // a layout leaves its widgets alive, which is why the children are deleted separately.
  delete popover_->layout();
  for (QWidget* child : popover_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  auto* column = new QVBoxLayout(popover_);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  QFont bold = ViewStyle::captionFont(1);
  bold.setBold(true);
  header->addWidget(secondaryLabel(popover_, "Recent notices", bold));
  header->addStretch(1);
  header->addWidget(secondaryLabel(
      popover_, QString::fromStdString(StatusStripPresentation::noticeCount(presentation_.notices.size())),
      ViewStyle::captionFont(2)));
  column->addLayout(header);
  auto* scroll = new QScrollArea(popover_);
  scroll->setFixedSize(380, StatusStripPresentation::noticeListHeight(presentation_.notices.size()));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Created without a parent; setWidget below hands it over to the scroll area.
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(5);
  for (const auto& n : presentation_.notices) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // The glyph and colour for info are the defaults; warnings and errors replace both.
    QString glyph = ViewStyle::symbolGlyph("info.circle");
    QColor colour = ViewStyle::secondaryText(palette());
    if (n.kind == StatusStripPresentation::Notice::Kind::warning) {
      glyph = ViewStyle::symbolGlyph("exclamationmark.triangle");
      colour = ViewStyle::warning(palette());
    } else if (n.kind == StatusStripPresentation::Notice::Kind::error) {
      glyph = ViewStyle::symbolGlyph("xmark.circle.fill");
      colour = ViewStyle::failure(palette());
    }
    auto* mark = new QLabel(glyph, list);
    mark->setStyleSheet(QString("color: %1").arg(colour.name()));
    auto* text = new QLabel(ViewStyle::withTableSymbols(QString::fromStdString(n.text)), list);
    text->setFont(ViewStyle::captionFont(1));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Converted to local time, of which the row shows only the time of day.
    const auto when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(n.date.time_since_epoch()).count());
    auto* time = secondaryLabel(list, QLocale().toString(when.time(), QLocale::ShortFormat), ViewStyle::captionFont(2));
    line->addWidget(mark, 0, Qt::AlignTop);
    line->addWidget(text, 1);
    line->addWidget(time, 0, Qt::AlignTop);
    rows->addLayout(line);
  }
  // Keeps the rows together at the top when the list area is taller than they are.
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll);
}

}  // namespace korvex
