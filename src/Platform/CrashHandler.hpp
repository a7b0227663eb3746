#pragma once
// Korvex's own handler for fatal signals. It writes one small report,
// "Korvex-YYYY-MM-DD-HHMMSS.ips" (UTC), into the crash-reports folder: a
// one-line JSON header (app_name, app_version, os_version) and then the
// signal, the time and a backtrace. Everything the handler needs is prepared
// by `install`; the handler itself only calls async-signal-safe functions,
// never allocates and never takes a lock. A second fault while it writes
// ends the process at once. Nothing is sent anywhere.

#include <filesystem>
#include <optional>
#include <string>

namespace korvex::CrashHandler {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and
// SIGTRAP, creating `folder` (0700) when missing. False when the folder
// cannot be made or the path is too long; the handlers are then not set.
bool install(const std::filesystem::path& folder, const std::string& appName, const std::string& appVersion);
// Why the last `install` set no handler, as a sentence for the window.
std::optional<std::string> installProblem();

// The report file name for a time, in seconds since the epoch (UTC):
// "<appName>-YYYY-MM-DD-HHMMSS.ips". Written into `out` (at least 64 bytes
// more than the name); answers the length. Async-signal-safe.
std::size_t reportName(char* out, std::size_t capacity, const char* appName, long long epochSeconds);

}  // namespace korvex::CrashHandler
