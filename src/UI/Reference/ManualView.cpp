/*
 * Shows the manual as a searchable page list beside the selected page. A query is ranked into
 * results_, from which syncList rebuilds the sidebar and syncPage the page; selectedPage decides
 * for both what is shown. Typing, list clicks, links inside a page and requests from the app all
 * change the query or selection_ first and then call the syncs. block turns each parsed Markdown
 * block into a widget, and link clicks come back through activateLink.
 */
#include "UI/Reference/ManualView.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/AppState.hpp"
#include "Platform/Log.hpp"
#include "Security/LinkOpener.hpp"
#include "Security/LinkPolicy.hpp"
#include "UI/Reference/ManualInlineMarkup.hpp"
#include "UI/Reference/ManualSearch.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// Set on page rows only. Category headings lack it, which is how the selection handler tells them
// apart.
constexpr int kSlugRole = Qt::UserRole + 1;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QFont scaled(qreal extraPoints, bool bold) {
  QFont font = QApplication::font();
  // pointSizeF() is not positive for a font sized in pixels, so 10 stands in. With a base of 10,
  // an extra of 12 gives 22 points.
  const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
  font.setPointSizeF(size + extraPoints);
  font.setBold(bold);
  return font;
}

// A faint fill over the window's background, as the platform's quaternary fill.
QColor faintFill(const QPalette& palette, double opacity) {
  QColor fill = palette.color(QPalette::WindowText);
  // The argument scales the base alpha: 0.7 gives 0.056 and 0.45 gives 0.036.
  fill.setAlphaF(0.08 * opacity);
  return fill;
}

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel* verbatim(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // A QLabel otherwise guesses the format, and page text that looks like HTML would be rendered as
  // such.
  label->setTextFormat(Qt::PlainText);
  label->setText(qs(text));
  return label;
}

}  // namespace

// Without a list of pages the binary's own are loaded. The rest builds the widgets once; later
// changes replace only the list rows and the content of the scroll area.
ManualView::ManualView(Services services, std::optional<std::vector<ManualPage>> pages, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), pages_(pages ? std::move(*pages) : ManualCatalog::bundled()) {
  setMinimumSize(760, 620);
  resize(sizeHint());
  results_ = ManualSearch::rank(pages_, query_);
  if (!pages_.empty()) selection_ = pages_.front().slug;

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  outer->addWidget(split);

  auto* sidebar = new QWidget(split);
  sidebar->setMinimumWidth(240);
  sidebar->setMaximumWidth(340);
  auto* column = new QVBoxLayout(sidebar);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(10);
  auto* box = new QFrame(sidebar);
  box->setObjectName("manualSearchBox");
  // The selector names this one object, so the fill and the rounded corners do not spread to other
  // frames inside the box.
  box->setStyleSheet(QStringLiteral("QFrame#manualSearchBox { background: %1; border-radius: 8px; }")
                         .arg(rgba(faintFill(palette(), 0.7))));
  auto* boxColumn = new QVBoxLayout(box);
  boxColumn->setContentsMargins(0, 0, 0, 0);
  search_ = ViewStyle::addSearchLine(boxColumn, box, {10, 8, 10, 8}, "Search manual…", "Search manual");
  search_->setStyleSheet("background: transparent;");
  clear_ = new QToolButton(box);
  clear_->setAutoRaise(true);
  ViewStyle::setSymbol(clear_, "xmark.circle.fill");
  clear_->setStyleSheet(ViewStyle::symbolStyle(ViewStyle::secondaryText(palette())));
  clear_->setIconSize({12, 12});
  clear_->setAccessibleName("Clear search");
  clear_->setToolTip("Clear search");
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->hide();
  // Relies on addSearchLine having appended its row as the last item of boxColumn, and on that row
  // being a QBoxLayout. If the helper adds anything after the row, this cast no longer holds.
  static_cast<QBoxLayout*>(boxColumn->itemAt(boxColumn->count() - 1)->layout())->addWidget(clear_);
  auto* boxRow = new QHBoxLayout;
  boxRow->setContentsMargins(12, 0, 12, 0);
  boxRow->addWidget(box);
  column->addLayout(boxRow);
  list_ = new QListWidget(sidebar);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setAccessibleName("Manual pages");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setStyleSheet("QListWidget::item { padding: 3px 10px; }");
  column->addWidget(list_, 1);

  detail_ = new QStackedWidget(split);
  scroll_ = new QScrollArea(detail_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Page text wraps to the available width; code blocks bring their own horizontal scroll bar.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  detail_->addWidget(scroll_);
  empty_ = new QWidget(detail_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setSpacing(8);
  emptyColumn->addStretch(1);
  auto* book = new QLabel(empty_);
  book->setFont(scaled(16, false));  // the glyph, where the theme has no icon
  ViewStyle::setSymbol(book, "book.closed", 34);
  ViewStyle::tint(book, ViewStyle::secondaryText(palette()));
  book->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(book);
  auto* noPage = new QLabel("No Manual Page", empty_);
  noPage->setFont(ViewStyle::headlineFont());
  noPage->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(noPage);
  auto* noMatch = new QLabel("No page matches the current search.", empty_);
  ViewStyle::tint(noMatch, ViewStyle::secondaryText(palette()));
  noMatch->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(noMatch);
  emptyColumn->addStretch(1);
  detail_->addWidget(empty_);
  // Extra window width goes to the page, while the sidebar stays between its limits of 240 and
  // 340.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({270, 650});

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text.toStdString()); });
  connect(clear_, &QToolButton::clicked, this, [this] {
    // Clearing emits textChanged, which runs setQuery with an empty query. The button then hides
    // itself there.
    search_->clear();
    search_->setFocus(Qt::OtherFocusReason);
  });
  // currentItemChanged covers mouse and arrow keys alike. The item is null when the list loses its
  // current row.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item && item->data(kSlugRole).isValid()) select(item->data(kSlugRole).toString().toStdString());
  });
  // The list must be filled before the first page is built only for display's sake; both read
  // results_, which was ranked above.
  syncList();
  syncPage();
}

