#pragma once
// Owns "security-audit.jsonl": appends one hash-chained line per decision and
// exit on a serial queue of its own, rotates the file to ".1" at a size cap,
// restores the chain from the file when opened, reads lines back and checks a
// chain. The chain moves only when a line or a rotation really reached the
// disk, so a failed write never leaves a file that cannot verify again.
// The file holds every command in the clear: the folder is kept 0700 and the
// live file, its archive and temporary files 0600.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/AuditLine.hpp"
#include "KorvexSafety/SecurityLog.hpp"
#include "Platform/Concurrency.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

class AuditLogStore final {
 public:
  using HashFunction = std::function<std::string(std::string_view)>;

  // Restores the chain from the file on the caller's thread; never fails.
  AuditLogStore(std::filesystem::path fileURL, std::int64_t maxBytes, HashFunction hash);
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

  // The live file's decodable lines in file order; waits for nothing queued.
  std::vector<AuditLine> readLines() const;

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

 private:
  void append(AuditLine line);  // on queue_
  void rotateIfNeeded();        // on queue_
  bool appendData(std::string_view bytes);  // on queue_; true when every byte was written
  static std::vector<AuditLine> parse(const std::filesystem::path& path);

  std::filesystem::path fileURL_;
  std::int64_t maxBytes_;
  HashFunction hash_;
  std::string lastHash_;
  std::int64_t nextSeq_ = 0;
  // Last, so that it is destroyed first and its pending work still finds the
  // fields above alive.
  SerialQueue queue_;
};

}  // namespace korvex
