#pragma once
// What the user's own shell knows that this process may not: its PATH after
// the start-up files ran, and its function and alias names. The shell is run
// once, in the background, as an interactive (and, but for bash, login)
// shell that prints both between markers.

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvex {

namespace LoginShellPath {

inline constexpr const char* marker = "__KORVEX_PATH__";
inline constexpr const char* namesMarker = "__KORVEX_NAMES__";
inline constexpr const char* allowedNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.:+-@";

std::vector<std::string> probeArguments(const std::string& shell);
std::optional<std::string> namesCommand(const std::string& shell);
std::string probeCommand(const std::string& shell);

// Everything the shell wrote to standard output, once both PATH markers (or
// the end of output) arrived; nothing when it is not executable, cannot be
// started or runs out of time. The shell is stopped afterwards.
std::optional<std::string> probe(const std::string& shell, std::chrono::duration<double> timeout,
                                 const std::optional<std::string>& overrideCommand = std::nullopt);

// The PATH between the markers, without empty parts.
std::optional<std::vector<std::string>> parse(const std::string& output);

// The probed PATH, then the environment's, then the fallbacks; first
// occurrence kept.
std::vector<std::string> directories(const std::optional<std::string>& probeOutput,
                                     const std::optional<std::string>& environmentPath, const std::string& home);

// The plausible function and alias names of a probe's output (at most 5,000).
std::set<std::string> names(const std::string& output);

}  // namespace LoginShellPath

namespace CommandLookupPath {

// Starts the probe in the background unless one already answered or two
// were started in this run.
void warm(const std::string& shell);

// Exists, is not a directory, and the user may execute it.
bool isRunnableFile(const std::string& path);

// Replaces the kept answers when the output holds a PATH.
void applyProbeOutput(const std::optional<std::string>& output);

std::vector<std::string> resolved();
std::vector<std::string> shellAnswer();
std::set<std::string> shellNameAnswer();

// Waits for background probes started by `warm` (tests and shutdown).
void waitForProbes();
// Back to the state at start-up (tests).
void resetForTesting();

}  // namespace CommandLookupPath

}  // namespace korvex
