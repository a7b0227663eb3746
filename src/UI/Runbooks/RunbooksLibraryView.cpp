/*
 * Shows the store's runbooks as rows of buttons and rebuilds all of them whenever the store
 * reports a change. The buttons never alter a row themselves: Duplicate and Delete call the store,
 * Edit opens the editor on the same store, and the runbooksChanged signal leads back to sync. Run
 * hands the runbook to the callback given at construction and closes the sheet. The same sync also
 * shows or hides the notice about a failed save.
 */
#include "UI/Runbooks/RunbooksLibraryView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Command/Runbooks/RunbookStore.hpp"
#include "UI/Runbooks/RunbookEditorView.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

// The store is kept by reference and has to outlive this sheet, while the callback is owned by it.
RunbooksLibraryView::RunbooksLibraryView(RunbookStore& store, std::function<void(const Runbook&)> runRunbook,
                                         QWidget* parent)
    : QDialog(parent), store_(store), runRunbook_(std::move(runRunbook)) {
  setWindowTitle("Runbooks");
  setFixedSize(600, 460);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  auto* title = new QLabel("Runbooks", this);
  QFont big = ViewStyle::headlineFont();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.4);
  title->setFont(big);
  header->addWidget(title);
  header->addStretch(1);
  new_ = new QPushButton(this);
  ViewStyle::setSymbolAndTitle(new_, "plus", "New");
  new_->setAccessibleName("New");
  new_->setToolTip("Create a runbook");
  // With auto-default off here and on Done, a focused button doesn't become the one that Return
  // presses.
  new_->setAutoDefault(false);
  header->addWidget(new_);
  auto* done = new QPushButton("Done", this);
  done->setToolTip("Close the library (Escape)");
  done->setAutoDefault(false);
  header->addWidget(done);
  outer->addLayout(header);
  outer->addWidget(ViewStyle::separatorLine(this));
  // A change the disk refused stays in the list; it is said here, where it
  // was made, with a way to write it again.
  saveProblem_ = new QWidget(this);
  auto* problem = new QHBoxLayout(saveProblem_);
  problem->setContentsMargins(16, 8, 16, 8);
  problem->setSpacing(10);
  saveError_ = new QLabel(saveProblem_);
  saveError_->setTextFormat(Qt::PlainText);
  saveError_->setWordWrap(true);
  saveError_->setAccessibleName("Save error");
  ViewStyle::setTextColour(saveError_, ViewStyle::failure(palette()));
  problem->addWidget(saveError_, 1);
  tryAgain_ = new QPushButton("Try Again", saveProblem_);
  tryAgain_->setAccessibleName("Try Again");
  tryAgain_->setToolTip("Write the runbooks file again");
  tryAgain_->setAutoDefault(false);
  problem->addWidget(tryAgain_, 0, Qt::AlignTop);
  outer->addWidget(saveProblem_);
  empty_ = new QLabel("No runbooks yet. Create one, or use \u201CSave as runbook\u201D from history.", this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  ViewStyle::tint(empty_, ViewStyle::secondaryText(palette()));
  // This label and the list have the same stretch, and sync shows exactly one of them, so
  // whichever is visible fills the space below the header.
  outer->addWidget(empty_, 1);
  list_ = new QListWidget(this);
  // Rows only carry their buttons, so the list itself takes neither a selection nor the focus.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setAccessibleName("Runbooks");
  outer->addWidget(list_, 1);

  connect(done, &QPushButton::clicked, this, &QDialog::reject);
  connect(new_, &QPushButton::clicked, this, [this] { newRunbook(); });
  // The notice is not touched here; it changes when the store signals and sync reads the save
  // problem again.
  connect(tryAgain_, &QPushButton::clicked, this, [this] { store_.saveAgain(); });
  connect(&store_, &RunbookStore::runbooksChanged, this, [this] { sync(); });
  sync();
}

QString RunbooksLibraryView::detailLine(const Runbook& runbook) {
  const auto n = runbook.steps.size();
  QString line = QString::number(n) + " step" + (n == 1 ? "" : "s");
  if (runbook.description) line += " \u00B7 " + QString::fromStdString(*runbook.description);
  return line;
}

