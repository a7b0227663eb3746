/*
 * Finds a crash report that was not offered before and turns it into an offer. File names from the
 * folder go to CrashReportInventory, which picks one against the last acknowledged name; the pick
 * is stored as the new acknowledged name, then its text is read. A disabled check, no pick or a
 * caught exception gives no offer.
 */
#include "App/CrashReportWatcher.hpp"

#include <vector>

#include "Configuration/AppDefaults.hpp"
#include "KorvexCore/CrashReportInventory.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

namespace korvex::CrashReportWatcher {
namespace {

// Enough bytes for the character cap in all but pathological text.
constexpr std::size_t kMaxReadBytes = 8 * 1024 * 1024;

std::string readContents(const std::filesystem::path& path) {
  fs::ReadResult read = fs::readCapped(path, kMaxReadBytes);
  if (read.status == fs::ReadResult::Status::tooLarge) {
    // The cut may fall inside a character: drop its partial bytes.
    std::string& data = read.data;
    // A UTF-8 character has at most four bytes, so a cut leaves at most three partial ones. Text
    // still invalid after three removals was bad elsewhere and yields an empty string below.
    for (int i = 0; i < 3 && !data.empty() && !text::isValidUtf8(data); ++i) data.pop_back();
  } else if (!read.ok()) {
    return {};
  }
  if (!text::isValidUtf8(read.data)) return {};
  return std::string(text::graphemePrefix(read.data, maxContentCharacters));
}

}  // namespace

std::optional<CrashReportOffer> checkOnLaunch(const std::string& appName, const std::filesystem::path& directory,
                                              AppDefaults& defaults) {
  try {
    if (defaults.boolean(DefaultsKeys::crashReportCheckDisabled)) return std::nullopt;
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    const auto chosen = CrashReportInventory::newestUnacknowledged(
        names, appName, defaults.string(DefaultsKeys::crashReportLastAcknowledged));
    if (!chosen) return std::nullopt;
    // Stored before the file is read, so a report that cannot be read is not picked up again at
    // the next launch.
    defaults.set(DefaultsKeys::crashReportLastAcknowledged, *chosen);
    CrashReportOffer offer;
    offer.id = Uuid::random();
    offer.filename = *chosen;
    offer.path = directory / *chosen;
    offer.contents = readContents(offer.path);
    offer.summary = CrashReportInventory::headerSummary(offer.contents);
    offer.timestamp = CrashReportInventory::displayTimestamp(*chosen, appName);
    return offer;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace korvex::CrashReportWatcher
