/*
 * Shows a searchable list that mixes app actions, past commands ranked by text, past commands
 * related by meaning, and a row about the embedding model. Each change of the query or of the
 * index runs sync(), which gathers the inputs, has deriveRows() build all rows anew and refills
 * the list widget from them. The search by meaning runs beside this: a timer calls askByMeaning(),
 * whose answer is kept in answer_ and merged by another sync(). The selection is a position
 * counted over selectable rows alone, so headers cannot hold it. A click and Return both end in
 * choose(), which carries out the row.
 */
#include "UI/Palette/CommandPaletteView.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "App/AppState.hpp"
#include "App/Menus/ApplicationMenus.hpp"
#include "Command/History/HistorySearch.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

constexpr const char* offerSubtitle = "Downloads a small model that runs on this computer. Nothing is sent anywhere.";

// The subtitle of a history row: none unless the entry was translated, then the request it came
// from, or a fixed label when that request was not kept.
std::optional<std::string> requestLine(const HistoryEntry& entry) {
  if (!entry.isTranslated) return std::nullopt;
  if (entry.originalInput) return "↳ " + *entry.originalInput;
  return "AI-translated";
}

// Only the haystack is lowercased here, so the needle must come in lowercase already, as
// deriveRows' filter does.
bool contains(const std::string& haystack, const std::string& needle) {
  return text::lowercase(haystack).find(needle) != std::string::npos;
}

}  // namespace

// Brings a position into 0 to count - 1, and gives 0 for an empty list, so callers must check for
// emptiness themselves. With count 5, -1 becomes 0 and 7 becomes 4. Testing index < 1 first keeps
// a negative value from turning into a huge unsigned one.
std::size_t CommandPaletteView::clamped(std::ptrdiff_t index, std::size_t count) {
  if (count == 0 || index < 1) return 0;
  return std::min(static_cast<std::size_t>(index), count - 1);
}