void RunbooksLibraryView::sync() {
  const auto& problem = store_.saveProblem();
  saveProblem_->setVisible(problem.has_value());
  if (problem) {
    std::string why = problem->message;
    // The sentence adds its own full stop after the reason, so "Disk full." loses one here and
    // doesn't end in two.
    if (why.ends_with('.')) why.pop_back();
    saveError_->setText(QString::fromStdString("Couldn\u2019t save the runbooks \u2014 " + why +
                                               ". The change is kept in this list; fix the problem, then Try Again."));
    // The sheet's size is fixed: the lines the text needs are asked for, so
    // the list gives them up rather than the notice being cut.
    const QMargins m = saveProblem_->layout()->contentsMargins();
    // The label gets what the button and the gaps leave: 600 - 16 - 16 - 10 is 558, less the
    // button's width. With a button 90 wide, the height is worked out for 468. The text must be
    // set before this, as the height depends on it.
    saveError_->setMinimumHeight(saveError_->heightForWidth(
        width() - m.left() - m.right() - saveProblem_->layout()->spacing() - tryAgain_->sizeHint().width()));
  } else {
    saveError_->clear();
  }
  const auto& runbooks = store_.runbooks();
  empty_->setVisible(runbooks.empty());
  list_->setVisible(!runbooks.empty());
  // The list owns the row widgets set on its items, so they go with the items and every row below
  // is made new.
  list_->clear();
  for (const auto& runbook : runbooks) {
    auto* row = new QWidget(list_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 8, 2);
    line->setSpacing(10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new QLabel(QString::fromStdString(runbook.name), row);
    name->setTextFormat(Qt::PlainText);
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    text->addWidget(name);
    auto* detail = new QLabel(row);
    detail->setTextFormat(Qt::PlainText);
    detail->setFont(ViewStyle::captionFont());
    // Cutting the line at 380 pixels keeps a long description from widening the row. The caption
    // font is set first because the measurement uses the label's current font.
    detail->setText(detail->fontMetrics().elidedText(detailLine(runbook), Qt::ElideRight, 380));
    ViewStyle::tint(detail, ViewStyle::secondaryText(palette()));
    text->addWidget(detail);
    line->addLayout(text, 1);
    // The buttons outlive this loop and the store's list may change under them, so they hold a
    // copy. Run and Edit therefore act on the runbook as it was at the last sync.
    const Runbook copy = runbook;
    // The helper refers to this pass's row and line, so it may only be called within the pass. Its
    // accessible name joins action and runbook, such as "Delete Backup", to tell equal buttons in
    // different rows apart.
    const auto button = [&](const char* symbol, const char* help, std::function<void()> action) {
      auto* b = new QToolButton(row);
      ViewStyle::setSymbol(b, symbol);
      b->setAutoRaise(true);
      b->setToolTip(help);
      b->setAccessibleName(QString(help) + " " + QString::fromStdString(copy.name));
      connect(b, &QToolButton::clicked, this, std::move(action));
      line->addWidget(b);
    };
    button("play.fill", "Run", [this, copy] { run(copy); });
    button("pencil", "Edit", [this, copy] { edit(copy); });
    button("doc.on.doc", "Duplicate", [this, id = copy.id] { store_.duplicate(id); });
    button("trash", "Delete", [this, id = copy.id] { store_.remove(id); });
    auto* item = new QListWidgetItem(list_);
    // The item doesn't take its height from the widget placed on it, so the hint is copied over,
    // after the row has all its contents.
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
  }
}

// Nothing reaches the store here; the new runbook exists only as the editor's draft until it is
// saved. The single blank step gives the editor a step to start from.
void RunbooksLibraryView::newRunbook() {
  Runbook fresh;
  fresh.name = "New runbook";
  fresh.steps.push_back(RunbookStep{Uuid::random(), ""});
  fresh.createdAt = fresh.updatedAt = std::chrono::system_clock::now();
  edit(fresh);
}

void RunbooksLibraryView::edit(const Runbook& runbook) {
  // Only one editor is open at a time, and a second request is ignored. Deletion on close resets
  // the QPointer, which lets the next call through; without that attribute a closed editor would
  // keep blocking this check.
  if (editor_) return;
  editor_ = new RunbookEditorView(store_, runbook, this);
  editor_->setAttribute(Qt::WA_DeleteOnClose);
  editor_->setWindowModality(Qt::WindowModal);
  editor_->open();
}

// An empty callback is allowed and just closes the sheet. The dialog result is Rejected here as
// well as for Done, so it can't tell whether a run was asked for.
void RunbooksLibraryView::run(const Runbook& runbook) {
  if (runRunbook_) runRunbook_(runbook);
  reject();
}

}  // namespace korvex
