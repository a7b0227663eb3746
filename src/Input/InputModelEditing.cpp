// History recall, Tab completion and the ghost suggestion.
#include "Configuration/AppDefaults.hpp"
#include "Input/InputModel.hpp"
#include "Platform/Text.hpp"

namespace korvex {

// Suggestions are on unless a stored boolean says false; a missing value or one of another type
// counts as on.
bool InputModel::suggestionsEnabled() const {
  const auto stored = defaults(suggestionDefaults).object(suggestionsEnabledKey);
  return !(stored && stored->is_boolean() && !stored->get<bool>());
}

// The flag is up only while setInput runs, to tell a recalled line from a user's edit. Clearing
// editedSinceRecall_ keeps refreshGhost from suggesting over a line that was just recalled.
void InputModel::showRecalled(const std::string& line) {
  isRecalling_ = true;
  editedSinceRecall_ = false;
  setInput(line);
  isRecalling_ = false;
}

// The cursor counts back from the newest command, which is index 0. False means the key was not
// used for recall.
bool InputModel::recallPrevious() {
  // What a program reads is not a command: the shell's history stays out of it.
  if (phase_ != Phase::idle || programInput_ != ProgramInput::none) return false;
  const std::vector<std::string> commands = providers_.recentCommands ? providers_.recentCommands()
                                                                      : std::vector<std::string>{};
  if (commands.empty()) return false;
  const std::int64_t next = historyCursor_ ? *historyCursor_ + 1 : 0;
  // At the oldest entry the key is still consumed, but the line and cursor stay as they are.
  if (next >= static_cast<std::int64_t>(commands.size())) return true;
  // The draft is saved on the first step only; later steps would overwrite it with a recalled
  // line, and recallNext could not bring it back.
  if (!historyCursor_) historyDraft_ = input_;
  historyCursor_ = next;
  showRecalled(commands[static_cast<std::size_t>(next)]);
  return true;
}

bool InputModel::recallNext() {
  if (phase_ != Phase::idle || !historyCursor_) return false;
  const std::vector<std::string> commands = providers_.recentCommands ? providers_.recentCommands()
                                                                      : std::vector<std::string>{};
  // The history may have shrunk, or emptied, while a line from it was shown:
  // with nothing left to move to, the recall ends as it does past the newest.
  if (*historyCursor_ == 0 || commands.empty()) {
    historyCursor_.reset();
    showRecalled(historyDraft_);
    return true;
  }
  // The clamp covers a history that shrank: with the cursor at 5 and 3 commands left, min(4, 2)
  // selects index 2, the oldest remaining.
  const std::int64_t index = std::min(*historyCursor_ - 1, static_cast<std::int64_t>(commands.size()) - 1);
  historyCursor_ = index;
  showRecalled(commands[static_cast<std::size_t>(index)]);
  return true;
}

// Returns true whenever the completer had a result, even if the line did not change. Two or more
// matches are also listed in a passing notice, cut to the first 20.
bool InputModel::complete() {
  if (phase_ == Phase::translating || programInput_ != ProgramInput::none) return false;
  const auto result = completer.complete(input_, providers_.cwd ? providers_.cwd() : std::nullopt);
  if (!result) return false;
  if (result->line != input_) setInput(result->line);
  if (result->matches.size() < 2) return true;
  std::vector<std::string> shown(
      result->matches.begin(),
      result->matches.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(20, result->matches.size())));
  setNotice(Notice(Notice::Kind::info, text::join(shown, "   "), std::nullopt, true));
  return true;
}

void InputModel::refreshGhost() {
  const bool recalledUnedited = historyCursor_.has_value() && !editedSinceRecall_;
  if (!suggestionsEnabled() || phase_ != Phase::idle || recalledUnedited || input_.empty() ||
      programInput_ != ProgramInput::none) {
    setGhost(std::nullopt);
  } else {
    setGhost(HistorySuggester::suggest(
        input_, providers_.historyEntries ? providers_.historyEntries() : std::vector<HistoryEntry>{},
        providers_.cwd ? providers_.cwd() : std::nullopt));
  }
  recomputeGhostAsksTheAI();
}

// Signals only when the answer flips, so calling it after every ghost refresh is cheap for
// listeners.
void InputModel::recomputeGhostAsksTheAI() {
  const bool asks = ghost_ && ghost_->kind == HistorySuggester::Suggestion::Kind::englishAsk &&
                    classifier_.classify(ghost_->full).kind == InputKind::naturalLanguage;
  if (asks == ghostAsksTheAI_) return;
  ghostAsksTheAI_ = asks;
  emit ghostChanged();
}

// The text the caller says is on screen wins over ghost_, which may have changed since it was
// drawn.
bool InputModel::acceptGhost(const std::optional<std::string>& displaying) {
  if (!suggestionsEnabled()) return false;
  std::optional<std::string> line = displaying;
  if (!line && ghost_) line = ghost_->full;
  if (!line) return false;
  setInput(*line);
  return true;
}

void InputModel::dismissGhost() {
  setGhost(std::nullopt);
  recomputeGhostAsksTheAI();
}

}  // namespace korvex
