/*
 * Turns the security log into a scrolling list and keeps the two in step. The constructor builds a
 * header, a two-page stack and a footer of buttons, then registers sync as the log's change
 * callback and runs it once. From there sync rebuilds the whole list from the log's entries, and
 * row lays out one entry with the help of rowText and detailParts. The view keeps no copy of the
 * entries; it holds the log by reference, so the log must outlive it. Clearing goes through a
 * confirmation whose answer arrives later, in a callback.
 */
#include "UI/Reference/SecurityLogView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include <chrono>

#include "Input/HistorySuggester.hpp"
#include "Platform/Text.hpp"
#include "UI/InputBar/RiskPopover.hpp"
#include "UI/InputBar/RiskStyle.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/SheetTitle.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {
namespace {

// Scales the alpha the secondary colour already has instead of setting a fixed one, so an alpha of
// 0.6 becomes 0.42 and the text stays fainter than secondary in any palette.
QColor tertiary(const QPalette& palette) {
  QColor c = ViewStyle::secondaryText(palette);
  c.setAlphaF(c.alphaF() * 0.7);
  return c;
}

// Plain text is forced because a QLabel otherwise guesses the format and could render markup found
// in the string.
QLabel* small(const QString& text, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(ViewStyle::captionFont(2));
  ViewStyle::tint(label, colour);  // the list's style sheet would override a palette colour
  return label;
}

// One visible line: each line break shows as a return mark, other characters
// that hide what they are as U+FFFD, and a command longer than a row could
// ever show keeps its two ends.
std::string rowText(const std::string& command) {
  // Counted in graphemes and per end: 2000 graphemes pass whole, while 2001 become the first 1000,
  // an ellipsis and the last 1000, so the cut does not split a visible character.
  constexpr std::size_t keep = 1000;
  // Repair comes first, so that the counting, cutting and scalar walk below all work on the same
  // repaired text.
  std::string whole = text::repairUtf8(command);
  if (text::graphemeCount(whole) > 2 * keep)
    whole = std::string(text::graphemePrefix(whole, keep)) + "\u2026" + std::string(text::graphemeSuffix(whole, keep));
  std::string out;
  // Remembers the scalar before the current one, for the CR LF check; zero stands for the start of
  // the text.
  char32_t previous = 0;
  text::forEachScalar(whole, [&](char32_t c, std::size_t offset, std::size_t length) {
    const bool lineBreak = c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
                           c == 0x2029;
    if (lineBreak) {
      // "a\r\nb" gives one mark, since the LF sees the CR before it, while "a\n\rb" and "a\n\nb"
      // give two.
      if (!(c == U'\n' && previous == U'\r')) out += " \u23CE ";  // CR LF is one break
    } else if (HistorySuggester::hidesItsOwnContent(c)) {
      out += "\uFFFD";
    } else {
      out.append(whole, offset, length);
    }
    previous = c;
  });
  return out;
}

}  // namespace

