#pragma once
// The keyboard-driven sheet over the main window: one search line filters
// the application's actions and the command history, and adds, once search
// by meaning answers, history entries related by meaning. Choosing an action
// row closes the sheet, then carries the action out; choosing a history row
// loads its command into the focused input line, never runs it. The rows
// are derived afresh from the current state whenever they are needed.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "App/SemanticIndexUpkeep.hpp"
#include "UI/Palette/PaletteCatalog.hpp"

class QLabel;
class QLineEdit;
class QListWidget;

namespace korvex {

class AppState;
struct MenuActions;

class CommandPaletteView : public QDialog {
 public:
  using Operation = std::function<void()>;
  struct Services {
    SemanticIndexUpkeep* index = nullptr;
    // What an action does; none where its operation is not available here,
    // and then the palette does not offer the action.
    std::function<Operation(const PaletteAction::Kind&)> operation;
    // Loads a command into the focused pane's input line.
    std::function<void(const std::string&)> loadCommand;
    // Leads to setting up the local model server; none while nothing presents it.
    Operation setUpLocalAI;
  };

  struct Row {
    enum class Source { action, recent, related, header, offer };
    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    std::string systemImage;
    std::optional<std::string> shortcut;
    Source source = Source::action;
    std::optional<std::size_t> selectableIndex;
    std::size_t action = 0;  // into the offered actions
    std::string command;     // of a recent or related row
    bool isHeader() const { return source == Source::header; }
  };

  struct Inputs {
    const std::vector<PaletteAction>* actions = nullptr;
    const std::vector<HistoryEntry>* history = nullptr;  // oldest first
    std::string query;
    std::optional<std::string> currentDirectory;
    const SemanticHistoryRank::Result* semantic = nullptr;
    std::optional<SemanticReadinessRules::Offer> offer;
    // Read with the offer: a failure without an offer still says why.
    std::optional<SemanticReadiness> readiness;
    std::optional<double> pullProgress;
    bool pullFailed = false;
    std::optional<std::string> pullFailure;  // why the download failed, in words
    bool pulled = false;                     // the last download finished

    // Whether something presents the local set-up; its offer only informs otherwise.
    bool setUpPresented = true;
  };

  static constexpr int meaningDelayMs = 120;
  static constexpr std::size_t recentLimit = 50;

  // The rows for these inputs, in list order: actions, recent, related, offer.
  static std::vector<Row> deriveRows(const Inputs& in);
  // For n selectable rows.
  static std::size_t clamped(std::ptrdiff_t index, std::size_t count);
  // The effect of each kind through the menus' operations (and the model's
  // own where no menu item has one); none where it would lead nowhere.
  static Operation operationFor(const PaletteAction::Kind& kind, const MenuActions& actions, AppState& app);

  explicit CommandPaletteView(Services services, QWidget* parent = nullptr);

  // The actions offered here: the catalog's, less those without an operation.
  const std::vector<PaletteAction>& offered() const { return offered_; }
  const std::vector<Row>& rows() const { return rows_; }
  std::size_t selectableCount() const;
  std::size_t selectedIndex() const { return clamped(selected_, selectableCount()); }
  void moveSelection(int delta);
  void performSelected();
  void choose(const Row& row);

  QLineEdit* searchField() const { return search_; }
  QListWidget* list() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void syncSelection();
  void askByMeaning();
  QWidget* rowWidget(const Row& row);

  Services services_;
  std::vector<PaletteAction> offered_;
  std::vector<Row> rows_;
  std::string meaningShown_;  // what search by meaning last said of itself
  std::ptrdiff_t selected_ = 0;
  // The arrows moved the selection since the rows last changed. Until they
  // do, an offer that downloads is never the selected row: Return with no
  // match does nothing.
  bool selectionMoved_ = false;
  bool selectedIsUnchosenOffer() const;
  std::optional<SemanticIndexUpkeep::SearchAnswer> answer_;
  int askedGeneration_ = -1;
  QTimer meaningTimer_;
  QLineEdit* search_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace korvex
