#include "Terminal/TerminalSearchModel.hpp"

#include "Terminal/ShellSession.hpp"

namespace korvex {

void TerminalSearchModel::setActive(bool active) {
  if (isActive_ == active) return;
  isActive_ = active;
  Q_EMIT changed();
}

void TerminalSearchModel::setQuery(const std::string& query) {
  const bool differs = query != query_;
  query_ = query;
  if (differs) Q_EMIT changed();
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
  // The first match on or below the top visible row; the very first when
  // all lie above it.
  const auto first = BufferSearch::firstIndex(matches_, topVisibleRow());
  if (first) currentIndex_ = static_cast<int>(*first);
  else if (!matches_.empty()) currentIndex_ = 0;
  else currentIndex_.reset();
  Q_EMIT changed();
  if (jump) jumpToCurrent();
}

void TerminalSearchModel::jumpToCurrent() {
  if (!currentIndex_ || !shell_ || *currentIndex_ < 0 || *currentIndex_ >= static_cast<int>(matches_.size())) return;
  const int target = matches_[static_cast<std::size_t>(*currentIndex_)].row;
  const int top = topVisibleRow();
  if (target != top) shell_->terminal().terminal().grid().scrollView(top - target);
}

void TerminalSearchModel::step(int delta) {
  if (matches_.empty()) {
    rescan(true);
    return;
  }
  currentIndex_ = BufferSearch::step(currentIndex_.value_or(0), delta, static_cast<int>(matches_.size()));
  Q_EMIT changed();
  jumpToCurrent();
}

void TerminalSearchModel::dismiss() {
  isActive_ = false;
  matches_.clear();
  currentIndex_.reset();
  Q_EMIT changed();
  if (onDismiss) onDismiss();
}

}  // namespace korvex
