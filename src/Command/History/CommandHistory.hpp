#pragma once
// The application-wide record of the commands sent to a shell, shared by
// every session. Each change writes the whole list to "history.json" on a
// serial queue of its own (a snapshot, never the live list), atomically and
// 0600, since the file holds every command in the clear. A file that cannot
// be read is set aside at load, so the first change never writes over it.
// The list is trimmed by bytes as well as by count, so the file it writes is
// always one its loader accepts; a larger file (another writer's, or an older
// version's) gives up its oldest entries at load, never the whole history.
// The list, its counter and its cache belong to the main thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Command/History/HistoryEntry.hpp"
#include "Platform/Concurrency.hpp"

namespace korvex {

class CommandHistory final {
 public:
  static constexpr std::int64_t maximumFileBytes = 16'777'216;

  struct Summary {
    std::string command;
    bool isTranslated = false;
    std::optional<std::string> originalInput;
    friend bool operator==(const Summary&, const Summary&) = default;
  };

  struct LoadError {
    enum class Kind { historyFileTooLarge, missing, unreadable, undecodable };
    Kind kind = Kind::unreadable;
    std::uint64_t actualBytes = 0;  // historyFileTooLarge
    std::int64_t maximumBytes = 0;  // historyFileTooLarge
    // historyFileTooLarge: the newest entries that fit were loaded, and this
    // many older ones (as counted in the file) were left out.
    std::size_t keptEntries = 0;
    std::optional<std::size_t> droppedEntries;
    std::string message;
    // Where the unreadable file was moved, when it was.
    std::optional<std::filesystem::path> setAsideTo;
  };

  // A cap below 2 is stored as 1.
  explicit CommandHistory(std::int64_t maxHistorySize);
  ~CommandHistory();  // finishes the queued writes
  CommandHistory(const CommandHistory&) = delete;
  CommandHistory& operator=(const CommandHistory&) = delete;

  std::int64_t maxHistorySize() const { return maxHistorySize_; }
  const std::optional<std::filesystem::path>& autosaveURL() const { return autosaveURL_; }
  void setAutosaveURL(std::optional<std::filesystem::path> url) { autosaveURL_ = std::move(url); }

  std::int64_t addCommand(std::string command, bool isTranslated, std::optional<std::string> originalInput,
                          std::optional<std::string> cwd,
                          std::optional<std::chrono::system_clock::time_point> timestamp);
  // The first exit code of an entry wins; an id no longer listed changes nothing.
  void recordExit(std::int32_t exitCode, std::int64_t id);
  std::vector<std::pair<std::string, std::optional<std::int32_t>>> recentWithExit(std::int64_t count) const;
  // Returns once every write queued before the call has reached the disk.
  void flushAutosave();
  // Told after every write of the autosave queue, on that queue: nothing, or
  // why the file was not written. Set before the autosave location.
  using WriteObserver = std::function<void(const std::optional<std::string>& failure)>;
  void setWriteObserver(WriteObserver observer) { writeObserver_ = std::move(observer); }
  // After the queued writes: when the last of them failed, the list is
  // written once more, now. Nothing, or why that write failed too.
  std::optional<std::string> saveAgainIfLastWriteFailed();
  // Shortens the list at once; the file follows at the next change.
  void setMaxSize(std::int64_t size);
  std::vector<Summary> getHistory() const;
  // Cached until the next change; do not keep the reference across one.
  const std::vector<HistoryEntry>& entries() const;
  std::vector<Summary> getLastCommands(std::int64_t count) const;
  std::vector<Summary> searchHistory(const std::string& pattern) const;
  void clearHistory();
  std::optional<std::string> saveToFile(const std::filesystem::path& filePath) const;
  std::optional<LoadError> loadFromFile(const std::filesystem::path& filePath);

  // The file's bytes for a list of entries, and the entries of a file's
  // bytes (nothing when any element breaks the format).
  static std::string encode(const std::vector<HistoryEntry>& entries);
  static std::optional<std::vector<HistoryEntry>> decode(const std::string& data, std::string* error = nullptr);

 private:
  struct Item {
    std::int64_t id = 0;
    HistoryEntry entry;
    std::size_t bytes = 0;  // of the entry's object in the file
  };

  void changed();
  void autosave();
  std::vector<HistoryEntry> snapshotEntries() const;
  void trimToCap();
  void replaceList(std::vector<HistoryEntry> list);

  std::int64_t maxHistorySize_;
  std::vector<Item> history_;  // oldest first
  std::int64_t nextID_ = 0;
  std::size_t entryBytes_ = 0;  // the sum of the items' bytes
  mutable std::optional<std::vector<HistoryEntry>> entriesCache_;
  std::optional<std::filesystem::path> autosaveURL_;
  WriteObserver writeObserver_;
  // Whether the last autosave failed; written on the queue.
  std::shared_ptr<std::atomic<bool>> lastWriteFailed_ = std::make_shared<std::atomic<bool>>(false);
  // Last: destroyed first, so its pending writes finish while the rest is alive.
  std::unique_ptr<SerialQueue> autosaveQueue_;
};

}  // namespace korvex
