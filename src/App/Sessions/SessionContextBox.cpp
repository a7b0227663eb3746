/*
 * Folds each finish into the envelope: the output goes through storedOutput before the record is
 * appended, while directory and branch are overwritten even with nullopt.
 */
#include "App/Sessions/SessionContextBox.hpp"

namespace korvex {

void SessionContextBox::commandFinished(bool commandStarted, CommandRecord record, std::optional<std::string> cwd,
                                        std::optional<std::string> gitBranch) {
  if (commandStarted || !record.command.empty()) {
    record.output = CommandRecord::storedOutput(record.output);
    envelope.append(std::move(record));
  }
  envelope.cwd = std::move(cwd);
  envelope.gitBranch = std::move(gitBranch);
}

}  // namespace korvex
