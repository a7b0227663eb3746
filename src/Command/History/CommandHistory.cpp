#include "Command/History/CommandHistory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string encodeEntry(const HistoryEntry& e) {
  json::OrderedJson o;
  o["command"] = e.command;
  o["isTranslated"] = e.isTranslated;
  if (e.originalInput) o["originalInput"] = *e.originalInput;
  if (e.exitCode) o["exitCode"] = *e.exitCode;
  if (e.cwd) o["cwd"] = *e.cwd;
  if (e.timestamp) o["timestamp"] = secondsSinceReference(*e.timestamp);
  return json::dump(o);
}

// The bytes of a file of `count` entries whose objects take `entryBytes`:
// the brackets and the commas between them.
std::size_t fileBytes(std::size_t count, std::size_t entryBytes) {
  return 2 + entryBytes + (count > 0 ? count - 1 : 0);
}

// Every entry our writer makes opens so: a raw quote is never inside a JSON
// string, so in a valid file this marks the start of an entry and nothing else.
constexpr std::string_view kEntryStart = R"({"command":)";

std::size_t countEntryStarts(std::string_view data) {
  std::size_t n = 0;
  for (auto at = data.find(kEntryStart); at != std::string_view::npos; at = data.find(kEntryStart, at + 1)) ++n;
  return n;
}

struct Recovered {
  std::vector<HistoryEntry> entries;
  std::size_t dropped = 0;
};

// The newest entries of a file larger than the loader takes: its last bytes,
// from the first entry that starts among them, read as a list of their own;
// the entries before are counted, not kept. Nothing when the tail does not
// read as entries.
std::optional<Recovered> recoverNewest(const std::filesystem::path& path, std::uint64_t size,
                                       std::int64_t maximumBytes) {
  const fs::OpenedStoreFile opened = fs::openStoreFile(path, O_RDONLY);
  if (!opened.ok()) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{opened.fd};
  auto readAt = [fd = opened.fd](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
    std::string out(length, '\0');
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    return out;
  };
  // With the opening bracket put back, the tail is a file the loader takes.
  const std::size_t tailBytes = static_cast<std::size_t>(maximumBytes) - 1;
  const std::uint64_t tailStart = size - tailBytes;
  auto tail = readAt(tailStart, tailBytes);
  if (!tail) return std::nullopt;
  const auto first = tail->find(kEntryStart);
  if (first == std::string::npos) return std::nullopt;
  tail->replace(0, first, "[");
  auto entries = CommandHistory::decode(*tail);
  if (!entries) return std::nullopt;
  Recovered recovered{std::move(*entries), 0};
  // The head is counted in pieces that overlap by less than one marker.
  const std::uint64_t headEnd = tailStart + first;
  constexpr std::size_t kPiece = 1 << 20;
  const std::size_t overlap = kEntryStart.size() - 1;
  for (std::uint64_t at = 0; at < headEnd;) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, headEnd - at));
    const auto piece = readAt(at, length);
    if (!piece) break;
    recovered.dropped += countEntryStarts(*piece);
    if (at + length >= headEnd) break;
    at += length - overlap;
  }
  return recovered;
}

}  // namespace

CommandHistory::CommandHistory(std::int64_t maxHistorySize)
    : maxHistorySize_(atLeastOne(maxHistorySize)),
      autosaveQueue_(std::make_unique<SerialQueue>("command-history-autosave")) {}

CommandHistory::~CommandHistory() { autosaveQueue_.reset(); }

// By count, then by bytes: whatever is written stays within what a load reads.
void CommandHistory::trimToCap() {
  std::size_t drop = 0;
  if (static_cast<std::int64_t>(history_.size()) > maxHistorySize_)
    drop = history_.size() - static_cast<std::size_t>(maxHistorySize_);
  std::size_t bytes = entryBytes_;
  for (std::size_t i = 0; i < drop; ++i) bytes -= history_[i].bytes;
  while (drop < history_.size() &&
         fileBytes(history_.size() - drop, bytes) > static_cast<std::size_t>(maximumFileBytes))
    bytes -= history_[drop++].bytes;
  if (drop == 0) return;
  history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
  entryBytes_ = bytes;
  entriesCache_.reset();
}

void CommandHistory::replaceList(std::vector<HistoryEntry> list) {
  if (static_cast<std::int64_t>(list.size()) > maxHistorySize_) list.erase(list.begin(), list.end() - maxHistorySize_);
  entriesCache_.reset();
  std::vector<Item> items;
  items.reserve(list.size());
  entryBytes_ = 0;
  for (auto& e : list) {
    const std::size_t bytes = encodeEntry(e).size();
    entryBytes_ += bytes;
    items.push_back({nextID_++, std::move(e), bytes});
  }
  history_ = std::move(items);
  trimToCap();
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
  HistoryEntry entry{std::move(command), isTranslated,   std::move(originalInput),
                     std::nullopt,       std::move(cwd), timestamp};
  const std::size_t bytes = encodeEntry(entry).size();
  entryBytes_ += bytes;
  history_.push_back({id, std::move(entry), bytes});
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
    const std::size_t bytes = encodeEntry(it->entry).size();
    entryBytes_ += bytes - it->bytes;
    it->bytes = bytes;
    trimToCap();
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
  autosaveQueue_->async([path = *autosaveURL_, snapshot, observer = writeObserver_, failed = lastWriteFailed_] {
    // The list stays in memory; the next change writes it whole again.
    const auto failure = fs::writeStoreFile(path, encode(*snapshot), 0600);
    failed->store(failure.has_value());
    if (observer) observer(failure ? std::optional<std::string>(failure->message) : std::nullopt);
  });
}

void CommandHistory::flushAutosave() { autosaveQueue_->flush(); }

std::optional<std::string> CommandHistory::saveAgainIfLastWriteFailed() {
  flushAutosave();
  if (!autosaveURL_ || !lastWriteFailed_->load()) return std::nullopt;
  auto failure = saveToFile(*autosaveURL_);
  lastWriteFailed_->store(failure.has_value());
  return failure;
}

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
  entryBytes_ = 0;
  changed();
}

// The compact array, built from the entries' own bytes so that its size is
// exactly what the trim counts.
std::string CommandHistory::encode(const std::vector<HistoryEntry>& entries) {
  std::string out = "[";
  for (const auto& e : entries) {
    if (out.size() > 1) out += ',';
    out += encodeEntry(e);
  }
  out += ']';
  return out;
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
    if (auto recovered = recoverNewest(filePath, failure.actualBytes, maximumFileBytes)) {
      const std::size_t found = recovered->entries.size();
      replaceList(std::move(recovered->entries));
      failure.keptEntries = history_.size();
      // Those the cap or the writer's bound then gave up are left out too.
      failure.droppedEntries = recovered->dropped + (found - history_.size());
    }
    // The whole file is kept beside, the entries left out with it; the
    // window says why, in words of its own.
    failure.setAsideTo = fs::setAside(filePath, ".too-large", /*note=*/false);
    return failure;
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
      failure.setAsideTo = fs::setAside(filePath, ".too-large", /*note=*/false);
      return failure;
    } else if (!read.ok()) {
      failure.kind = LoadError::Kind::unreadable;
      failure.message = read.error.message;
    } else if (auto decoded = decode(read.data, &failure.message)) {
      replaceList(std::move(*decoded));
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