// Connects a view to the app's requests. The callbacks keep a reference to the app, so it must
// outlive the view.
ManualView* ManualView::forApp(AppState& app) {
  Services services;
  services.takeRequestedPage = [&app]() -> std::optional<std::string> {
    // The request is copied out before it is cleared, so each one is served once.
    std::optional<std::string> request = app.requestedManualPage();
    app.clearRequestedManualPage();
    return request;
  };
  services.openLink = [&app](const std::string& url) { app.linkOpener().open(url); };
  auto* view = new ManualView(std::move(services));
  // Records the current count, so that focus requests made before this view existed are not
  // replayed; only a later change moves the focus.
  view->seenFocusRequest_ = app.manualSearchFocusRequest();
  connect(&app, &AppState::requestsChanged, view, [view, &app] {
    if (app.requestedManualPage()) view->takeRequestedPage();
    if (app.manualSearchFocusRequest() != view->seenFocusRequest_) {
      view->seenFocusRequest_ = app.manualSearchFocusRequest();
      view->focusSearch();
    }
  });
  return view;
}

void ManualView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Picks up a page requested while no view was there to receive the signal.
  takeRequestedPage();
}

void ManualView::takeRequestedPage() {
  // The callback may be unset, as in a view built without the app; requests are then ignored.
  if (!services_.takeRequestedPage) return;
  if (const std::optional<std::string> request = services_.takeRequestedPage()) showPage(*request);
}

void ManualView::showPage(const std::string& slug) {
  // Any page, not only the current results; an unknown slug changes nothing.
  if (std::none_of(pages_.begin(), pages_.end(), [&](const ManualPage& p) { return p.slug == slug; })) return;
  // Set before the search is cleared, because clearing runs setQuery, which keeps a selection that
  // is among the results and so goes straight to the new page.
  selection_ = slug;
  search_->clear();  // every page is a result again, so the selection stays
  // Still needed after clear(): if the search was already empty, no textChanged is emitted and
  // nothing has been updated.
  syncList();
  syncPage();
}

void ManualView::focusSearch() {
  activateWindow();
  search_->setFocus(Qt::ShortcutFocusReason);
}

// Page links stay inside the view: "manual:intro" becomes showPage("intro"). Any other target goes
// through LinkPolicy and is opened only for a ConfirmOpen verdict without warnings; otherwise it
// is logged and nothing opens.
void ManualView::activateLink(const std::string& target) {
  if (target.starts_with(ManualInlineMarkup::kPageScheme))
    return showPage(target.substr(ManualInlineMarkup::kPageScheme.size()));
  const LinkPolicy::Verdict verdict = LinkPolicy::classify(target);
  if (const auto* open = std::get_if<LinkPolicy::Verdict::ConfirmOpen>(&verdict.value);
      open && open->plan.warnings.empty() && services_.openLink) {
    // Passes on the address from the policy's plan, not the text written in the page.
    services_.openLink(open->plan.absoluteString());
    return;
  }
  Log("Manual").warning("a manual link was not opened: " + target);
}

