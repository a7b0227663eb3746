/*
 * Lists the saved workspaces and lets the user rename or delete them. sync() rebuilds the rows
 * from the store plus the sheet's own editing state: which entry is being renamed, the text typed
 * so far, and whether the last name was refused. The handlers change that state or the store and
 * then call sync(), rather than touching single rows. Deletion waits in pendingDelete_ between
 * requestDelete() and confirmDelete(), with the alert's answer in between.
 */
#include "UI/Palette/WorkspaceManagerView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/Workspaces/WorkspaceStore.hpp"
#include "Platform/Text.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

WorkspaceManagerView::WorkspaceManagerView(WorkspaceStore& store, QWidget* parent) : QDialog(parent), store_(store) {
  setWindowTitle("Manage Workspaces");
  setFixedWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new QLabel("Manage Workspaces", this);
  title->setFont(ViewStyle::headlineFont());
  column->addWidget(title);
  empty_ = new QLabel("No saved workspaces.", this);
  QPalette pal = empty_->palette();
  pal.setColor(QPalette::WindowText, ViewStyle::secondaryText(pal));
  empty_->setPalette(pal);
  column->addWidget(empty_);
  list_ = new QListWidget(this);
  list_->setMinimumHeight(180);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  column->addWidget(list_);
  rejected_ = new QLabel("That name is empty or already used by another workspace.", this);
  rejected_->setFont(ViewStyle::captionFont(1));
  rejected_->setWordWrap(true);
  QPalette red = rejected_->palette();
  red.setColor(QPalette::WindowText, ViewStyle::failure(red));
  rejected_->setPalette(red);
  column->addWidget(rejected_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  done_ = new QPushButton("Done", this);
  done_->setAutoDefault(false);  // Return chooses nothing in this sheet
  done_->setDefault(false);
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
  buttons->addWidget(done_);
  column->addLayout(buttons);

  alert_ = new QMessageBox(QMessageBox::Warning, "Delete workspace?", {}, QMessageBox::NoButton, this);
  alert_->setWindowModality(Qt::WindowModal);
  QPushButton* cancel = alert_->addButton("Cancel", QMessageBox::RejectRole);
  QPushButton* remove = alert_->addButton("Delete", QMessageBox::DestructiveRole);
  remove->setAutoDefault(false);
  // Cancel is both the default and the Escape button, so neither Return nor Escape deletes
  // anything unless Delete has been focused.
  alert_->setDefaultButton(cancel);
  alert_->setEscapeButton(cancel);
  connect(alert_, &QMessageBox::finished, this,
          [this, remove](int) { confirmDelete(alert_->clickedButton() == remove); });
  sync();
}

void WorkspaceManagerView::sync() {
  const auto& entries = store_.entries();
  empty_->setVisible(entries.empty());
  list_->setVisible(!entries.empty());
  rejected_->setVisible(renameRejected_);
  // Reset before the list is cleared, because the field it points to goes away with its row.
  nameField_ = nullptr;
  list_->clear();
  for (const auto& entry : entries) {
    auto* item = new QListWidgetItem(list_);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    // The handlers below run long after this loop, so they capture a copy of the id, not a
    // reference into the store's entries.
    const Uuid id = entry.id;
    // With no rename under way editingID_ is empty and equals no id, so every row takes the plain
    // form.
    if (editingID_ == id) {
      auto* field = new QLineEdit(QString::fromStdString(editingName_), row);
      field->setPlaceholderText("Name");
      field->setAccessibleName("Name");
      // Typed text is saved at each edit, so a rebuild, for instance after a refused name or a
      // cancelled deletion, fills the new field with it.
      connect(field, &QLineEdit::textEdited, this, [this](const QString& t) { editingName_ = t.toStdString(); });
      connect(field, &QLineEdit::returnPressed, this, [this, id] { commitRename(id); });
      auto* save = new QPushButton("Save", row);
      save->setAutoDefault(false);
      connect(save, &QPushButton::clicked, this, [this, id] { commitRename(id); });
      line->addWidget(field, 1);
      line->addWidget(save);
      nameField_ = field;
    } else {
      line->addWidget(new QLabel(QString::fromStdString(entry.name), row), 1);
      auto* pencil = new QToolButton(row);
      pencil->setAutoRaise(true);
      pencil->setText(ViewStyle::symbolGlyph("pencil"));
      pencil->setAccessibleName("Rename");
      connect(pencil, &QToolButton::clicked, this, [this, id] { beginRename(id); });
      auto* trash = new QToolButton(row);
      trash->setAutoRaise(true);
      trash->setText(ViewStyle::symbolGlyph("xmark.circle.fill"));
      trash->setAccessibleName("Delete");
      QPalette tp = trash->palette();
      tp.setColor(QPalette::ButtonText, ViewStyle::failure(tp));
      trash->setPalette(tp);
      connect(trash, &QToolButton::clicked, this, [this, id] { requestDelete(id); });
      line->addWidget(pencil);
      line->addWidget(trash);
    }
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
  }
  // Focus is given only once the field sits inside the list; the rebuild discarded the field that
  // had it before.
  if (nameField_) nameField_->setFocus();
  // Showing or hiding the refusal message and the list changes the height needed; the width stays
  // fixed.
  adjustSize();
}

void WorkspaceManagerView::beginRename(const Uuid& id) {
  for (const auto& entry : store_.entries())
    if (entry.id == id) {
      // An id that is no longer in the store leaves the editing state as it was.
      editingID_ = id;
      editingName_ = entry.name;  // any other row's unsaved text is dropped
    }
  sync();
}

void WorkspaceManagerView::commitRename(const Uuid& id) {
  // Only the name handed to the store is trimmed: "  dev " is saved as "dev", while editingName_
  // keeps its spaces.
  const std::string trimmed(text::trim(editingName_, text::TrimSet::whitespaceAndNewlines));
  // The store decides whether the name is acceptable. On refusal editingID_ stays set, so sync()
  // draws the field again together with the message.
  if (store_.rename(id, trimmed)) {
    editingID_.reset();
    renameRejected_ = false;
  } else {
    renameRejected_ = true;  // the field keeps the text as typed
  }
  sync();
}

void WorkspaceManagerView::requestDelete(const Uuid& id) {
  for (const auto& entry : store_.entries())
    if (entry.id == id) {
      // The id is remembered here because the alert's open() returns at once and the answer comes
      // later through confirmDelete().
      pendingDelete_ = id;
      alert_->setText(QString::fromStdString("\u201c" + entry.name + "\u201d is removed. This cannot be undone."));
      alert_->open();
    }
}

void WorkspaceManagerView::confirmDelete(bool remove) {
  // Taking the id and emptying the member in one step means a repeated call finds nothing pending
  // and removes nothing.
  const auto pending = std::exchange(pendingDelete_, std::nullopt);
  if (alert_->isVisible()) alert_->hide();
  if (remove && pending) {
    store_.remove(*pending);
    // Deleting the workspace being renamed ends that rename; a rename of another one continues
    // with its text.
    if (editingID_ == pending) editingID_.reset();
  }
  sync();
}

}  // namespace korvex
