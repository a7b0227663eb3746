/*
 * Keeps the history sheet in step with three sources: the index's history, the search text and the
 * last answer by meaning. sync() merges them into rows_ and builds the list from it, so a row's
 * buttons need only an index into rows_. Typing filters at once and restarts a timer; when that
 * runs out, askByMeaning() queries the index, and the callback redraws the list, or only the offer
 * when the related rows are unchanged. Clearing takes two steps, requestClear() and then
 * confirmClear(), joined by the alert's finished signal.
 */
#include "UI/Palette/HistoryBrowserView.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "Command/History/HistorySearch.hpp"
#include "Platform/Clipboard.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

constexpr const char* offerSubtitle = "Downloads a small model that runs on this computer. Nothing is sent anywhere.";

// What the row's text block may take beside its three buttons.
constexpr int textWidth = 400;

// The text wrapped into at most two lines of `width`, anywhere when a word is
// longer than a line; what does not fit ends the second line elided.
QString twoLines(const QString& text, const QFont& font, int width) {
  QString flat = text;
  // QTextLayout lays out a single paragraph and breaks at a line separator, not at '\n'. The swap
  // is one character for one, so line positions still index into `flat`.
  flat.replace('\n', QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<QTextLine> lines;
  // A third line is laid out only to learn that the text overflows two.
  while (lines.size() < 3) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width must be set before the next createLine(), which starts where this line ends.
    line.setLineWidth(width);
    lines.push_back(line);
  }
  layout.endLayout();
  if (lines.size() < 2) return text;
  auto from = [&](const QTextLine& line, qsizetype length) {
    // A separator kept at a line's end would add a break in the label and so a third line.
    return flat.mid(line.textStart(), length).replace(QChar::LineSeparator, ' ');
  };
  const QString top = from(lines[0], lines[0].textLength());
  // A length of -1 takes everything from the second line's start to the end of the text, so that
  // elidedText() has an overflow to cut. With exactly two lines the second is used as it is.
  const QString bottom = lines.size() > 2 ? QFontMetrics(font).elidedText(from(lines[1], -1), Qt::ElideRight, width)
                                          : from(lines[1], lines[1].textLength());
  return top + '\n' + bottom;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  ViewStyle::tint(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

}  // namespace

// `index` must be set: the constructor connects to it, and the closing sync() reads the history
// from it. The other services may be empty, as each is tested before use. That sync() has to stay
// last, since it touches nearly all the widgets made above it.
HistoryBrowserView::HistoryBrowserView(Services services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setWindowTitle("History");
  setFixedSize(560, 460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  auto* title = new QLabel("History", this);
  title->setFont(ViewStyle::headlineFont());
  header->addWidget(title);
  header->addStretch(1);
  clear_ = new QPushButton("Clear", this);
  clear_->setToolTip("Remove the whole command history and its on-device search index");
  // Push buttons in a QDialog are auto-default, so without this Return in the search line could
  // press Clear.
  clear_->setAutoDefault(false);
  ViewStyle::tint(clear_, ViewStyle::failure(clear_->palette()));
  connect(clear_, &QPushButton::clicked, this, [this] { requestClear(); });
  header->addWidget(clear_);
  done_ = new QPushButton("Done", this);
  done_->setToolTip("Close the history (Escape)");
  done_->setAutoDefault(false);                                   // Return chooses nothing in this sheet
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
  header->addWidget(done_);
  column->addLayout(header);

  search_ = ViewStyle::addSearchLine(column, this, {16, 0, 16, 8}, "Search history…", "Search history");
  column->addWidget(ViewStyle::separatorLine(this));

  empty_ = secondaryLabel({}, this);
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_, 1);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Focus stays out of the list, so clicking there does not take the keyboard from the search
  // line.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The list and the empty label have the same stretch, and sync() shows one of them at a time, so
  // whichever is visible fills the sheet.
  column->addWidget(list_, 1);

  // The offer of search by meaning, under the list while the index asks for it.
  auto* offerRow = new QHBoxLayout;
  offerRow->setContentsMargins(16, 8, 16, 12);
  offerRow->setSpacing(8);
  offer_ = new QPushButton(this);
  offer_->setAutoDefault(false);
  connect(offer_, &QPushButton::clicked, this, [this] {
    // Readiness is read again at the click, as it may have changed since the button was last
    // labelled.
    const auto offer = SemanticReadinessRules::offer(services_.index->store().readiness());
    if (offer == SemanticReadinessRules::Offer::pullModel) {
      services_.index->pullSemanticModel();
    } else if (offer == SemanticReadinessRules::Offer::setUpLocalAI && services_.setUpLocalAI) {
      // Copied out first, so that the call made after closing reads nothing from the sheet.
      auto next = services_.setUpLocalAI;
      reject();
      next();
    }
  });
  offerRow->addWidget(offer_);
  offerDetail_ = secondaryLabel({}, this);
  offerDetail_->setFont(ViewStyle::captionFont());
  offerDetail_->setWordWrap(true);
  offerRow->addWidget(offerDetail_, 1);
  column->addLayout(offerRow);

  alert_ = new QMessageBox(QMessageBox::Warning, "Clear all history?", "Clear all history?", QMessageBox::NoButton,
                           this);
  alert_->setInformativeText(
      "Your entire command history and its on-device search index are removed. This cannot be undone.");
  alert_->setWindowModality(Qt::WindowModal);
  QPushButton* cancel = alert_->addButton("Cancel", QMessageBox::RejectRole);
  QPushButton* remove = alert_->addButton("Clear", QMessageBox::DestructiveRole);
  remove->setAutoDefault(false);
  alert_->setDefaultButton(cancel);
  alert_->setEscapeButton(cancel);
  // The signal's integer says little for custom buttons, so the clicked button is compared
  // instead. Anything but Clear, Escape included, counts as a refusal.
  connect(alert_, &QMessageBox::finished, this,
          [this, remove](int) { confirmClear(alert_->clickedButton() == remove); });

  // Each start() restarts the wait: with keystrokes at 0, 50 and 100 ms, the index is asked once,
  // at about 220 ms.
  meaningTimer_.setSingleShot(true);
  meaningTimer_.setInterval(meaningDelayMs);
  connect(&meaningTimer_, &QTimer::timeout, this, [this] { askByMeaning(); });
  connect(search_, &QLineEdit::textChanged, this, [this] {
    answer_.reset();  // related rows belong to the query they answered
    sync();
    meaningTimer_.start();
  });
  // A finished download or a grown index asks again; progress redraws the offer.
  connect(services_.index, &SemanticIndexUpkeep::changed, this, [this] {
    // The signal also comes for mere progress; only a generation other than the one last asked
    // about starts a new question.
    if (services_.index->semanticIndexGeneration() != askedGeneration_) meaningTimer_.start();
    syncOffer();
  });
  sync();
}

void HistoryBrowserView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  services_.index->refreshSemanticIndex();
  search_->setFocus();
}

