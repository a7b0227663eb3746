#pragma once
// At launch: the newest crash report of this program not offered before,
// as an offer for the crash-report sheet. The report's name is recorded as
// acknowledged before the file is read, so a report is offered at most once.

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Uuid.hpp"

namespace korvex {

class AppDefaults;

struct CrashReportOffer {
  Uuid id;
  std::string filename;
  std::filesystem::path path;
  std::optional<std::string> summary;
  std::optional<std::string> timestamp;
  // At most `maxContentCharacters` clusters; empty when not readable as UTF-8.
  std::string contents;
  bool operator==(const CrashReportOffer&) const = default;
};

namespace CrashReportWatcher {

inline constexpr std::size_t maxContentCharacters = 512'000;

// Never throws; nothing when the check is off or nothing new is there. A
// folder that is there but cannot be listed is said in `problem`, as a
// sentence for the window.
std::optional<CrashReportOffer> checkOnLaunch(const std::string& appName, const std::filesystem::path& directory,
                                              AppDefaults& defaults, std::string* problem = nullptr);

}  // namespace CrashReportWatcher
}  // namespace korvex
