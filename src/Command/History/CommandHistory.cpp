#include "Command/History/CommandHistory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "Command/History/HistorySearch.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"

namespace korvex {

namespace {

// The stored dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceEpoch = 978'307'200.0;

using Micros = std::chrono::microseconds;
const std::chrono::system_clock::time_point kReference{std::chrono::seconds(978'307'200)};
// The clock holds some 292 years either side of 1970 in nanoseconds; stored
// dates stay well inside (1747 to 2254), so no conversion can overflow.
constexpr double kMaximumReferenceSeconds = 8e9;

double secondsSinceReference(std::chrono::system_clock::time_point t) {
  return static_cast<double>(std::chrono::floor<Micros>(t - kReference).count()) / 1e6;
}

// Dates are kept to the microsecond, which a double of seconds carries
// exactly through the file; finer digits would not read back equal.
std::chrono::system_clock::time_point toMicroseconds(std::chrono::system_clock::time_point t) {
  return std::chrono::floor<Micros>(t);
}

// Nothing for a date the clock cannot hold, or one that would not read back
// as itself once written.
std::optional<std::chrono::system_clock::time_point> fromReferenceSeconds(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > kMaximumReferenceSeconds) return std::nullopt;
  const auto t = kReference + Micros(std::llround(seconds * 1e6));
  const auto again = kReference + Micros(std::llround(secondsSinceReference(t) * 1e6));
  if (again != t) return std::nullopt;
  return t;
}

std::int64_t atLeastOne(std::int64_t n) { return n < 2 ? 1 : n; }

}  // namespace

CommandHistory::CommandHistory(std::int64_t maxHistorySize)
    : maxHistorySize_(atLeastOne(maxHistorySize)),
      autosaveQueue_(std::make_unique<SerialQueue>("command-history-autosave")) {}

CommandHistory::~CommandHistory() { autosaveQueue_.reset(); }

void CommandHistory::trimToCap() {
  if (static_cast<std::int64_t>(history_.size()) <= maxHistorySize_) return;
  history_.erase(history_.begin(), history_.end() - maxHistorySize_);
}

void CommandHistory::changed() {
  entriesCache_.reset();
  autosave();
}

std::int64_t CommandHistory::addCommand(std::string command, bool isTranslated,
                                        std::optional<std::string> originalInput, std::optional<std::string> cwd,
                                        std::optional<std::chrono::system_clock::time_point> timestamp) {
  const std::int64_t id = nextID_++;
  if (timestamp) timestamp = toMicroseconds(*timestamp);
  history_.push_back({id, HistoryEntry{std::move(command), isTranslated, std::move(originalInput), std::nullopt,
                                       std::move(cwd), timestamp}});
  entriesCache_.reset();
  trimToCap();
  autosave();
  return id;
}

void CommandHistory::recordExit(std::int32_t exitCode, std::int64_t id) {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (it->id != id) continue;
    if (it->entry.exitCode) return;
    it->entry.exitCode = exitCode;
    changed();
    return;
  }
}

