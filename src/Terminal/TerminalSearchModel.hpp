#pragma once
// The model behind a pane's find bar: the query, whether the bar is open, the
// matches of the last scan over every row the terminal still holds, and the
// current one, which is scrolled to just below the find bar and marked in
// the terminal with the others. A scan runs only
// when the query really changes while the bar is open, or on a step that
// finds no matches yet. Main thread only.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KorvexCore/BufferSearch.hpp"

namespace korvex {

class ShellSession;

class TerminalSearchModel final : public QObject {
  Q_OBJECT

 public:
  explicit TerminalSearchModel(QObject* parent = nullptr) : QObject(parent) {}

  bool isActive() const { return isActive_; }
  // Opening does not scan by itself.
  void setActive(bool active);
  const std::string& query() const { return query_; }
  // While open, a different text rescans and jumps.
  void setQuery(const std::string& query);
  const std::vector<BufferSearch::Match>& matches() const { return matches_; }
  std::optional<int> currentIndex() const { return currentIndex_; }

  // "3/17"; "0" for a query without matches; empty for an empty query.
  std::string positionLabel() const;
  // +1 the next match, -1 the previous one, wrapping at both ends.
  void step(int delta);
  // Closes the bar and clears the results; the query stays for next time.
  void dismiss();
  // The buffer searched again for the query in the bar, without scrolling.
  void searchAgain() { rescan(false); }

  // A resize that lays the lines out anew searches again (the matches'
  // rows and columns moved), without scrolling.
  void setShell(ShellSession* shell);
  std::function<void()> onDismiss;

 signals:
  void changed();

 private:
  void rescan(bool jump);
  void jumpToCurrent();
  void showHighlights();
  int topVisibleRow() const;

  static constexpr int kRowsAboveMatch = 2;

  bool isActive_ = false;
  std::string query_;
  std::vector<BufferSearch::Match> matches_;
  std::optional<int> currentIndex_;
  std::int64_t scannedOldestLine_ = 0;
  QPointer<ShellSession> shell_;
};

}  // namespace korvex
