#pragma once
// The sheet that lists the saved workspaces by name, renames one in place
// and deletes one after a confirmation. It works on the store alone; its
// state (the row in rename mode, the field, the refusal line, the entry
// pending deletion) lives as long as the sheet and starts afresh each time.

#include <QDialog>

#include <optional>
#include <string>

#include "Platform/Uuid.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace korvex {

class WorkspaceStore;

class WorkspaceManagerView : public QDialog {
 public:
  explicit WorkspaceManagerView(WorkspaceStore& store, QWidget* parent = nullptr);

  // Redraws from the store; the sheet calls it after its own changes.
  void sync();
  void beginRename(const Uuid& id);
  void commitRename(const Uuid& id);
  // Opens the delete confirmation for an entry; `confirmDelete` answers it.
  void requestDelete(const Uuid& id);
  void confirmDelete(bool remove);

  const std::optional<Uuid>& editingID() const { return editingID_; }
  bool renameRejected() const { return renameRejected_; }
  QLineEdit* nameField() const { return nameField_; }
  QLabel* emptyLabel() const { return empty_; }
  QLabel* rejectedLabel() const { return rejected_; }
  QListWidget* list() const { return list_; }
  QPushButton* doneButton() const { return done_; }
  QMessageBox* deleteAlert() const { return alert_; }

 private:
  WorkspaceStore& store_;
  std::optional<Uuid> editingID_;
  std::string editingName_;
  bool renameRejected_ = false;
  std::optional<Uuid> pendingDelete_;
  QLabel* empty_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* rejected_ = nullptr;
  QPushButton* done_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QMessageBox* alert_ = nullptr;
};

}  // namespace korvex