// The cast to unsigned char is needed because tolower is undefined for negative char values other
// than EOF.
std::string SecurityLogView::sessionMark(const Uuid& id) {
  std::string text = id.toString().substr(0, 4);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The order matters to row, which colours the parts by position: the tier label comes first, and
// the session mark, when there is one, last. The exit, AI and session parts are left out when the
// entry lacks them, so the result has three to six strings.
std::vector<std::string> SecurityLogView::detailParts(const SecurityLog::Entry& entry) {
  std::vector<std::string> parts{RiskStyle(entry.tier, std::nullopt).label, "\u00B7",
                                 std::string(SecurityLog::text(entry.decision))};
  if (entry.exitCode) parts.push_back("\u00B7 exit " + std::to_string(*entry.exitCode));
  if (entry.aiAuthored) parts.push_back("\u00B7 AI");
  if (entry.sessionID) parts.push_back("\u00B7 " + sessionMark(*entry.sessionID));
  return parts;
}

SecurityLogView::SecurityLogView(SecurityLog& log, const std::function<void()>& onReveal,
                                 const std::function<void()>& onExportSigned, QWidget* parent)
    : QWidget(parent), log_(log) {
  setAccessibleName("Security log");
  setMinimumSize(600, 480);
  resize(640, 560);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);

  auto* header = new QVBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  header->setSpacing(2);
  auto* title = sheetTitle("Security log", this);
  auto* subtitle = new QLabel("Every command passed one gate before running \u2014 typed or AI-authored.", this);
  subtitle->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(subtitle, ViewStyle::secondaryText(palette()));
  header->addWidget(title);
  header->addWidget(subtitle);
  column->addLayout(header);
  column->addWidget(ViewStyle::separatorLine(this));

  // The page order is a contract: the empty state is added first and has index 0, the list index
  // 1. Both sync and showsEmptyState use these numbers.
  body_ = new QStackedWidget(this);
  auto* empty = new QWidget(body_);
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->setSpacing(8);
  emptyColumn->addStretch(1);
  auto* shield = new QLabel(empty);
  ViewStyle::setSymbol(shield, "checkmark.shield", 32);
  ViewStyle::setTextColour(shield, ViewStyle::secondaryText(palette()));
  auto* nothing = new QLabel("Nothing yet", empty);
  nothing->setFont(ViewStyle::headlineFont());
  auto* hint = new QLabel("Commands you run will appear here with their risk level.", empty);
  hint->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(hint, ViewStyle::secondaryText(palette()));
  for (QLabel* l : {shield, nothing, hint}) {
    l->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(l);
  }
  emptyColumn->addStretch(1);
  list_ = new QListWidget(body_);
  list_->setAccessibleName("Security decisions");
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_->addWidget(empty);
  body_->addWidget(list_);
  column->addWidget(body_, 1);
  column->addWidget(ViewStyle::separatorLine(this));

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(12, 12, 12, 12);
  // The action is a reference to the caller's function, which may be a temporary, so the click
  // handler captures a copy. An empty function leaves reveal_ null, and the same holds for export_
  // below.
  if (onReveal) {
    reveal_ = new QPushButton("Reveal audit file", this);
    reveal_->setFlat(true);
    connect(reveal_, &QPushButton::clicked, this, [onReveal] { onReveal(); });
    footer->addWidget(reveal_);
  }
  if (onExportSigned) {
    export_ = new QPushButton(this);
    ViewStyle::setSymbolAndTitle(export_, "checkmark.seal", "Export signed transcript\u2026");
    export_->setAccessibleName("Export signed transcript\u2026");
    export_->setToolTip(exportTooltip);
    connect(export_, &QPushButton::clicked, this, [onExportSigned] { onExportSigned(); });
    footer->addWidget(export_);
  }
  footer->addStretch(1);
  clear_ = new QPushButton("Clear log", this);
  connect(clear_, &QPushButton::clicked, this, [this] { confirmClear(); });
  footer->addWidget(clear_);
  column->addLayout(footer);

  // The callback reports later changes only, so sync is also called directly to show the entries
  // the log already holds. It must come after the stack, the list and clear_ exist, because sync
  // uses all three.
  log_.setOnChange([this] { sync(); });
  sync();
  // The list has nothing to select; the keyboard starts on the export.
  list_->setFocusPolicy(Qt::NoFocus);
  if (export_) export_->setFocus();
}

// The callback captures this view, so it is withdrawn here; otherwise the next change to the log
// would call into a destroyed object.
SecurityLogView::~SecurityLogView() { log_.setOnChange({}); }

bool SecurityLogView::showsEmptyState() const { return body_->currentIndex() == 0; }

// Everything is rebuilt on each call, with no attempt to match old rows to new ones. Walking the
// entries backwards puts the last one at the top of the list.
void SecurityLogView::sync() {
  const auto& entries = log_.entries();
  list_->clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, QString::fromStdString(it->id.toString()));
    QWidget* shown = row(*it);
    // An item view does not size an item from its widget, so the row's size hint is copied to the
    // item by hand.
    item->setSizeHint(shown->sizeHint());
    // The list takes ownership of the row widget here, which is why row can create it without a
    // parent; clearing the list disposes of it with its item.
    list_->setItemWidget(item, shown);
  }
  body_->setCurrentIndex(entries.empty() ? 0 : 1);
  clear_->setEnabled(!entries.empty());
}