void HistoryBrowserView::askByMeaning() {
  const std::string query = search_->text().toStdString();
  // Recorded even when the query turns out empty below; otherwise each later change at this
  // generation would start the timer again.
  askedGeneration_ = services_.index->semanticIndexGeneration();
  if (HistorySearch::needleOf(query).empty()) return;
  // The answer may arrive after the sheet is destroyed; the QPointer is null by then, where a
  // captured `this` would dangle.
  QPointer<HistoryBrowserView> self(this);
  services_.index->search(query, [self](SemanticIndexUpkeep::SearchAnswer answer) {
    // An answer to an outdated query is dropped: if "git" was asked and the field now reads "git
    // p", the two differ and nothing changes.
    if (!self || answer.query != self->search_->text().toStdString()) return;
    // The same rows are left standing, and with them the keyboard's place.
    const bool same = self->answer_ ? self->answer_->result.related == answer.result.related
                                    : answer.result.related.empty();
    // The comparison has to come before this move, which replaces the old answer. A first answer
    // with no related entries counts as the same, because no related rows were on show.
    self->answer_ = std::move(answer);
    if (same)
      self->syncOffer();
    else
      self->sync();
  });
}

void HistoryBrowserView::sync() {
  const std::string query = search_->text().toStdString();
  const std::vector<HistoryEntry> all = services_.index->historyRankable();
  rows_.clear();
  for (auto& entry : HistorySearch::search(all, query))
    rows_.push_back({std::move(entry.command), entry.isTranslated, std::move(entry.originalInput), false});
  // The index of the first related row. With 3 plain and 2 related rows it is 3, the heading goes
  // in before row 3, and the list holds 6 items. List positions after the heading are therefore
  // one ahead of rows_. Without related rows the loop never reaches it and no heading appears.
  const std::size_t plain = rows_.size();
  // Copied rather than moved, since answer_ must keep its entries for the next sync() and for
  // comparison with the next answer.
  if (answer_)
    for (const auto& entry : answer_->result.related)
      rows_.push_back({entry.command, entry.isTranslated, entry.originalInput, true});

  // Depends on the whole history, not on the matches: a search that finds nothing leaves Clear
  // enabled.
  clear_->setEnabled(!all.empty());
  empty_->setText(query.empty() ? "No commands yet." : "No matches.");
  empty_->setVisible(rows_.empty());
  list_->setVisible(!rows_.empty());
  // This drops the old row widgets too, and with them the buttons that hold indices into the
  // previous rows_.
  list_->clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i == plain) {
      auto* heading = new QListWidgetItem(ViewStyle::symbolGlyph("sparkles") + " Related by meaning", list_);
      heading->setFlags(Qt::NoItemFlags);
      heading->setFont(ViewStyle::captionFont());
    }
    auto* item = new QListWidgetItem(list_);
    item->setFlags(Qt::ItemIsEnabled);
    QWidget* row = rowWidget(i);
    // The list does not take an item's height from its widget, so the hint is passed on by hand.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
  }
  syncOffer();
}

