#pragma once
// The rules over the crash-report folder: which files are this program's
// reports ("Korvex-YYYY-MM-DD-HHMMSS.ips"), which one is new since the last
// offer, the time shown for one and the summary in its one-line JSON header.
// Pure: the watcher lists the folder and reads the file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::CrashReportInventory {

bool matches(std::string_view filename, std::string_view appName);

// The greatest matching name, unless it is not later than `lastAcknowledged`.
std::optional<std::string> newestUnacknowledged(const std::vector<std::string>& filenames, std::string_view appName,
                                                const std::optional<std::string>& lastAcknowledged);

// "YYYY-MM-DD HH:MM:SS", copied from the name's stamp unchecked.
std::optional<std::string> displayTimestamp(std::string_view filename, std::string_view appName);

// A header is one short line; a longer first line is no header of ours.
inline constexpr std::size_t maxHeaderBytes = std::size_t{64} * 1024;

// "app_name app_version on os_version" from the report's first line. Give it
// the whole report, or a prefix of more than `maxHeaderBytes`: the bound is
// applied here, to the first line as the file has it.
std::optional<std::string> headerSummary(std::string_view ipsContents);

}  // namespace korvex::CrashReportInventory
