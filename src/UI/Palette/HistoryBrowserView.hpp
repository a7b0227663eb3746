#pragma once
// The sheet that lists the command history under a search field: the plain
// filter of the history in its own order (oldest first), then what the
// search by meaning relates to the query, then the embedding model's offer
// where the index says it lacks one. From a row the command goes back into
// the input line (never run) or onto the clipboard; from the header the whole
// history goes, with its index, after a confirmation. The sheet keeps no copy
// of the history: every redraw reads it afresh.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/SemanticIndexUpkeep.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;

namespace korvex {

class Clipboard;

class HistoryBrowserView : public QDialog {
 public:
  struct Services {
    SemanticIndexUpkeep* index = nullptr;
    Clipboard* clipboard = nullptr;
    // Loads the command into the focused pane's input line; nothing when no
    // pane is focused.
    std::function<void(const std::string&)> sendToInput;
    // Opens the runbook editor on a draft; none while no view presents it.
    std::function<void(const std::string& name, const std::string& command)> saveAsRunbook;
    // Leads to setting up the local model server; none while nothing presents it.
    std::function<void()> setUpLocalAI;
  };

  struct Row {
    std::string command;
    bool translated = false;
    std::optional<std::string> original;
    bool related = false;  // found by meaning, below the plain matches
  };

  // Waits this long after the last keystroke before asking the index.
  static constexpr int meaningDelayMs = 120;

  explicit HistoryBrowserView(Services services, QWidget* parent = nullptr);

  // Rebuilds the rows from the history, the query and the last answer by meaning.
  void sync();
  void sendToInput(std::size_t row);
  void saveAsRunbook(std::size_t row);
  void copy(std::size_t row);
  // Opens the clear-all confirmation; `confirmClear` answers it.
  void requestClear();
  void confirmClear(bool clear);

  // The name a runbook drafted from this row gets.
  static std::string runbookName(const Row& row);

  const std::vector<Row>& rows() const { return rows_; }
  QLineEdit* searchField() const { return search_; }
  QListWidget* list() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }
  QPushButton* clearButton() const { return clear_; }
  QPushButton* doneButton() const { return done_; }
  QPushButton* offerButton() const { return offer_; }
  QLabel* offerDetail() const { return offerDetail_; }
  QMessageBox* clearAlert() const { return alert_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void askByMeaning();
  void syncOffer();
  QWidget* rowWidget(std::size_t index);

  Services services_;
  std::vector<Row> rows_;
  std::optional<SemanticIndexUpkeep::SearchAnswer> answer_;
  int askedGeneration_ = -1;
  QTimer meaningTimer_;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* done_ = nullptr;
  QPushButton* offer_ = nullptr;
  QLabel* offerDetail_ = nullptr;
  QMessageBox* alert_ = nullptr;
};

}  // namespace korvex