// Falls back to the first result when the selection is unset or not among the results, and gives
// null only when there are none. The pointer leads into results_ and is invalid once results_ is
// replaced.
const ManualPage* ManualView::selectedPage() const {
  if (results_.empty()) return nullptr;
  if (selection_)
    for (const auto& page : results_)
      if (page.slug == *selection_) return &page;
  return &results_.front();
}

std::vector<std::pair<std::string, std::vector<std::string>>> ManualView::groupedPages() const {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& page : results_) {
    // Groups appear in the order of their first page, and later pages join them even when not
    // adjacent: results A1, B1, A2 give A with two pages, then B. The sidebar can therefore differ
    // from the ranking order.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == page.category; });
    if (group == groups.end()) group = groups.insert(groups.end(), {page.category, {}});
    group->second.push_back(page.slug);
  }
  return groups;
}

bool ManualView::showsEmptyMessage() const { return detail_->currentWidget() == empty_; }

void ManualView::setQuery(const std::string& query) {
  query_ = query;
  clear_->setVisible(!query_.empty());
  std::vector<ManualPage> results = ManualSearch::rank(pages_, query_);
  // Compares whole pages in order, so a query that leaves the results as they were does not touch
  // the selection.
  const bool changed = results != results_;
  results_ = std::move(results);
  if (changed) {
    const bool kept = selection_ && std::any_of(results_.begin(), results_.end(),
                                                [&](const ManualPage& p) { return p.slug == *selection_; });
    // A selection that dropped out of the results moves to the best match, or to none. It is not
    // restored when the query is widened again.
    if (!kept) selection_ = results_.empty() ? std::nullopt : std::optional<std::string>(results_.front().slug);
  }
  syncList();
  syncPage();
}

void ManualView::select(const std::optional<std::string>& slug) {
  // Stops repeated work for the page already selected. The list is not rebuilt, since a call from
  // its own signal means that the row is already current.
  if (selection_ == slug) return;
  selection_ = slug;
  syncPage();
}

void ManualView::syncList() {
  // Clearing the list and setting the current row would emit currentItemChanged and call select()
  // halfway through the rebuild. The block ends when the function returns.
  const QSignalBlocker blocker(list_);
  list_->clear();
  QFont header = ViewStyle::captionFont();
  header.setBold(true);
  const ManualPage* shown = selectedPage();
  for (const auto& [category, slugs] : groupedPages()) {
    auto* heading = new QListWidgetItem(qs(category), list_);
    heading->setFlags(Qt::NoItemFlags);  // the arrow keys pass over it
    heading->setFont(header);
    heading->setForeground(ViewStyle::secondaryText(palette()));
    for (const auto& slug : slugs) {
      // Always finds a page, because the slugs were just taken from results_.
      const auto page = std::find_if(results_.begin(), results_.end(),
                                     [&](const ManualPage& p) { return p.slug == slug; });
      auto* row = new QListWidgetItem(qs(page->title), list_);
      row->setData(kSlugRole, qs(slug));
      row->setData(Qt::AccessibleTextRole, qs(page->title));
      // Both pointers lead into results_, so comparing addresses is enough to find the shown page.
      if (shown && &*page == shown) list_->setCurrentItem(row);
    }
  }
}