std::vector<std::pair<std::string, std::optional<std::int32_t>>> CommandHistory::recentWithExit(
    std::int64_t count) const {
  std::vector<std::pair<std::string, std::optional<std::int32_t>>> out;
  const std::size_t n = std::min<std::size_t>(history_.size(),
                                              static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  for (auto it = history_.end() - static_cast<std::ptrdiff_t>(n); it != history_.end(); ++it)
    out.emplace_back(it->entry.command, it->entry.exitCode);
  return out;
}

void CommandHistory::autosave() {
  if (!autosaveURL_) return;
  auto snapshot = std::make_shared<const std::vector<HistoryEntry>>(snapshotEntries());
  autosaveQueue_->async([path = *autosaveURL_, snapshot] {
    // A failed write is dropped; the next change writes the whole list again.
    (void)fs::writeStoreFile(path, encode(*snapshot), 0600);
  });
}

void CommandHistory::flushAutosave() { autosaveQueue_->flush(); }

std::vector<HistoryEntry> CommandHistory::snapshotEntries() const {
  std::vector<HistoryEntry> out;
  out.reserve(history_.size());
  for (const auto& item : history_) out.push_back(item.entry);
  return out;
}

void CommandHistory::setMaxSize(std::int64_t size) {
  maxHistorySize_ = atLeastOne(size);
  if (static_cast<std::int64_t>(history_.size()) <= maxHistorySize_) return;
  trimToCap();
  entriesCache_.reset();
}

std::vector<CommandHistory::Summary> CommandHistory::getHistory() const { return getLastCommands(INT64_MAX); }

const std::vector<HistoryEntry>& CommandHistory::entries() const {
  if (!entriesCache_) entriesCache_ = snapshotEntries();
  return *entriesCache_;
}

std::vector<CommandHistory::Summary> CommandHistory::getLastCommands(std::int64_t count) const {
  std::vector<Summary> out;
  const std::size_t n = std::min<std::size_t>(history_.size(),
                                              static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  out.reserve(n);
  for (auto it = history_.end() - static_cast<std::ptrdiff_t>(n); it != history_.end(); ++it)
    out.push_back({it->entry.command, it->entry.isTranslated, it->entry.originalInput});
  return out;
}

std::vector<CommandHistory::Summary> CommandHistory::searchHistory(const std::string& pattern) const {
  const std::string needle = HistorySearch::needleOf(pattern);
  if (needle.empty()) return getHistory();
  std::vector<Summary> out;
  for (const auto& item : history_) {
    const auto& e = item.entry;
    if (HistorySearch::matches(e, needle)) out.push_back({e.command, e.isTranslated, e.originalInput});
  }
  return out;
}

void CommandHistory::clearHistory() {
  history_.clear();
  changed();
}

std::string CommandHistory::encode(const std::vector<HistoryEntry>& entries) {
  json::OrderedJson array = json::OrderedJson::array();
  for (const auto& e : entries) {
    json::OrderedJson o;
    o["command"] = e.command;
    o["isTranslated"] = e.isTranslated;
    if (e.originalInput) o["originalInput"] = *e.originalInput;
    if (e.exitCode) o["exitCode"] = *e.exitCode;
    if (e.cwd) o["cwd"] = *e.cwd;
    if (e.timestamp) o["timestamp"] = secondsSinceReference(*e.timestamp);
    array.push_back(std::move(o));
  }
  return json::dump(array);
}

std::optional<std::vector<HistoryEntry>> CommandHistory::decode(const std::string& data, std::string* error) {
  try {
    const json::Json doc = json::parse(data, json::Limits{static_cast<std::size_t>(maximumFileBytes), 512});
    if (!doc.is_array()) throw json::JsonError(json::JsonError::Kind::wrongType, "", "The history is not an array.");
    std::vector<HistoryEntry> out;
    out.reserve(doc.size());
    std::size_t index = 0;
    for (const auto& element : doc) {
      ++index;
      if (!element.is_object())
        throw json::JsonError(json::JsonError::Kind::wrongType, "", "A history entry is not an object.");
      HistoryEntry e;
      e.command = json::requireString(element, "command");
      e.isTranslated = json::requireBool(element, "isTranslated");
      e.originalInput = json::optionalString(element, "originalInput");
      if (auto code = json::optionalInt(element, "exitCode", INT32_MIN, INT32_MAX))
        e.exitCode = static_cast<std::int32_t>(*code);
      e.cwd = json::optionalString(element, "cwd");
      if (auto seconds = json::optionalNumber(element, "timestamp")) {
        e.timestamp = fromReferenceSeconds(*seconds);
        if (!e.timestamp)
          throw json::JsonError(json::JsonError::Kind::outOfRange, "timestamp",
                                "History entry " + std::to_string(index) + " has a date out of range.");
      }
      out.push_back(std::move(e));
    }
    return out;
  } catch (const json::JsonError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::optional<std::string> CommandHistory::saveToFile(const std::filesystem::path& filePath) const {
  if (auto failure = fs::writeStoreFile(filePath, encode(snapshotEntries()), 0600)) return failure->message;
  return std::nullopt;
}

std::optional<CommandHistory::LoadError> CommandHistory::loadFromFile(const std::filesystem::path& filePath) {
  // Writes killed half-way leave their temporaries beside the file.
  fs::removeStaleTemporaries(filePath);
  LoadError failure;
  struct stat st {};
  if (::lstat(filePath.c_str(), &st) != 0) {
    failure.kind = errno == ENOENT ? LoadError::Kind::missing : LoadError::Kind::unreadable;
    failure.message = "Could not examine " + filePath.string() + ".";
    return failure;
  }
  std::string data;
  if (S_ISREG(st.st_mode) && st.st_size > maximumFileBytes) {
    failure.kind = LoadError::Kind::historyFileTooLarge;
    failure.actualBytes = static_cast<std::uint64_t>(st.st_size);
    failure.maximumBytes = maximumFileBytes;
    failure.message = filePath.string() + " is larger than " + std::to_string(maximumFileBytes) + " bytes.";
  } else {
    auto read = fs::readStoreFile(filePath, static_cast<std::size_t>(maximumFileBytes));
    if (read.status == fs::ReadResult::Status::missing) {
      failure.kind = LoadError::Kind::missing;
      failure.message = read.error.message;
      return failure;
    }
    if (read.status == fs::ReadResult::Status::tooLarge) {
      // It grew between the look and the read.
      failure.kind = LoadError::Kind::historyFileTooLarge;
      failure.actualBytes = static_cast<std::uint64_t>(maximumFileBytes) + 1;
      failure.maximumBytes = maximumFileBytes;
      failure.message = filePath.string() + " is larger than " + std::to_string(maximumFileBytes) + " bytes.";
    } else if (!read.ok()) {
      failure.kind = LoadError::Kind::unreadable;
      failure.message = read.error.message;
    } else if (auto decoded = decode(read.data, &failure.message)) {
      auto& list = *decoded;
      if (static_cast<std::int64_t>(list.size()) > maxHistorySize_)
        list.erase(list.begin(), list.end() - maxHistorySize_);
      entriesCache_.reset();
      std::vector<Item> items;
      items.reserve(list.size());
      for (auto& e : list) items.push_back({nextID_++, std::move(e)});
      history_ = std::move(items);
      return std::nullopt;
    } else {
      failure.kind = LoadError::Kind::undecodable;
    }
  }
  // Moved aside before anything could write over it: the first change after
  // a failed load writes a new file.
  failure.setAsideTo = fs::setAside(filePath, ".unreadable");
  return failure;
}

}  // namespace korvex
