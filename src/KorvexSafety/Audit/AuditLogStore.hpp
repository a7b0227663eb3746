#pragma once
// Owns "security-audit.jsonl": appends one hash-chained line per decision and
// exit on a serial queue of its own, rotates the file to ".1" at a size cap,
// restores the chain from the file when opened, reads lines back and checks a
// chain. The chain moves only when a line or a rotation really reached the
// disk, and a line written in part (a full disk) is cut back, so a failed
// write never leaves a file that cannot verify again.
// Opening checks the whole chain on the queue, strictly, as any other reader
// would: a file that does not verify is kept aside and a new chain begins.
// The one exception is a torn last line (no line feed, nothing after it),
// the trace of an append cut short: the start of one record, no longer than
// a record may be, holding no whole one. It is moved beside the log, the cut
// is reported, and the chain goes on after the last whole line. Anything
// else at the end is damage like any other.
// Only the store's own regular file is written: a link, a FIFO, a folder or
// a second name is refused, and while nothing can be recorded the store says
// why, so that nothing runs unrecorded.
// The file holds every command in the clear: the folder is kept 0700 and the
// live file, its archive and temporary files 0600.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Audit/AuditLine.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "Platform/Concurrency.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

class AuditLogStore final {
 public:
  using HashFunction = std::function<std::string(std::string_view)>;

  // What opening found, reported once from the store's queue.
  struct Opening {
    enum class Kind { fresh, intact, damaged, refused };
    Kind kind = Kind::fresh;
    std::size_t lines = 0;                        // whole lines of an intact file
    std::optional<std::size_t> damagedLine;       // the first line that fails, from 0
    std::optional<std::filesystem::path> keptAs;  // where a damaged file was kept
    std::optional<std::string> problem;           // why a file was refused
    // The bytes of a torn last line (an append cut short by a kill or a
    // crash) that were cut off; the chain goes on after the last whole line.
    std::size_t cutBytes = 0;
    std::optional<std::filesystem::path> cutKeptAs;  // where those bytes were kept
    // Lines the last run's quit could not wait for, and where they are.
    std::size_t unwrittenAtLastQuit = 0;
    std::optional<std::filesystem::path> unwrittenKeptAs;
  };
  using OpeningObserver = std::function<void(const Opening&)>;

  // Restores the chain on the store's queue, before any append; never fails.
  AuditLogStore(std::filesystem::path fileURL, std::int64_t maxBytes, HashFunction hash, OpeningObserver onOpened = {});
  // Writes everything queued before it returns.
  ~AuditLogStore();
  AuditLogStore(const AuditLogStore&) = delete;
  AuditLogStore& operator=(const AuditLogStore&) = delete;

  // Both capture their values on the caller's thread and return at once.
  void appendDecision(const SecurityLog::Entry& entry);
  void appendExit(const Uuid& id, std::int32_t exitCode, std::chrono::system_clock::time_point date);

  // Returns once every append requested before the call is carried out.
  // Never call it from work running on the store's queue.
  void flush();

  // A quit's wait: at most `timeout` for the appends requested before. The
  // lines still unwritten then are kept beside the log (`unwrittenURL`, one
  // unchained line each) for the next opening to report; the store waits
  // for nothing more when it is destroyed.
  struct Finish {
    bool finished = true;  // the queue is idle: nothing is being written
    std::size_t unwritten = 0;
    std::optional<std::filesystem::path> keptAs;  // where the unwritten lines went
  };
  Finish finishWithin(std::chrono::milliseconds timeout);
  std::filesystem::path unwrittenURL() const;

  // The live file's decodable lines in file order; waits for nothing queued.
  std::vector<AuditLine> readLines() const;

  // Why a line could not be recorded now, as a sentence that names the file
  // and the repair; nothing when it can. Looks at the file afresh (without
  // blocking, from any thread), so a repair counts at once.
  std::optional<std::string> recordingProblem();
  // Under this much free space the disk counts as full.
  static constexpr std::uint64_t minimumFreeBytes = std::uint64_t{64} * 1024;

  // The first line of the file that an independent reader would reject: a
  // piece that is not one canonical JSON line ending in a line feed (an empty
  // line included), or a break of the chain. Nothing for an intact file or
  // one that cannot be opened.
  static std::optional<std::size_t> firstDamagedLine(const std::filesystem::path& path, const HashFunction& hash);
  const std::filesystem::path& liveURL() const { return fileURL_; }
  std::filesystem::path archiveURL() const;

  // True when the lines form an unbroken chain from the genesis hash.
  static bool verify(const std::vector<AuditLine>& lines, const HashFunction& hash);
  // The position of the first line that breaks the chain, or nothing.
  static std::optional<std::size_t> firstBreak(const std::vector<AuditLine>& lines, const HashFunction& hash);

  static const std::string& genesisHash();
  // The application's chain hash: SHA-256 as 64 lower-case hex digits.
  static std::string sha256Hash(std::string_view bytes);
  // Milliseconds since 1970, rounded to nearest, halves away from zero.
  static std::int64_t millisSince1970(std::chrono::system_clock::time_point time);

  static constexpr std::int64_t defaultMaxBytes = 1'000'000;
  // The longest torn record that opening cuts: far above any line a command
  // makes. A longer piece is damage, kept whole.
  static constexpr std::size_t longestTornRecord = std::size_t{1} << 20;

 private:
  void enqueue(AuditLine line);
  void append(AuditLine line, std::uint64_t ticket);  // on queue_
  void rotateIfNeeded();                              // on queue_
  bool appendData(std::string_view bytes);            // on queue_; true when every byte was written
  Opening restore();                                  // on queue_
  void noteUnwritten(Opening& opening);               // on queue_
  void setOpeningProblem(const std::optional<std::string>& refused, std::optional<std::string> stuck);
  static std::vector<AuditLine> parse(const std::filesystem::path& path);

  struct Scan {
    std::size_t lines = 0;
    std::string lastHash;
    std::int64_t nextSeq = 0;
    std::optional<std::size_t> firstDamage;
    std::uint64_t wholeBytes = 0;  // up to the last whole line
    std::uint64_t tornBytes = 0;   // after it, with no line feed, when nothing is damaged before
    bool tornIsWholeLine = false;  // those bytes are the next line but for its line feed
    bool tornIsOneRecord = false;  // they could be the start of one record
  };
  static Scan scan(int fd, const HashFunction& hash);
  bool mendTornTail(Scan& found, const struct stat& scanned, Opening& opening);  // on queue_

  std::filesystem::path fileURL_;
  std::int64_t maxBytes_;
  HashFunction hash_;
  std::string lastHash_;
  std::int64_t nextSeq_ = 0;
  // What opening left behind; set on the queue, read anywhere. A refused
  // file is opened again before the next line; a damaged one that could not
  // be kept aside refuses every line while it is there.
  std::mutex problemLock_;
  bool openingRefused_ = false;
  std::optional<std::string> stuckDamaged_;
  // The lines asked for and not yet written, by ticket.
  std::mutex pendingLock_;
  std::map<std::uint64_t, AuditLine> pending_;
  std::uint64_t nextTicket_ = 0;
  bool abandoned_ = false;  // a quit stopped waiting; set and read on the caller's thread
  // Last, so that it is destroyed first and its pending work still finds the
  // fields above alive.
  SerialQueue queue_;
};

}  // namespace korvex