// Builds the rows from the inputs alone, without touching widgets or members. The order is fixed:
// matching actions, recent commands, related commands under their header, then at most one row
// about search by meaning.
std::vector<CommandPaletteView::Row> CommandPaletteView::deriveRows(const Inputs& in) {
  using Source = Row::Source;
  std::vector<Row> rows;
  const std::string filter = text::lowercase(text::trimSpacesAndTabs(in.query));
  const auto& actions = *in.actions;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const PaletteAction& a = actions[i];
    // A blank filter keeps every action; otherwise the title or the subtitle must contain it.
    if (!filter.empty() && !contains(a.title, filter) && !(a.subtitle && contains(*a.subtitle, filter))) continue;
    // The index i points into the full action list, not the filtered one, because choose() uses it
    // to look up offered_.
    Row row{a.id, a.title, a.subtitle, a.systemImage, a.shortcut(), Source::action, std::nullopt, i, {}};
    rows.push_back(std::move(row));
  }

  auto addEntry = [&rows](const char* prefix, std::size_t position, const HistoryEntry& e, const char* image,
                          Source source) {
    // The id carries prefix and position, as in "recent-0-ls", so a command that is listed twice,
    // or under both recent and related, still gets distinct ids.
    rows.push_back({prefix + std::to_string(position) + "-" + e.command, e.command, requestLine(e), image, std::nullopt,
                    source, std::nullopt, 0, e.command});
  };
  // An answer by meaning brings its own text matches, which replace the ranking done here; the
  // rank call below serves until that answer arrives.
  if (in.semantic) {
    const auto& lexical = in.semantic->lexical;
    for (std::size_t i = 0; i < lexical.size() && i < recentLimit; ++i)
      addEntry("recent-", i, lexical[i], "terminal", Source::recent);
  } else if (HistorySearch::needleOf(in.query).empty()) {
    // A blank query lists the newest commands, newest first.
    const auto& all = *in.history;
    // History is stored oldest first, so it is read from the back: with three entries, i = 0, 1, 2
    // reads positions 2, 1, 0.
    const std::size_t n = std::min(all.size(), recentLimit);
    for (std::size_t i = 0; i < n; ++i) addEntry("recent-", i, all[all.size() - 1 - i], "terminal", Source::recent);
  } else {
    const auto lexical = HistorySearch::rank(*in.history, in.query, in.currentDirectory);
    for (std::size_t i = 0; i < lexical.size() && i < recentLimit; ++i)
      addEntry("recent-", i, lexical[i], "terminal", Source::recent);
  }
  if (in.semantic && !in.semantic->related.empty()) {
    rows.push_back({"header-related",
                    "Related by meaning",
                    std::nullopt,
                    "sparkles",
                    std::nullopt,
                    Source::header,
                    std::nullopt,
                    0,
                    {}});
    for (std::size_t i = 0; i < in.semantic->related.size(); ++i)
      addEntry("related-", i, in.semantic->related[i], "sparkles", Source::related);
  }
  // The first case that fits wins: a running download hides an earlier failure, and a server that
  // needs setting up comes before both the failed and the finished download.
  if (in.offer) {
    Row offer{"semantic-offer", {}, {}, {}, std::nullopt, Source::offer, std::nullopt, 0, {}};
    if (in.pullProgress) {
      offer.title = "Downloading language model…";
      // The cast cuts off the fraction rather than rounding, so 0.756 shows as 75% and 100%
      // appears only at a full 1.0.
      offer.subtitle = std::to_string(static_cast<int>(*in.pullProgress * 100)) + "% of about 46 MB";
      offer.systemImage = "arrow.down.circle";
    } else if (*in.offer == SemanticReadinessRules::Offer::setUpLocalAI) {
      offer.title = "Search by meaning needs local AI";
      offer.subtitle = "Ollama isn’t running. Set up local AI in Settings to enable it.";
      offer.systemImage = "bolt.horizontal.circle";
      // With no set-up action to run, the row becomes a header: still readable, but neither
      // selectable nor counted in the selection.
      if (!in.setUpPresented) offer.source = Source::header;
    } else if (in.pullFailed) {
      offer.title = "Download failed — try again";
      offer.subtitle = in.pullFailure ? *in.pullFailure : offerSubtitle;
      offer.systemImage = "exclamationmark.triangle";
    } else if (in.pulled) {
      // The download finished, yet the server still has no such model.
      offer.title = "The model downloaded but didn’t load — try again";
      offer.subtitle = "The local AI server still can’t find the embedding model.";
      offer.systemImage = "exclamationmark.triangle";
    } else {
      offer.title = "Enable search by meaning (46 MB)";
      offer.subtitle = offerSubtitle;
      offer.systemImage = "sparkles.rectangle.stack";
    }
    rows.push_back(std::move(offer));
  } else if (in.readiness == SemanticReadiness::modelCannotEmbed || in.readiness == SemanticReadiness::unknown) {
    // Nothing to offer, but the user learns why no related rows come.
    const bool cannot = in.readiness == SemanticReadiness::modelCannotEmbed;
    rows.push_back({"semantic-off",
                    in.pulled ? "The model downloaded but didn’t load" : "Search by meaning is off",
                    std::string(cannot      ? "The local AI server’s embedding model can’t compute embeddings."
                                : in.pulled ? "The local AI server couldn’t load it; it is tried again in a moment."
                                            : "The embedding request failed; it is tried again in a moment."),
                    "exclamationmark.triangle",
                    std::nullopt,
                    Source::header,
                    std::nullopt,
                    0,
                    {}});
  }
  // Numbers the selectable rows 0, 1, 2 and so on across the sections; headers keep no number. For
  // action, header, related the numbers are 0, none, 1. This must run last, once no more rows are
  // added.
  std::size_t next = 0;
  for (auto& row : rows)
    if (!row.isHeader()) row.selectableIndex = next++;
  return rows;
}

// Maps an action kind to what it runs. An empty result means the action is unavailable, and the
// constructor then leaves it out of the palette.
CommandPaletteView::Operation CommandPaletteView::operationFor(const PaletteAction::Kind& kind, const MenuActions& a,
                                                               AppState& app) {
  using C = PaletteAction::Case;
  AppState* m = &app;
  switch (kind.value) {
    case C::safetyProfile:
      // The check has to come before the wrapping: a lambda around an empty setter would itself
      // count as a usable operation, and the action would be offered.
      if (!a.setSafetyProfile) return {};
      return [set = a.setSafetyProfile, p = kind.profile] { set(p); };
    case C::manageModels: return a.modelManager;
    case C::history: return a.commandHistory;
    case C::runbooks: return a.runbooks;
    case C::fixLast: return a.fixLastCommand;
    case C::explainLast: return a.explainLastOutput;
    // The lambda holds a plain pointer, so the AppState must outlive the returned operation.
    case C::clearContext: return [m] { m->clearAIContext(); };
    case C::agentHelp: return a.agentHelp;
    case C::setUpAI: return a.setUpAI;
    case C::settings:
      if (!app.presentsSettings()) return {};
      return [m] { m->openSettings(AppState::SettingsTab::llm); };
    case C::securityLog: return a.securityLog;
    case C::shortcuts: return a.keyboardShortcuts;
    case C::manual: return a.manual;
    case C::newTab: return a.newTab;
    case C::splitRight: return a.splitRight;
    case C::splitDown: return a.splitDown;
  }
  return {};
}