QWidget* SecurityLogView::row(const SecurityLog::Entry& entry) {
  const QPalette& pal = palette();
  const RiskStyle style(entry.tier, std::nullopt);
  const QColor tierColour = RiskPopover::color(style.color, pal);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setSpacing(10);
  line->setContentsMargins(8, 2, 8, 2);
  auto* icon = new QLabel(row);
  ViewStyle::setSymbol(icon, style.glyph == "checkmark" ? "checkmark.circle.fill" : "exclamationmark.circle.fill");
  ViewStyle::tint(icon, tierColour);
  icon->setToolTip(QString::fromStdString(style.label));
  // The tier is given in words as well, so that it does not rest on the icon's colour alone.
  icon->setAccessibleName(QString::fromStdString(style.label));
  line->addWidget(icon);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* command = new ElidedLabel(QString::fromStdString(rowText(entry.command)), Qt::ElideMiddle, 1, row);
  QFont mono = ViewStyle::monospacedCaption();
  // Keeps the monospaced face of the caption font but gives the command the view's normal text
  // size.
  mono.setPointSizeF(font().pointSizeF());
  command->setFont(mono);
  command->setAccessibleName("Command");
  texts->addWidget(command);
  auto* detail = new QHBoxLayout;
  detail->setSpacing(6);
  const QColor secondary = ViewStyle::secondaryText(pal);
  const auto parts = detailParts(entry);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // For the parts "Destructive", "·", "Confirmed & ran", "· exit 1", "· AI", "· 1a2b", index 0
    // takes the tier colour, index 3 the failure colour and index 5 the fainter one; the rest stay
    // secondary. An exit part exists only when exitCode is set, which makes the dereference valid.
    QColor colour = secondary;
    if (i == 0)
      colour = tierColour;
    else if (parts[i].starts_with("\u00B7 exit "))
      colour = *entry.exitCode != 0 ? ViewStyle::failure(pal) : secondary;
    else if (entry.sessionID && i + 1 == parts.size())
      colour = tertiary(pal);
    detail->addWidget(small(QString::fromStdString(parts[i]), colour, row));
  }
  detail->addStretch(1);
  texts->addLayout(detail);
  line->addLayout(texts, 1);
  // The count is in milliseconds, as fromMSecsSinceEpoch expects, and the time shown is in the
  // user's local zone and short format.
  const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(entry.date.time_since_epoch()).count();
  const QString time = QLocale().toString(QDateTime::fromMSecsSinceEpoch(seconds).time(), QLocale::ShortFormat);
  line->addWidget(small(time, tertiary(pal), row));
  return row;
}

// The box is opened without blocking, so this returns before there is an answer. The box deletes
// itself on closing, hence the heap allocation.
void SecurityLogView::confirmClear() {
  if (log_.entries().empty()) return;
  auto* box = new QMessageBox(this);
  box->setIcon(QMessageBox::Warning);
  box->setText("Clear the security log?");
  box->setInformativeText("Every command decision recorded here is removed. This cannot be undone.");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  QPushButton* cancel = box->addButton("Cancel", QMessageBox::RejectRole);
  QPushButton* clear = box->addButton("Clear", QMessageBox::DestructiveRole);
  // Return and Escape both lead to "Cancel", so clearing takes a deliberate choice of the other
  // button.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  confirmation_ = box;
  // The view may be gone by the time the box finishes, so the handler checks a guarded pointer
  // before it touches any member.
  QPointer<SecurityLogView> self(this);
  connect(box, &QMessageBox::finished, this, [self, box, clear] {
    if (!self) return;
    self->confirmation_ = nullptr;
    // Only the "Clear" button itself counts; every other way of closing the box leaves the log as
    // it is.
    if (box->clickedButton() == clear) self->log_.clear();
  });
  box->open();
}

}  // namespace korvex
