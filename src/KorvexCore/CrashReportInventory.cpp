/*
 * Recognises crash reports by file name, picks the newest and builds the time and summary shown
 * for one. A name is checked by cutting out the stamp between application name and suffix and
 * testing it character by character; picking and time display both rely on that check. The summary
 * is read from the report's first line instead.
 */
#include "KorvexCore/CrashReportInventory.hpp"

#include <algorithm>

#include "Platform/Json.hpp"
#include "Platform/NumericValue.hpp"
#include "Platform/Text.hpp"

namespace korvex::CrashReportInventory {
namespace {

constexpr std::string_view kSuffix = ".ips";
// Ten characters of date, a hyphen and six of time.
constexpr std::size_t kStampLength = 17;

// The stamp's clusters, when the name has the application's prefix and suffix.
std::optional<std::vector<std::string_view>> stamp(std::string_view filename, std::string_view appName) {
  if (!filename.starts_with(appName) || filename.size() <= appName.size() || filename[appName.size()] != '-' ||
      !filename.ends_with(kSuffix))
    return std::nullopt;
  std::vector<std::string_view> clusters = text::graphemes(filename);
  // The added one is the hyphen after the name; the 4 below is the suffix. A name too short for
  // both gives an empty stamp, which fails the length test in matches.
  const std::size_t lead = text::graphemeCount(appName) + 1;
  if (clusters.size() < lead + 4) return std::vector<std::string_view>{};
  return std::vector<std::string_view>(clusters.begin() + static_cast<std::ptrdiff_t>(lead), clusters.end() - 4);
}

bool isNumericCluster(std::string_view cluster) {
  const std::u32string scalars = text::toScalars(cluster);
  // A cluster is judged by its first scalar alone.
  return !scalars.empty() && text::hasNumericValue(scalars.front());
}

}  // namespace

bool matches(std::string_view filename, std::string_view appName) {
  const auto parts = stamp(filename, appName);
  if (!parts || parts->size() != kStampLength) return false;
  for (std::size_t i = 0; i < kStampLength; ++i) {
    const bool dash = i == 4 || i == 7 || i == 10;
    if (dash ? (*parts)[i] != "-" : !isNumericCluster((*parts)[i])) return false;
  }
  return true;
}

std::optional<std::string> newestUnacknowledged(const std::vector<std::string>& filenames, std::string_view appName,
                                                const std::optional<std::string>& lastAcknowledged) {
  const std::string* newest = nullptr;
  // The stamp runs from year to second at fixed width, so for ASCII digits text order is time
  // order: 2031-09-30-235959 sorts before 2031-10-01-000000.
  for (const std::string& name : filenames)
    if (matches(name, appName) && (!newest || name > *newest)) newest = &name;
  if (!newest) return std::nullopt;
  if (lastAcknowledged && *newest <= *lastAcknowledged) return std::nullopt;
  return *newest;
}

std::optional<std::string> displayTimestamp(std::string_view filename, std::string_view appName) {
  if (!matches(filename, appName)) return std::nullopt;
  // matches has already found a stamp of 17 characters, so the dereference and the fixed indices
  // below hold.
  const auto parts = *stamp(filename, appName);
  std::string out;
  for (std::size_t i = 0; i < 10; ++i) out += parts[i];
  out += ' ';
  // Index 10, the hyphen between date and time, is left out.
  out.append(parts[11]).append(parts[12]).append(":");
  out.append(parts[13]).append(parts[14]).append(":");
  out.append(parts[15]).append(parts[16]);
  return out;
}

std::optional<std::string> headerSummary(std::string_view ipsContents) {
  // Looked for no further than one byte past the bound.
  const std::string_view head = ipsContents.substr(0, maxHeaderBytes + 1);
  // Text without a line feed is taken as one line. An overlong line leaves 65537 bytes here and is
  // refused below.
  const std::string_view line = head.substr(0, head.find('\n'));
  if (line.empty() || line.size() > maxHeaderBytes) return std::nullopt;
  const auto header = json::tryParse(line, json::Limits{maxHeaderBytes, 64});
  if (!header || !header->is_object()) return std::nullopt;
  const auto text = [&](const char* key) { return json::lenientString(*header, key); };
  const auto app = text("app_name");
  if (!app) return std::nullopt;
  std::string summary = *app;
  if (const auto version = text("app_version")) summary += " " + *version;
  if (const auto os = text("os_version")) summary += " on " + *os;
  return summary;
}

}  // namespace korvex::CrashReportInventory
