#pragma once
// A process-wide mode in which the user defaults live only in memory and the
// data folder lies under a scratch root, so a run leaves the user's own
// settings untouched. Off in ordinary use; a harness turns it on once, before
// anything reads the defaults or the data folder.

#include <filesystem>
#include <optional>

namespace korvex::EphemeralMode {

// Turns the mode on for the rest of the process. Answers false (and changes
// nothing) once the mode has been read or set already.
bool enable(const std::filesystem::path& scratchRoot);

bool isOn();
// The scratch root while the mode is on.
std::optional<std::filesystem::path> scratchRoot();

}  // namespace korvex::EphemeralMode