// The widget starts without a parent; sync() hands it to the list, which then owns it. The
// reference to the row serves only while building, and the buttons keep the index instead.
QWidget* HistoryBrowserView::rowWidget(std::size_t index) {
  const Row& r = rows_[index];
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 2, 8, 2);
  line->setSpacing(10);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* command = new QLabel(row);
  // QLabel would otherwise guess the format and render a command such as echo "<b>hi</b>" as
  // markup.
  command->setTextFormat(Qt::PlainText);
  command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QString whole = QString::fromStdString(r.command);
  command->setText(twoLines(whole, command->font(), textWidth));
  command->setToolTip(whole);
  text->addWidget(command);
  if (r.translated && r.original) {
    auto* request = secondaryLabel({}, row);
    request->setTextFormat(Qt::PlainText);
    request->setFont(ViewStyle::captionFont());
    const QString full = "↳ " + QString::fromStdString(*r.original);
    request->setText(QFontMetrics(request->font()).elidedText(full, Qt::ElideRight, textWidth));
    request->setToolTip(full);
    text->addWidget(request);
  }
  line->addLayout(text, 1);
  auto button = [&](const char* symbol, const char* help, auto action, bool enabled) {
    auto* b = new QToolButton(row);
    b->setAutoRaise(true);
    ViewStyle::setSymbol(b, symbol);
    b->setToolTip(help);
    b->setAccessibleName(help);
    b->setEnabled(enabled);
    // The three methods bound here check the index against rows_.size() before using it.
    connect(b, &QToolButton::clicked, this, [this, index, action] { (this->*action)(index); });
    line->addWidget(b, 0, Qt::AlignTop);
  };
  button("arrow.up.left.square", "Send to input", &HistoryBrowserView::sendToInput, true);
  button("list.bullet.rectangle.badge.plus", "Save as runbook", &HistoryBrowserView::saveAsRunbook,
         static_cast<bool>(services_.saveAsRunbook));
  button("doc.on.doc", "Copy", &HistoryBrowserView::copy, true);
  return row;
}

