#include "KorvexSafety/Audit/AuditLogStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
// Far above the cap; only keeps a runaway file from exhausting memory.
constexpr std::size_t kReadLimit = std::size_t{256} * 1024 * 1024;

std::string quoted(const std::filesystem::path& path) { return "\u201c" + path.string() + "\u201d"; }

// Why the entry at the live file's place is not ours to write, with the repair.
std::string foreignProblem(const std::filesystem::path& path, const fs::IoError& refusal) {
  std::string what;
  std::string repair = "move it out of the way (Korvex then starts a new log there)";
  switch (refusal.code) {
    case ELOOP:
      what = "is a symbolic link";
      repair = "remove the link (Korvex then starts a new log there)";
      break;
    case EISDIR: what = "is a folder"; break;
    case EPERM:
      what = "belongs to another user";
      repair = "give it back to your user, or " + repair;
      break;
    case EMLINK:
      what = "has a second name (a hard link)";
      repair = "remove its other name";
      break;
    case EACCES:
      what = "can\u2019t be opened (permission denied)";
      repair = "make it readable and writable for your user (chmod u+rw)";
      break;
    case EINVAL:
    case ENXIO: what = "is not a regular file"; break;
    default: what = std::string("can\u2019t be opened (") + std::strerror(refusal.code) + ")"; break;
  }
  return "The audit log can\u2019t record commands \u2014 " + quoted(path) + " " + what +
         ". Nothing runs until it can: " + repair + ", then run the command again.";
}

// Whether `piece` could be the start of one record cut short: an object that
// opens at its first byte and does not close within it. Records the line
// feeds between them were lost from close an object early.
bool isStartOfOneRecord(std::string_view piece) {
  return !piece.empty() && piece.size() <= AuditLogStore::longestTornRecord && piece.front() == '{' &&
         !json::closesAValue(piece);
}

// The cut bytes, beside the log as "<log>.torn" (then "-2", …), never over
// another file; synced before the log is cut.
std::optional<std::filesystem::path> keepTornBytes(const std::filesystem::path& log, std::string_view bytes) {
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path kept = log;
    kept += n == 1 ? std::string(".torn") : ".torn-" + std::to_string(n);
    const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    const bool ok = fs::writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
      ::unlink(kept.c_str());
      return std::nullopt;
    }
    return kept;
  }
  return std::nullopt;
}

std::string fullDiskProblem(const std::filesystem::path& path) {
  return "The audit log can\u2019t record commands \u2014 the disk that holds " + quoted(path) +
         " is full. Nothing runs until it can: free some space, then run the command again.";
}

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

AuditLogStore::AuditLogStore(std::filesystem::path fileURL, std::int64_t maxBytes, HashFunction hash,
                             OpeningObserver onOpened)
    : fileURL_(std::move(fileURL)),
      maxBytes_(maxBytes),
      hash_(std::move(hash)),
      lastHash_(genesisHash()),
      queue_("com.holbrin.korvex.audit") {
  // A large file takes a while to check: never on the caller's thread.
  queue_.async([this, onOpened = std::move(onOpened)] {
    fs::removeStaleTemporaries(fileURL_);
    Opening opening = restore();
    noteUnwritten(opening);
    if (onOpened) onOpened(opening);
  });
}

AuditLogStore::~AuditLogStore() {
  if (!abandoned_) queue_.flush();
}

std::filesystem::path AuditLogStore::unwrittenURL() const {
  std::filesystem::path unwritten = fileURL_;
  unwritten += ".unwritten";
  return unwritten;
}

// Reported once: the lines move on to a name of their own, kept for whoever
// looks into them.
void AuditLogStore::noteUnwritten(Opening& opening) {
  const auto read = fs::readStoreFile(unwrittenURL(), kReadLimit);
  if (!read.ok() && read.status != fs::ReadResult::Status::tooLarge) return;
  for (const char c : read.data) opening.unwrittenAtLastQuit += c == '\n' ? 1 : 0;
  opening.unwrittenKeptAs = fs::setAside(unwrittenURL(), ".reported", /*note=*/false);
  if (!opening.unwrittenKeptAs) opening.unwrittenKeptAs = unwrittenURL();
}

