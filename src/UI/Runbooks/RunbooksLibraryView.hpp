#pragma once
// The sheet that lists every saved runbook: new, edit, duplicate, delete
// and run. It shows the store's list as it is and changes it only through
// the store, the editor over it, and the run request, which leads to the
// run sheet (the library never runs a step itself).

#include <QDialog>
#include <QPointer>

#include <functional>

#include "Command/Runbooks/Runbook.hpp"

class QLabel;
class QListWidget;
class QPushButton;

namespace korvex {

class RunbookStore;
class RunbookEditorView;

class RunbooksLibraryView : public QDialog {
 public:
  RunbooksLibraryView(RunbookStore& store, std::function<void(const Runbook&)> runRunbook, QWidget* parent = nullptr);

  void sync();
  void newRunbook();
  void edit(const Runbook& runbook);
  void run(const Runbook& runbook);
  static QString detailLine(const Runbook& runbook);

  QLabel* emptyLabel() const { return empty_; }
  QListWidget* list() const { return list_; }
  QPushButton* newButton() const { return new_; }
  RunbookEditorView* editor() const { return editor_; }
  QLabel* saveErrorLabel() const { return saveError_; }
  QPushButton* tryAgainButton() const { return tryAgain_; }

 private:
  RunbookStore& store_;
  std::function<void(const Runbook&)> runRunbook_;
  QLabel* empty_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* new_ = nullptr;
  QWidget* saveProblem_ = nullptr;
  QLabel* saveError_ = nullptr;
  QPushButton* tryAgain_ = nullptr;
  QPointer<RunbookEditorView> editor_;
};

}  // namespace korvex