// A running download is tested first, whatever the readiness says, and disables the button so that
// it cannot start a second one. The percentage is cut, not rounded: 0.456 shows as 45%. When there
// is neither a download nor an offer, button and detail are both hidden.
void HistoryBrowserView::syncOffer() {
  const auto offer = SemanticReadinessRules::offer(services_.index->store().readiness());
  const auto& progress = services_.index->semanticModelPullProgress();
  bool shown = true;
  if (progress) {
    offer_->setText("Downloading language model…");
    offer_->setEnabled(false);
    offerDetail_->setText(QString::number(static_cast<int>(*progress * 100)) + "% of about 46 MB");
  } else if (offer == SemanticReadinessRules::Offer::setUpLocalAI) {
    offer_->setText("Search by meaning needs local AI");
    // With nowhere to lead, the button stays visible but disabled and only informs.
    offer_->setEnabled(static_cast<bool>(services_.setUpLocalAI));
    offerDetail_->setText("Ollama isn’t running. Set up local AI in Settings to enable it.");
  } else if (offer == SemanticReadinessRules::Offer::pullModel) {
    offer_->setText(services_.index->semanticModelPullFailed() ? "Download failed — try again"
                                                               : "Enable search by meaning (46 MB)");
    offer_->setEnabled(true);
    offerDetail_->setText(offerSubtitle);
  } else {
    shown = false;
  }
  offer_->setVisible(shown);
  offerDetail_->setVisible(shown);
}

void HistoryBrowserView::sendToInput(std::size_t row) {
  if (row >= rows_.size()) return;
  // A copy, so the callback holds no reference into rows_, which sync() clears. The callback runs
  // before the sheet closes, the reverse of saveAsRunbook().
  const std::string command = rows_[row].command;
  if (services_.sendToInput) services_.sendToInput(command);
  accept();
}

std::string HistoryBrowserView::runbookName(const Row& row) {
  // The original request serves as the name in full; only a name taken from the command is cut.
  if (row.original) return *row.original;
  // The first 40 user-perceived characters, never half of one.
  const QString command = QString::fromStdString(row.command);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, command);
  int count = 0;
  qsizetype end = 0;
  while (count < 40 && graphemes.toNextBoundary() >= 0) {
    end = graphemes.position();
    ++count;
  }
  // Fewer than 40 steps means the text ran out, so "ls -la" stops at 6 and is returned whole. A
  // command of 45 letters stops at 40 and keeps its first 40.
  return count < 40 ? row.command : command.left(end).toStdString();
}

void HistoryBrowserView::saveAsRunbook(std::size_t row) {
  if (row >= rows_.size() || !services_.saveAsRunbook) return;
  // Function, name and command are all taken out before accept(), so the call after closing needs
  // nothing from the sheet.
  auto save = services_.saveAsRunbook;
  const std::string name = runbookName(rows_[row]);
  const std::string command = rows_[row].command;
  accept();
  save(name, command);
}

void HistoryBrowserView::copy(std::size_t row) {
  // Unlike the other two row actions, copying leaves the sheet open.
  if (row >= rows_.size() || !services_.clipboard) return;
  services_.clipboard->setText(rows_[row].command);
}

void HistoryBrowserView::requestClear() {
  // Applies the button's rule to direct callers as well: with an empty history no confirmation
  // opens.
  if (!clear_->isEnabled()) return;
  alert_->open();
}

void HistoryBrowserView::confirmClear(bool clear) {
  // Only a direct call finds the alert still open; when it comes from the finished signal, the
  // alert is already hidden.
  if (alert_->isVisible()) alert_->hide();
  if (!clear) return;
  services_.index->clearHistory();
  // The related entries came from the history just cleared, and sync() would list them again.
  answer_.reset();
  sync();
}

}  // namespace korvex