AuditLogStore::Finish AuditLogStore::finishWithin(std::chrono::milliseconds timeout) {
  Finish finish;
  finish.finished = queue_.flushFor(timeout);
  if (finish.finished) return finish;
  abandoned_ = true;
  std::string bytes;
  {
    std::lock_guard guard(pendingLock_);
    finish.unwritten = pending_.size();
    for (const auto& [ticket, line] : pending_) bytes += line.canonicalText() + "\n";
  }
  if (bytes.empty()) return finish;
  // Appended: an earlier quit's lines not yet reported stay.
  const auto opened = fs::openStoreFile(unwrittenURL(), O_WRONLY | O_APPEND | O_CREAT, kFileMode);
  if (opened.ok()) {
    if (fs::writeAll(opened.fd, bytes) && ::fsync(opened.fd) == 0) finish.keptAs = unwrittenURL();
    ::close(opened.fd);
  }
  return finish;
}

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
  enqueue(std::move(line));
}

void AuditLogStore::enqueue(AuditLine line) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard guard(pendingLock_);
    ticket = nextTicket_++;
    pending_.emplace(ticket, line);
  }
  queue_.async([this, line = std::move(line), ticket]() mutable { append(std::move(line), ticket); });
}

void AuditLogStore::appendExit(const Uuid& id, std::int32_t exitCode, std::chrono::system_clock::time_point date) {
  AuditLine line;
  line.kind = AuditLine::Kind::exit;
  line.id = id.toString();
  line.ts = millisSince1970(date);
  line.exit = exitCode;
  enqueue(std::move(line));
}

void AuditLogStore::flush() { queue_.flush(); }

void AuditLogStore::append(AuditLine line, std::uint64_t ticket) {
  // The file refused at opening may have been repaired since: its chain is
  // read again before a line goes after it.
  bool reopen = false;
  {
    std::lock_guard guard(problemLock_);
    reopen = openingRefused_;
  }
  if (reopen) restore();
  line.seq = nextSeq_;
  line.prevHash = lastHash_;
  line.hash = hash_(line.payloadData());
  std::string bytes = line.canonicalText();
  bytes += '\n';
  const bool written = appendData(bytes);
  {
    std::lock_guard guard(pendingLock_);
    pending_.erase(ticket);
  }
  if (!written) return;  // the chain stays where the file is
  lastHash_ = std::move(line.hash);
  nextSeq_ = line.seq + 1;
  // After the line, never before it: a slow rotation holds up no record.
  rotateIfNeeded();
}

