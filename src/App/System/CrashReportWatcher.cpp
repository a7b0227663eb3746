#include "App/System/CrashReportWatcher.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Configuration/AppDefaults.hpp"
#include "KorvexCore/CrashReportInventory.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"

namespace korvex::CrashReportWatcher {
namespace {

// Enough bytes for the character cap in all but pathological text.
constexpr std::size_t kMaxReadBytes = std::size_t{8} * 1024 * 1024;

struct Contents {
  bool refused = false;  // not a report of ours: a link, a second name, another user's
  std::string text;
};

Contents readContents(const std::filesystem::path& path) {
  fs::ReadResult read = fs::readStoreFile(path, kMaxReadBytes);
  if (read.status == fs::ReadResult::Status::foreign || read.status == fs::ReadResult::Status::notRegular)
    return {true, {}};
  if (read.status == fs::ReadResult::Status::tooLarge) {
    // The cut may fall inside a character: drop its partial bytes.
    std::string& data = read.data;
    for (int i = 0; i < 3 && !data.empty() && !text::isValidUtf8(data); ++i) data.pop_back();
  } else if (!read.ok()) {
    return {};
  }
  if (!text::isValidUtf8(read.data)) return {};
  return {false, std::string(text::graphemePrefix(read.data, maxContentCharacters))};
}

}  // namespace

std::optional<CrashReportOffer> checkOnLaunch(const std::string& appName, const std::filesystem::path& directory,
                                              AppDefaults& defaults, std::string* problem) {
  try {
    if (defaults.boolean(DefaultsKeys::crashReportCheckDisabled)) return std::nullopt;
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    // A missing folder only means no crash yet; one refused hides them all.
    if (error && error != std::errc::no_such_file_or_directory && problem)
      *problem = "Korvex can\u2019t look for crash reports \u2014 the folder \u201c" + directory.string() +
                 "\u201d can\u2019t be read (" + error.message() +
                 "). Make it readable for your user (chmod u+rwx), and the next start looks again.";
    const auto chosen = CrashReportInventory::newestUnacknowledged(
        names, appName, defaults.string(DefaultsKeys::crashReportLastAcknowledged));
    if (!chosen) return std::nullopt;
    defaults.set(DefaultsKeys::crashReportLastAcknowledged, *chosen);
    CrashReportOffer offer;
    offer.id = Uuid::random();
    offer.filename = *chosen;
    offer.path = directory / *chosen;
    Contents contents = readContents(offer.path);
    if (contents.refused) {
      // Planted, not written by our handler: kept out of the offer and aside.
      fs::setAside(offer.path, ".refused");
      return std::nullopt;
    }
    offer.contents = std::move(contents.text);
    offer.summary = CrashReportInventory::headerSummary(offer.contents);
    offer.timestamp = CrashReportInventory::displayTimestamp(*chosen, appName);
    return offer;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace korvex::CrashReportWatcher
