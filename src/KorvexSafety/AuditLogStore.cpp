#include "KorvexSafety/AuditLogStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
// Far above the cap; only keeps a runaway file from exhausting memory.
constexpr std::size_t kReadLimit = 256u * 1024 * 1024;

}  // namespace

const std::string& AuditLogStore::genesisHash() {
  static const std::string genesis(64, '0');
  return genesis;
}

std::string AuditLogStore::sha256Hash(std::string_view bytes) { return crypto::sha256Hex(bytes); }

std::int64_t AuditLogStore::millisSince1970(std::chrono::system_clock::time_point time) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
}

AuditLogStore::AuditLogStore(std::filesystem::path fileURL, std::int64_t maxBytes, HashFunction hash)
    : fileURL_(std::move(fileURL)),
      maxBytes_(maxBytes),
      hash_(std::move(hash)),
      lastHash_(genesisHash()),
      queue_("com.holbrin.korvex.audit") {
  fs::removeStaleTemporaries(fileURL_);
  const auto lines = parse(fileURL_);
  if (!lines.empty()) {
    lastHash_ = lines.back().hash;
    nextSeq_ = lines.back().seq + 1;
  }
}

AuditLogStore::~AuditLogStore() { queue_.flush(); }

std::filesystem::path AuditLogStore::archiveURL() const {
  std::filesystem::path archive = fileURL_;
  archive += ".1";
  return archive;
}

void AuditLogStore::appendDecision(const SecurityLog::Entry& entry) {
  AuditLine line;
  line.kind = AuditLine::Kind::decision;
  line.id = entry.id.toString();
  line.ts = millisSince1970(entry.date);
  line.command = text::repairUtf8(entry.command);
  line.tier = rawValue(entry.tier);
  line.ai = entry.aiAuthored;
  line.decision = std::string(SecurityLog::text(entry.decision));
  if (entry.sessionID) line.session = entry.sessionID->toString();
  queue_.async([this, line = std::move(line)]() mutable { append(std::move(line)); });
}

void AuditLogStore::appendExit(const Uuid& id, std::int32_t exitCode, std::chrono::system_clock::time_point date) {
  AuditLine line;
  line.kind = AuditLine::Kind::exit;
  line.id = id.toString();
  line.ts = millisSince1970(date);
  line.exit = exitCode;
  queue_.async([this, line = std::move(line)]() mutable { append(std::move(line)); });
}

void AuditLogStore::flush() { queue_.flush(); }

void AuditLogStore::append(AuditLine line) {
  rotateIfNeeded();
  line.seq = nextSeq_;
  line.prevHash = lastHash_;
  line.hash = hash_(line.payloadData());
  std::string bytes = line.canonicalText();
  bytes += '\n';
  if (!appendData(bytes)) return;  // the chain stays where the file is
  lastHash_ = std::move(line.hash);
  nextSeq_ = line.seq + 1;
}

void AuditLogStore::rotateIfNeeded() {
  struct stat info {};
  const std::int64_t size = ::stat(fileURL_.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  if (size < maxBytes_) return;
  const auto archive = archiveURL();
  ::unlink(archive.c_str());
  // A failed move leaves the lines in the live file, so the chain goes on
  // there; the next line tries the rotation again.
  if (::rename(fileURL_.c_str(), archive.c_str()) != 0) return;
  lastHash_ = genesisHash();
  nextSeq_ = 0;
}

bool AuditLogStore::appendData(std::string_view bytes) {
  const int fd = ::open(fileURL_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file is created; a file that exists but will not open
    // must never be replaced.
    if (errno != ENOENT) return false;
    // A missing folder is made private; an existing one is not ours to change.
    fs::ensureDirectory(fileURL_.parent_path(), kFolderMode, /*enforceMode=*/false);
    return !fs::writeAtomically(fileURL_, bytes, kFileMode).has_value();
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && (info.st_mode & 07777) != kFileMode) ::fchmod(fd, kFileMode);
  bool needsLineFeed = false;
  if (ok && info.st_size > 0) {
    // A torn last line (a crash mid-write) gets its line feed first, so the
    // new line stays a line of its own.
    char last = '\n';
    if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') needsLineFeed = true;
  }
  ok = ok && (!needsLineFeed || fs::writeAll(fd, "\n")) && fs::writeAll(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::vector<AuditLine> AuditLogStore::parse(const std::filesystem::path& path) {
  std::vector<AuditLine> lines;
  auto read = fs::readCapped(path, kReadLimit);
  if (!read.ok() && read.status != fs::ReadResult::Status::tooLarge) return lines;
  // Line by line: one damaged line (a torn multi-byte character, say) costs
  // that line, never the file.
  for (std::string_view piece : text::split(read.data, '\n')) {
    if (piece.empty() || !text::isValidUtf8(piece)) continue;
    auto value = json::tryParse(piece);
    if (!value) continue;
    try {
      lines.push_back(AuditLine::fromJson(*value));
    } catch (const json::JsonError&) {
    }
  }
  return lines;
}

std::vector<AuditLine> AuditLogStore::readLines() const { return parse(fileURL_); }

std::optional<std::size_t> AuditLogStore::firstBreak(const std::vector<AuditLine>& lines, const HashFunction& hash) {
  const std::string* expected = &genesisHash();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const AuditLine& line = lines[i];
    if (line.seq != static_cast<std::int64_t>(i) || line.prevHash != *expected || hash(line.payloadData()) != line.hash) {
      return i;
    }
    expected = &line.hash;
  }
  return std::nullopt;
}

bool AuditLogStore::verify(const std::vector<AuditLine>& lines, const HashFunction& hash) {
  return !firstBreak(lines, hash).has_value();
}

}  // namespace korvex