void AuditLogStore::rotateIfNeeded() {
  struct stat info {};
  const bool ours = ::lstat(fileURL_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const std::int64_t size = ours ? static_cast<std::int64_t>(info.st_size) : 0;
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
  // Never through a link, never blocking on a FIFO, never a second name.
  const auto opened = fs::openStoreFile(fileURL_, O_WRONLY | O_APPEND);
  if (!opened.ok()) {
    // Only a missing file is created; a file that exists but will not open
    // must never be replaced.
    if (opened.error.code != ENOENT) return false;
    // A missing folder is made private; an existing one is not ours to change.
    fs::ensureDirectory(fileURL_.parent_path(), kFolderMode, /*enforceMode=*/false);
    return !fs::writeAtomically(fileURL_, bytes, kFileMode).has_value();
  }
  const int fd = opened.fd;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && (info.st_mode & 07777) != kFileMode) ::fchmod(fd, kFileMode);
  bool needsLineFeed = false;
  if (ok && info.st_size > 0) {
    // A torn last line gets its line feed first, so the new line stays a
    // line of its own.
    char last = '\n';
    if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') needsLineFeed = true;
  }
  if (ok && !((!needsLineFeed || fs::writeAll(fd, "\n")) && fs::writeAll(fd, bytes))) {
    ok = false;
    // A line written in part (the disk filled up) is cut back to the last
    // whole line, so the file still reads and verifies everywhere.
    (void)::ftruncate(fd, info.st_size);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

void AuditLogStore::setOpeningProblem(const std::optional<std::string>& refused, std::optional<std::string> stuck) {
  std::lock_guard guard(problemLock_);
  openingRefused_ = refused.has_value() || stuck.has_value();
  stuckDamaged_ = std::move(stuck);
}

AuditLogStore::Opening AuditLogStore::restore() {
  Opening opening;
  lastHash_ = genesisHash();
  nextSeq_ = 0;
  const auto opened = fs::openStoreFile(fileURL_, O_RDONLY);
  if (!opened.ok()) {
    if (opened.error.code == ENOENT) {
      setOpeningProblem(std::nullopt, std::nullopt);
      return opening;
    }
    opening.kind = Opening::Kind::refused;
    opening.problem = foreignProblem(fileURL_, opened.error);
    setOpeningProblem(opening.problem, std::nullopt);
    return opening;
  }
  const int fd = opened.fd;
  Scan found = scan(fd, hash_);
  struct stat scanned {};
  const bool statted = ::fstat(fd, &scanned) == 0;
  ::close(fd);
  if (!found.firstDamage && found.tornBytes > 0) {
    if (statted && (found.tornIsWholeLine || found.tornIsOneRecord) && mendTornTail(found, scanned, opening)) {
      opening.cutBytes = found.tornIsWholeLine ? 0 : found.tornBytes;
    } else {
      found.firstDamage = found.lines;  // what cannot be mended is set aside as before
    }
  }
  if (!found.firstDamage) {
    opening.kind = found.lines == 0 ? Opening::Kind::fresh : Opening::Kind::intact;
    opening.lines = found.lines;
    lastHash_ = found.lastHash;
    nextSeq_ = found.nextSeq;
    setOpeningProblem(std::nullopt, std::nullopt);
    return opening;
  }
  // Kept as it is for whoever looks into it; the new chain starts at 0.
  opening.kind = Opening::Kind::damaged;
  opening.damagedLine = found.firstDamage;
  opening.keptAs = fs::setAside(fileURL_, ".damaged", /*note=*/false);
  if (!opening.keptAs) {
    opening.problem = "The audit log can\u2019t record commands \u2014 " + quoted(fileURL_) +
                      " is damaged and could not be kept aside. Nothing runs until it can: move it out of the way "
                      "(Korvex then starts a new log there), then run the command again.";
    setOpeningProblem(std::nullopt, opening.problem);
    return opening;
  }
  setOpeningProblem(std::nullopt, std::nullopt);
  return opening;
}

// The torn piece is cut off, or a whole last line gets its line feed, in the
// same file that was read (nothing was appended since: the queue owns it).
bool AuditLogStore::mendTornTail(Scan& found, const struct stat& scanned, Opening& opening) {
  const auto opened = fs::openStoreFile(fileURL_, O_RDWR);
  if (!opened.ok()) return false;
  const int fd = opened.fd;
  struct stat now {};
  bool ok = ::fstat(fd, &now) == 0 && now.st_ino == scanned.st_ino && now.st_dev == scanned.st_dev &&
            now.st_size == scanned.st_size &&
            static_cast<std::uint64_t>(now.st_size) == found.wholeBytes + found.tornBytes;
  if (ok && found.tornIsWholeLine) {
    ok = ::pwrite(fd, "\n", 1, now.st_size) == 1 && ::fsync(fd) == 0;
    if (!ok) (void)::ftruncate(fd, now.st_size);
  } else if (ok) {
    // Kept beside before the log lets go of them.
    std::string torn(found.tornBytes, '\0');
    ok = ::pread(fd, torn.data(), torn.size(), static_cast<off_t>(found.wholeBytes)) ==
         static_cast<ssize_t>(torn.size());
    if (ok) opening.cutKeptAs = keepTornBytes(fileURL_, torn);
    ok = ok && opening.cutKeptAs && ::ftruncate(fd, static_cast<off_t>(found.wholeBytes)) == 0 && ::fsync(fd) == 0;
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) return false;
  if (found.tornIsWholeLine) {
    // The line is the chain's last now.
    const auto reread = fs::openStoreFile(fileURL_, O_RDONLY);
    if (!reread.ok()) return false;
    const Scan again = scan(reread.fd, hash_);
    ::close(reread.fd);
    if (again.firstDamage || again.tornBytes) return false;
    found.lastHash = again.lastHash;
    found.nextSeq = again.nextSeq;
    found.lines = again.lines;
  }
  return true;
}

std::optional<std::string> AuditLogStore::recordingProblem() {
  std::optional<std::string> found;
  struct stat st {};
  const auto folder = fileURL_.parent_path();
  if (::lstat(fileURL_.c_str(), &st) == 0) {
    if (const auto opened = fs::openStoreFile(fileURL_, O_WRONLY | O_APPEND); opened.ok())
      ::close(opened.fd);
    else
      found = foreignProblem(fileURL_, opened.error);
  }
  struct statvfs space {};
  if (!found && ::statvfs(folder.c_str(), &space) == 0 &&
      static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < minimumFreeBytes)
    found = fullDiskProblem(fileURL_);

  if (found) return found;
  // A damaged file that could not be kept aside stays refused while it is there.
  std::lock_guard guard(problemLock_);
  if (stuckDamaged_ && fs::exists(fileURL_)) return stuckDamaged_;
  return std::nullopt;
}

std::vector<AuditLine> AuditLogStore::parse(const std::filesystem::path& path) {
  std::vector<AuditLine> lines;
  auto read = fs::readStoreFile(path, kReadLimit);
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

// One pass over the file, a chunk at a time: a 100 MB file costs its reading
// and hashing, never a copy of it in memory.
AuditLogStore::Scan AuditLogStore::scan(int fd, const HashFunction& hash) {
  Scan out;
  out.lastHash = genesisHash();
  std::string pending;
  std::vector<char> buffer(1 << 20);
  // Whether the piece is the chain's next line, exactly in canonical text: a
  // reader that hashes what it reads, or compares it with a transcript, must
  // see the same bytes.
  auto nextLine = [&](std::string_view piece) -> std::optional<AuditLine> {
    std::optional<AuditLine> line;
    if (!piece.empty() && text::isValidUtf8(piece)) {
      if (auto value = json::tryParse(piece)) {
        try {
          line = AuditLine::fromJson(*value);
        } catch (const json::JsonError&) {
        }
      }
    }
    if (!line || line->canonicalText() != piece || line->seq != static_cast<std::int64_t>(out.lines) ||
        line->prevHash != out.lastHash || hash(line->payloadData()) != line->hash)
      return std::nullopt;
    return line;
  };
  auto take = [&](std::string_view piece) {
    const auto line = nextLine(piece);
    if (!line) {
      out.firstDamage = out.lines;
      return false;
    }
    out.lastHash = line->hash;
    out.nextSeq = line->seq + 1;
    ++out.lines;
    out.wholeBytes += piece.size() + 1;
    return true;
  };
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      out.firstDamage = out.lines;  // what cannot be read cannot be trusted
      return out;
    }
    if (n == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    for (std::size_t lf; (lf = chunk.find('\n')) != std::string_view::npos; chunk.remove_prefix(lf + 1)) {
      bool whole;
      if (pending.empty()) {
        whole = take(chunk.substr(0, lf));
      } else {
        pending.append(chunk.substr(0, lf));
        whole = take(pending);
        pending.clear();
      }
      if (!whole) return out;
    }
    pending.append(chunk);
  }
  // A last piece without its line feed, with nothing after it: the trace of
  // an append that was cut short. A whole line lacks only its line feed.
  if (!pending.empty()) {
    out.tornBytes = pending.size();
    out.tornIsWholeLine = nextLine(pending).has_value();
    out.tornIsOneRecord = !out.tornIsWholeLine && isStartOfOneRecord(pending);
  }
  return out;
}

std::optional<std::size_t> AuditLogStore::firstDamagedLine(const std::filesystem::path& path,
                                                           const HashFunction& hash) {
  const auto opened = fs::openStoreFile(path, O_RDONLY);
  if (!opened.ok()) return std::nullopt;
  const Scan found = scan(opened.fd, hash);
  ::close(opened.fd);
  if (!found.firstDamage && found.tornBytes > 0) return found.lines;
  return found.firstDamage;
}

std::optional<std::size_t> AuditLogStore::firstBreak(const std::vector<AuditLine>& lines, const HashFunction& hash) {
  const std::string* expected = &genesisHash();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const AuditLine& line = lines[i];
    if (line.seq != static_cast<std::int64_t>(i) || line.prevHash != *expected ||
        hash(line.payloadData()) != line.hash) {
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
