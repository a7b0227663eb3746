/*
 * Searches a shell's buffer and keeps the matches, the current index and the terminal's highlights
 * in step. A new query, a step without matches or a reflow leads to rescan, which replaces all
 * three and scrolls only if asked. Match rows count from the oldest line at the time of the scan,
 * so that line's number is stored with them.
 */
#include "Terminal/TerminalSearchModel.hpp"

#include <algorithm>

#include "Terminal/KorvexTerminalView.hpp"
#include "Terminal/ShellSession.hpp"

namespace korvex {

// The old shell is disconnected first, so its reflows no longer trigger scans of the new one.
// Existing matches stay until the next scan.
void TerminalSearchModel::setShell(ShellSession* shell) {
  if (shell_) disconnect(shell_, &ShellSession::linesReflowedChanged, this, nullptr);
  shell_ = shell;
  if (shell_)
    connect(shell_, &ShellSession::linesReflowedChanged, this, [this] {
      if (isActive_ && !matches_.empty()) rescan(false);
    });
}

void TerminalSearchModel::setActive(bool active) {
  if (isActive_ == active) return;
  isActive_ = active;
  Q_EMIT changed();
}

void TerminalSearchModel::setQuery(const std::string& query) {
  const bool differs = query != query_;
  query_ = query;
  if (differs) Q_EMIT changed();
  // The scan emits changed() again, after the matches are replaced; the first signal still comes
  // with the old ones.
  if (isActive_ && differs) rescan(true);
}

std::string TerminalSearchModel::positionLabel() const {
  if (!matches_.empty()) return std::to_string(currentIndex_.value_or(0) + 1) + "/" + std::to_string(matches_.size());
  return query_.empty() ? std::string() : std::string("0");
}

// Rows count from the oldest one the buffer still holds.
int TerminalSearchModel::topVisibleRow() const {
  if (!shell_) return 0;
  const auto& grid = shell_->terminal().terminal().grid();
  return static_cast<int>(grid.viewTopLine() - grid.oldestLine());
}

void TerminalSearchModel::rescan(bool jump) {
  if (!shell_) return;
  matches_ = shell_->searchBuffer(query_);
  scannedOldestLine_ = shell_->terminal().terminal().grid().oldestLine();
  // The first match on or below the top visible row; the very first when
  // all lie above it.
  const auto first = BufferSearch::firstIndex(matches_, topVisibleRow());
  if (first)
    currentIndex_ = static_cast<int>(*first);
  else if (!matches_.empty())
    currentIndex_ = 0;
  else
    currentIndex_.reset();
  showHighlights();
  Q_EMIT changed();
  if (jump) jumpToCurrent();
}

void TerminalSearchModel::showHighlights() {
  if (!shell_) return;
  std::vector<TerminalView::FindHighlight> shown;
  shown.reserve(matches_.size());
  for (std::size_t i = 0; i < matches_.size(); ++i) {
    const auto& m = matches_[i];
    shown.push_back({scannedOldestLine_ + m.row, m.column, m.length,
                     currentIndex_ && static_cast<std::size_t>(*currentIndex_) == i});
  }
  shell_->terminalView().setFindHighlights(std::move(shown));
}

void TerminalSearchModel::jumpToCurrent() {
  if (!currentIndex_ || !shell_ || *currentIndex_ < 0 || *currentIndex_ >= static_cast<int>(matches_.size())) return;
  // The match lands a couple of rows down, clear of the find bar over the
  // pane's top edge.
  const int target = std::max(0, matches_[static_cast<std::size_t>(*currentIndex_)].row - kRowsAboveMatch);
  const int top = topVisibleRow();
  // A positive amount moves back into the history: a match on row 40 has target 38, so from top
  // row 100 the view goes up 62. A negative one moves down.
  if (target != top) shell_->terminalView().scrollUp(top - target);
}

void TerminalSearchModel::step(int delta) {
  // `delta` is not applied here: the scan itself picks the match to land on.
  if (matches_.empty()) {
    rescan(true);
    return;
  }
  currentIndex_ = BufferSearch::step(currentIndex_.value_or(0), delta, static_cast<int>(matches_.size()));
  showHighlights();
  Q_EMIT changed();
  jumpToCurrent();
}

void TerminalSearchModel::dismiss() {
  isActive_ = false;
  matches_.clear();
  currentIndex_.reset();
  // Has to follow the clearing above: it then sends an empty list, which replaces the marks in the
  // terminal.
  showHighlights();
  Q_EMIT changed();
  if (onDismiss) onDismiss();
}

}  // namespace korvex
