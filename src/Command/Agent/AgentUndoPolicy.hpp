#pragma once
// What an agent step leaves to undo: nothing for a read-only command, else an
// undo entry whose inverse comes from the rollback planner and is kept only
// when the file system and the command's flags show that it really reverses
// the step. Pure rules plus read-only questions to a file-system view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Command/Agent/AgentRun.hpp"
#include "KorvexCore/AgentUndoStack.hpp"
#include "KorvexSafety/Gate/PreviewFileSystem.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"

namespace korvex {

namespace AgentUndoAvailability {
// Undo only once the run has ended and the shell is idle.
bool canOfferUndo(const AgentRun::Phase& phase, bool shellBusy);
}  // namespace AgentUndoAvailability

namespace AgentUndoPolicy {

const StringSet& stateNeutralReaders();
const StringSet& systemToolDirectories();

bool isStateNeutral(std::string_view command);
AgentUndoStack::Entry entry(std::int64_t stepIndex, const std::string& command, std::int32_t exitCode,
                            const std::optional<std::string>& cwd, const PreviewFileSystem& fileSystem);
// `home` stands in for the user's home folder (tests).
std::string resolve(std::string_view path, std::string_view cwd, std::optional<std::string> home = std::nullopt);

}  // namespace AgentUndoPolicy
}  // namespace korvex