CommandPaletteView::CommandPaletteView(Services services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setWindowTitle("Command Palette");
  setFixedSize(560, 420);
  // Availability is tested once, here; choose() asks for the operation again, so it runs the one
  // valid at that moment.
  for (auto& action : PaletteCatalog::actions())
    if (services_.operation && services_.operation(action.kind)) offered_.push_back(std::move(action));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  search_ = ViewStyle::addSearchLine(column, this, {14, 14, 14, 14}, "Search commands and actions…",
                                     "Search commands and actions");
  QFont font = QApplication::font();
  font.setPointSizeF(font.pointSizeF() + 4);
  search_->setFont(font);
  // The filter sees keys before the search field does, so arrows and Return can drive the list
  // while typing goes on.
  search_->installEventFilter(this);
  column->addWidget(ViewStyle::separatorLine(this));

  empty_ = new QLabel("No matches.", this);
  ViewStyle::tint(empty_, ViewStyle::secondaryText(empty_->palette()));
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_, 1);
  list_ = new QListWidget(this);
  // The list neither selects nor takes focus: syncSelection() paints the highlight itself, and the
  // keyboard stays with the search field.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setAccessibleName("Actions and commands");
  column->addWidget(list_, 1);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int at = item->data(Qt::UserRole).toInt();
    if (at >= 0 && static_cast<std::size_t>(at) < rows_.size()) choose(rows_[at]);
  });

  // Each start() restarts the countdown, so a burst of typing leads to one request, after the
  // pause.
  meaningTimer_.setSingleShot(true);
  meaningTimer_.setInterval(meaningDelayMs);
  connect(&meaningTimer_, &QTimer::timeout, this, [this] { askByMeaning(); });
  connect(search_, &QLineEdit::textChanged, this, [this] {
    answer_.reset();  // related rows belong to the query they answered
    selected_ = 0;
    selectionMoved_ = false;
    // Text matches appear at once with this call; related rows follow after the timer and the
    // answer.
    sync();
    meaningTimer_.start();
  });
  if (services_.index)
    connect(services_.index, &SemanticIndexUpkeep::changed, this, [this] {
      // Asks again only if the index generation has moved since the last request. Other changes,
      // such as download progress, just redraw the rows.
      if (services_.index->semanticIndexGeneration() != askedGeneration_) meaningTimer_.start();
      sync();
    });
  sync();
}

void CommandPaletteView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (services_.index) services_.index->refreshSemanticIndex();
  search_->setFocus();
  // A query left in the field from before is asked again, without waiting for an edit.
  meaningTimer_.start();
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys of the numeric pad carry KeypadModifier and are let through, so its Enter works too.
    // Any other modifier, as in Shift+Up, leaves the key to the search field.
    if (key->modifiers() & ~(Qt::KeypadModifier)) return QDialog::eventFilter(watched, event);
    switch (key->key()) {
      case Qt::Key_Up: moveSelection(-1); return true;
      case Qt::Key_Down: moveSelection(+1); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: performSelected(); return true;
      case Qt::Key_Escape: reject(); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

std::size_t CommandPaletteView::selectableCount() const {
  return static_cast<std::size_t>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return !r.isHeader(); }));
}

// True while the offer row holds the selection merely by default, as when it is the only
// selectable row. Return then does nothing and no highlight is painted, so a download cannot start
// by a stray Return.
bool CommandPaletteView::selectedIsUnchosenOffer() const {
  if (selectionMoved_) return false;
  const std::size_t at = clamped(selected_, selectableCount());
  return std::any_of(rows_.begin(), rows_.end(), [at](const Row& r) {
    return !r.isHeader() && r.selectableIndex == at && r.source == Row::Source::offer;
  });
}

void CommandPaletteView::moveSelection(int delta) {
  // Set even if the position cannot change: with the offer as the only row, Down leaves the
  // selection at 0 but makes it a deliberate choice.
  selectionMoved_ = true;
  const std::size_t n = selectableCount();
  // The inner clamp first repairs a position left over from a longer list. With selected_ at 6 and
  // three rows, it counts as 2, so Up gives 1 and Down stays at 2. The ends do not wrap around.
  selected_ = static_cast<std::ptrdiff_t>(clamped(static_cast<std::ptrdiff_t>(clamped(selected_, n)) + delta, n));
  syncSelection();
}