void ManualView::syncPage() {
  const ManualPage* page = selectedPage();
  if (!page) {
    // Forgetting the slug makes the next match build its page again, even if it is the same one.
    shownSlug_.reset();
    detail_->setCurrentWidget(empty_);
    return;
  }
  detail_->setCurrentWidget(scroll_);
  // Keeps the widgets, scroll position and text selection when a query or list change leaves the
  // same page on show.
  if (shownSlug_ == page->slug && content_) return;
  shownSlug_ = page->slug;
  Log("Manual").debug("showing the manual page \"" + page->slug + "\"");
  auto* holder = new QWidget;
  auto* place = new QVBoxLayout(holder);
  place->setContentsMargins(28, 28, 28, 28);
  content_ = new QWidget(holder);
  content_->setMaximumWidth(720);
  content_->setAccessibleName(qs(page->title));
  auto* stack = new QVBoxLayout(content_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(18);
  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  // Goes through QString so that letters outside ASCII are upper-cased too.
  auto* category = verbatim(QString::fromStdString(page->category).toUpper().toStdString(), content_);
  QFont caption = ViewStyle::captionFont();
  caption.setBold(true);
  category->setFont(caption);
  ViewStyle::tint(category, ViewStyle::secondaryText(palette()));
  header->addWidget(category);
  auto* title = verbatim(page->title, content_);
  title->setObjectName("manualPageTitle");
  title->setFont(scaled(12, true));
  title->setWordWrap(true);
  title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  header->addWidget(title);
  stack->addLayout(header);
  auto* body = new QVBoxLayout;
  body->setSpacing(14);
  // The title already stands in the header above, so the parser drops a leading heading that
  // repeats it.
  for (const auto& b : ManualMarkdownParser::parse(page->body, page->title)) body->addWidget(block(b, content_));
  stack->addLayout(body);
  // As wide as the column up to 720, at the top leading corner.
  content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout;
  row->addWidget(content_, 1);
  row->addStretch(0);
  place->addLayout(row);
  // Takes up the spare height, so a short page stays at the top.
  place->addStretch(1);
  scroll_->setWidget(holder);  // the previous page's widgets go with it
  // The scroll area is reused, so a new page would otherwise open at the old position.
  scroll_->verticalScrollBar()->setValue(0);
}

// Builds the widget for one block. Headings, paragraphs and list items share the rich label, while
// code takes its text verbatim without inline markup.
QWidget* ManualView::block(const ManualMarkdownBlock& b, QWidget* parent) {
  using namespace manual_block;
  const auto rich = [this, parent](const std::string& text, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(qs(ManualInlineMarkup::toRichText(text)));
    // Screen readers get the text without tags.
    label->setAccessibleName(qs(ManualInlineMarkup::toPlainText(text)));
    label->setFont(font);
    label->setWordWrap(true);
    // With this off, a click emits linkActivated instead of opening the address directly, so
    // activateLink decides.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) { activateLink(link.toStdString()); });
    return label;
  };
  const auto list = [&](const std::vector<std::string>& items, bool ordered) {
    auto* box = new QWidget(parent);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      // Numbers count from 1 because the parser drops those in the source: items written as 3 and
      // 4 show as 1 and 2.
      auto* marker = new QLabel(ordered ? QString::number(i + 1) + "." : QStringLiteral("\u2022"), box);
      // The fixed width lines up the item texts, including wrapped lines, which stay right of the
      // marker.
      marker->setFixedWidth(ordered ? 24 : 14);
      marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
      ViewStyle::tint(marker, ViewStyle::secondaryText(palette()));
      row->addWidget(marker, 0, Qt::AlignTop);
      row->addWidget(rich(items[i], QApplication::font()), 1);
      rows->addLayout(row);
    }
    return box;
  };
  if (const auto* h = std::get_if<Heading>(&b)) {
    // Levels 3 to 6 share the headline font; only 1 and 2 have sizes of their own.
    QFont font = h->level == 1 ? scaled(6, true) : h->level == 2 ? scaled(3, true) : ViewStyle::headlineFont();
    auto* label = rich(h->text, font);
    label->setContentsMargins(0, h->level == 2 ? 8 : 4, 0, 0);
    return label;
  }
  if (const auto* p = std::get_if<Paragraph>(&b)) return rich(p->text, QApplication::font());
  if (const auto* u = std::get_if<UnorderedList>(&b)) return list(u->items, false);
  if (const auto* o = std::get_if<OrderedList>(&b)) return list(o->items, true);
  // Code is the one alternative left, and std::get throws for anything else. A new block type
  // needs its own branch above this line.
  const auto& code = std::get<Code>(b);
  // Long code lines scroll inside this frame instead of being cut off by the page, which has no
  // horizontal bar.
  auto* frame = new QScrollArea(parent);
  frame->setObjectName("manualCode");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  frame->setWidgetResizable(true);
  frame->setStyleSheet(QStringLiteral("QScrollArea#manualCode { background: %1; border-radius: 8px; }")
                           .arg(rgba(faintFill(palette(), 0.45))));
  auto* text = verbatim(code.text, frame);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setContentsMargins(12, 12, 12, 12);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setAutoFillBackground(false);
  text->setStyleSheet("background: transparent;");
  text->setAccessibleName(qs(code.text));
  frame->setWidget(text);
  // The viewport and the label stay unfilled so that the frame's own rounded background shows
  // through.
  frame->viewport()->setAutoFillBackground(false);
  // Computed after font and margins are set, since both change the size hint. Room for the
  // horizontal bar is always added, because the vertical bar is off and a visible bar would hide
  // the last line: a hint of 100 and a bar of 14 give 114.
  frame->setFixedHeight(text->sizeHint().height() + frame->horizontalScrollBar()->sizeHint().height());
  return frame;
}

}  // namespace korvex