void CommandPaletteView::performSelected() {
  const std::size_t n = selectableCount();
  if (n == 0 || selectedIsUnchosenOffer()) return;
  const std::size_t at = clamped(selected_, n);
  // Headers have no selectableIndex, and an empty optional never equals a number, so they cannot
  // match.
  for (const Row& row : rows_)
    if (row.selectableIndex == at) return choose(row);
}

// Carries out a row. The reference may point into rows_, which sync() replaces, so what is needed
// after a call that could lead there is copied first.
void CommandPaletteView::choose(const Row& row) {
  using Source = Row::Source;
  switch (row.source) {
    case Source::header: return;
    case Source::action: {
      // The operation is held in a local, so it can run after accept() without using the palette's
      // members. It may be empty by now even though the action was offered.
      Operation effect = services_.operation ? services_.operation(offered_[row.action].kind) : Operation{};
      accept();
      if (effect) effect();
      return;
    }
    case Source::recent:
    case Source::related: {
      const std::string command = row.command;
      auto load = services_.loadCommand;
      if (load) load(command);
      accept();
      return;
    }
    case Source::offer: {
      if (!services_.index || services_.index->semanticModelPullProgress()) return;  // a download runs
      // Readiness is read afresh, not taken from the row, since the server's state may have
      // changed after the row was drawn.
      const auto offer = SemanticReadinessRules::offer(services_.index->store().readiness());
      if (offer == SemanticReadinessRules::Offer::setUpLocalAI) {
        if (!services_.setUpLocalAI) return;
        // Copied before reject(), so the call after it does not depend on the dialog.
        auto next = services_.setUpLocalAI;
        reject();
        next();
      } else if (offer == SemanticReadinessRules::Offer::pullModel) {
        services_.index->pullSemanticModel();
      }
      return;
    }
  }
}

void CommandPaletteView::askByMeaning() {
  if (!services_.index) return;
  const std::string query = search_->text().toStdString();
  // Recorded before the early returns, so a blank query also counts as asked for this generation.
  askedGeneration_ = services_.index->semanticIndexGeneration();
  if (HistorySearch::needleOf(query).empty()) return;
  if (!services_.index->store().isAvailable()) return;
  // The answer may arrive after the dialog is destroyed; the QPointer is then null and the answer
  // is dropped.
  QPointer<CommandPaletteView> self(this);
  services_.index->search(query, [self](SemanticIndexUpkeep::SearchAnswer answer) {
    // An answer to an older query is dropped: if "gi" was asked and the field now reads "git", its
    // related rows would not belong to the text shown.
    if (!self || answer.query != self->search_->text().toStdString()) return;
    self->answer_ = std::move(answer);
    // The new rows may be in another order, so the old position could mean a different row; the
    // selection returns to the top.
    self->selected_ = 0;
    self->selectionMoved_ = false;
    self->sync();
  });
}

// Rebuilds everything from current state, and so may be called at any time after the constructor
// has made the widgets. Inputs points at the local history and at answer_, which need to last only
// until deriveRows() returns.
void CommandPaletteView::sync() {
  const std::string query = search_->text().toStdString();
  const std::vector<HistoryEntry> history = services_.index ? services_.index->historyRankable()
                                                            : std::vector<HistoryEntry>{};
  Inputs in;
  in.actions = &offered_;
  in.history = &history;
  in.query = query;
  in.currentDirectory = services_.index ? services_.index->activeDirectory() : std::nullopt;
  if (answer_) in.semantic = &answer_->result;
  // For a blank query the readiness stays unset, so neither the offer nor the row explaining why
  // search by meaning is off appears.
  if (services_.index && !HistorySearch::needleOf(query).empty()) {
    in.readiness = services_.index->store().readiness();
    in.offer = SemanticReadinessRules::offer(*in.readiness);
    in.pullProgress = services_.index->semanticModelPullProgress();
    in.pullFailed = services_.index->semanticModelPullFailed();
    in.pullFailure = services_.index->semanticModelPullFailure();
    in.pulled = services_.index->semanticModelPulled();
    in.setUpPresented = static_cast<bool>(services_.setUpLocalAI);
  }
  rows_ = deriveRows(in);
  // What search by meaning says of itself, logged as it changes, for a
  // driver reading the log.
  std::string meaning;
  for (const Row& r : rows_)
    if (r.id == "semantic-offer" || r.id == "semantic-off") meaning = r.title + " \u2014 " + r.subtitle.value_or("");
  // The percentage is part of the text, so a download logs each new figure. A blank query resets
  // the remembered text, and the same message is logged again when it returns.
  if (meaning != meaningShown_) {
    meaningShown_ = meaning;
    if (!meaning.empty()) Log("CommandPalette").info("Search by meaning: " + meaning);
  }

  const bool any = selectableCount() > 0;
  // A row that only informs (why search by meaning is off) shows beside
  // "No matches." rather than hidden behind it.
  empty_->setVisible(!any);
  list_->setVisible(!rows_.empty());
  list_->clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* item = new QListWidgetItem(list_);
    // The index into rows_ is how a click and syncSelection() find the row behind an item.
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setFlags(rows_[i].isHeader() ? Qt::NoItemFlags : Qt::ItemIsEnabled);
    QWidget* row = rowWidget(rows_[i]);
    item->setSizeHint(row->sizeHint());
    // The list takes ownership of the widget, which is why rowWidget() gives it no parent; the
    // next clear() disposes of it.
    list_->setItemWidget(item, row);
  }
  syncSelection();
}

QWidget* CommandPaletteView::rowWidget(const Row& r) {
  auto* row = new QWidget;
  row->setAutoFillBackground(true);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, r.isHeader() ? 8 : 4, 8, 4);
  line->setSpacing(10);
  const QColor secondary = ViewStyle::secondaryText(row->palette());
  auto* symbol = new QLabel(row);
  ViewStyle::setSymbol(symbol, r.systemImage.c_str());
  ViewStyle::tint(symbol, secondary);
  symbol->setFixedWidth(18);
  line->addWidget(symbol, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(1);
  auto* title = new QLabel(row);
  // Without this, QLabel guesses the format, and a command containing angle brackets could be
  // rendered as rich text.
  title->setTextFormat(Qt::PlainText);
  const QString whole = QString::fromStdString(r.title);
  if (r.isHeader()) {
    title->setFont(ViewStyle::captionFont());
    ViewStyle::tint(title, secondary);
  } else if (r.source == Row::Source::recent || r.source == Row::Source::related) {
    title->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  }
  // One line: a long command is elided, in full in its tooltip.
  QString flat = whole;
  flat.replace('\n', ' ');
  // The width is measured with the label's font, so the font must be set before this line.
  title->setText(QFontMetrics(title->font()).elidedText(flat, Qt::ElideRight, 380));
  // A tooltip is added if either step altered the text: a short two-line command fits once
  // flattened, but its line break is visible only there.
  if (flat != whole || title->text() != flat) title->setToolTip(whole);
  text->addWidget(title);
  if (r.subtitle) {
    auto* sub = new QLabel(row);
    sub->setTextFormat(Qt::PlainText);
    sub->setFont(ViewStyle::captionFont());
    ViewStyle::tint(sub, secondary);
    sub->setText(QFontMetrics(sub->font()).elidedText(QString::fromStdString(*r.subtitle), Qt::ElideRight, 380));
    text->addWidget(sub);
  }
  line->addLayout(text, 1);
  if (r.shortcut) {
    auto* keys = new QLabel(QKeySequence(QString::fromStdString(*r.shortcut)).toString(QKeySequence::NativeText), row);
    keys->setFont(ViewStyle::monospacedCaption());
    QColor c = secondary;
    // Scales the alpha the colour already has: 0.5 becomes 0.4.
    c.setAlphaF(c.alphaF() * 0.8);
    ViewStyle::tint(keys, c);
    line->addWidget(keys, 0, Qt::AlignVCenter);
  }
  return row;
}

// Repaints the background of every row from selected_, without rebuilding widgets, so a move by
// arrow key stays cheap. It relies on rows_ and the list items matching, as sync() leaves them.
void CommandPaletteView::syncSelection() {
  const bool none = selectedIsUnchosenOffer();
  const std::size_t at = clamped(selected_, selectableCount());
  // The accent at 0.14 over the list's own background, mixed here: a
  // translucent fill is not blended on every X server.
  const QColor base = list_->viewport()->palette().color(list_->viewport()->backgroundRole());
  const QColor accentColour = palette().color(QPalette::Highlight);
  // For a channel with base 255 and accent 100 this gives 219.3 + 14 = 233.3, rounded to 233.
  auto mix = [](int a, int b) { return static_cast<int>(std::lround(a * 0.86 + b * 0.14)); };
  const QColor accent(mix(base.red(), accentColour.red()), mix(base.green(), accentColour.green()),
                      mix(base.blue(), accentColour.blue()));
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const Row& row = rows_[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
    QWidget* w = list_->itemWidget(item);
    const bool selected = !none && !row.isHeader() && row.selectableIndex == at;
    if (w) {
      QPalette p = w->palette();
      p.setColor(w->backgroundRole(), selected ? accent : base);
      w->setPalette(p);
    }
    if (selected) list_->scrollToItem(item);
  }
}

}  // namespace korvex
