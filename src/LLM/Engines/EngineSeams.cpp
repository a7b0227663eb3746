/*
 * Fetches a release archive into a scratch file, unpacks it with libarchive, records SHA-256
 * digests of its files in a JSON seal, checks a binary against that seal, and renames without
 * replacing. The classes hold no state in common: what one leaves on disk is what the next one
 * reads, and the caller carries the paths between them. A seal has to be written before verify can
 * answer Valid. Download, extraction, sealing and moving report failure by throwing, with the
 * errno kept where there is one, while verify answers with a verdict.
 */
#include "LLM/Engines/EngineSeams.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Http.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace stdfs = std::filesystem;

namespace {

// Keeps the errno value in the generic category, so a handler can still tell a full disk (ENOSPC)
// from other failures.
[[noreturn]] void throwErrno(int code, const std::string& what) {
  throw std::system_error(code, std::generic_category(), what);
}

// Release downloads hop to a storage host: any https hop is followed, plain
// http only within the first address's origin (a loopback test server).
http::Session downloadSession() {
  http::Session session;
  session.redirectPolicy = [](const std::string& from, const std::string& to) {
    return to.rfind("https://", 0) == 0 || http::originOf(from) == http::originOf(to);
  };
  return session;
}

// A path inside the tree: relative, and no component that climbs out.
bool staysInside(const stdfs::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  // Counts how deep the path is after each component. "a/../b" goes 1, 0, 1 and passes;
  // "a/../../b" reaches -1 at the second ".." and is refused, although it goes down again
  // afterwards.
  int depth = 0;
  for (const auto& part : relative) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

// A link target that only ever descends: with every link of the tree so,
// no chain of links resolves outside it.
bool descends(const stdfs::path& target) {
  // Stricter than staysInside: "a/../b" is refused too, because "a" may itself be a link, and ".."
  // would then climb from wherever that link leads.
  if (target.empty() || target.is_absolute()) return false;
  for (const auto& part : target)
    if (part == "..") return false;
  return true;
}

}  // namespace

// Streams the body straight to disk, with the size limit tested twice: on the announced length and
// on the bytes that really arrive. The returned file belongs to the caller, who must move or
// delete it.
EngineDownloadResult SystemEngineDownloader::download(const std::string& url, const stdfs::path& folder,
                                                      std::int64_t maxBytes,
                                                      const std::function<void(double)>& onProgress,
                                                      std::stop_token stop) {
  const auto target = folder / (".download-" + Uuid::random().toString() + ".part");
  // O_EXCL makes an existing name an error instead of reusing that file, and 0600 keeps the
  // unfinished archive private to the user.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throwErrno(errno, "Could not create " + target.string());
  std::int64_t written = 0;
  std::int64_t expected = 0;
  // From here on the descriptor and the scratch file must be released on failure, so everything
  // that can throw after the open stays inside this block.
  try {
    http::Request request;
    request.url = url;
    request.timeout = std::chrono::milliseconds(60'000);
    http::Handlers handlers;
    handlers.onResponse = [&](const http::Response& head) {
      if (auto length = head.header("Content-Length")) {
        try {
          expected = std::stoll(*length);
        } catch (...) {
          // An unreadable length counts as unknown: no progress is reported, but the limit in
          // onData still holds.
          expected = 0;
        }
        // Refuses an oversized archive on its headers, before any of the body is written.
        if (expected > maxBytes) throw http::Error(http::Error::Code::responseTooLarge, "The archive is too large.");
      }
      return true;
    };
    handlers.onData = [&](std::string_view bytes) {
      // Counted before the write, so the block that crosses the limit never reaches the disk. With
      // a limit of 100 and 90 written, a block of 20 makes 110 and throws, leaving 90 in the file.
      written += std::int64_t(bytes.size());
      if (written > maxBytes) throw http::Error(http::Error::Code::responseTooLarge, "The archive is too large.");
      if (!fs::writeAll(fd, bytes)) throwErrno(errno, "Could not write " + target.string());
      if (expected > 0 && onProgress) onProgress(double(written) / double(expected));
      return true;
    };
    http::perform(downloadSession(), request, stop, handlers);
    // Write errors that the kernel held back, such as a full disk, show up here rather than after
    // the path has been handed out.
    if (::fsync(fd) != 0) throwErrno(errno, "Could not write " + target.string());
    ::close(fd);
  } catch (...) {
    ::close(fd);
    ::unlink(target.c_str());
    // Passes on the original exception, so an errno thrown above still reaches the caller.
    throw;
  }
  return {target};
}

std::string SystemEngineDownloader::fetchText(const std::string& url) {
  http::Request request;
  request.url = url;
  request.timeout = std::chrono::milliseconds(20'000);
  auto response = http::fetch(downloadSession(), request, {}, 1u << 20);
  return text::repairUtf8(response.body);
}

// Works entry by entry: read the header, check it, rewrite its paths to lie under `into`, write
// the header, copy the data, finish the entry. When it throws, whatever was unpacked before stays
// in `into`, and clearing it is the caller's task.
void SystemEngineExtractor::extract(const stdfs::path& archivePath, const stdfs::path& into) {
  if (auto error = fs::ensureDirectory(into, 0700, false))
    throw std::system_error(error->code, std::generic_category(), error->message);
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
  if (!reader || !writer) throw std::runtime_error("tar extraction failed");
  // Only the filters and formats enabled here are recognised; an archive of another kind fails at
  // the open or at the first header.
  archive_read_support_filter_zstd(reader.get());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_none(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  // No owners, modes beyond 0755, ACLs or attributes from the archive. Names
  // are checked below and then put under `into` (an absolute path, so
  // libarchive's own absolute-name and link-component checks would refuse
  // every entry of a home reached through a link): relative names without
  // "..", and links that only descend, so nothing resolves outside the tree.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  // Always throws, so the code after a call to it may rely on the check having passed. The
  // writer's error is looked at first, then the reader's; ENOSPC leaves as a system_error so that
  // a full disk stays recognisable, the rest as a runtime_error.
  auto fail = [&](const std::string& why) -> void {
    const int code = archive_errno(writer.get()) ? archive_errno(writer.get()) : archive_errno(reader.get());
    if (code == ENOSPC) throwErrno(ENOSPC, why);
    throw std::runtime_error("tar extraction failed: " + why);
  };
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    fail(text::repairUtf8(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "unreadable"));
  std::int64_t total = 0;
  std::size_t entries = 0;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // libarchive's status codes fall as they get worse, with ARCHIVE_WARN above ARCHIVE_FAILED and
    // ARCHIVE_FATAL. Comparing with "less than ARCHIVE_WARN" lets warnings pass and stops at real
    // failures; the same test is used below.
    if (status < ARCHIVE_WARN)
      fail(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "bad header");
    if (++entries > maxEntries) fail("too many entries");
    // Without a name the locale can spell, the bytes as stored.
    const char* rawName = archive_entry_pathname(entry);
    if (!rawName) rawName = archive_entry_pathname_utf8(entry);
    // An entry without any name becomes an empty path, which descends refuses.
    const stdfs::path name = rawName ? rawName : "";
    if (!descends(name)) fail("an entry leaves the folder: " + text::repairUtf8(name.string()));
    const auto type = archive_entry_filetype(entry);
    // Keeps device nodes, pipes and sockets out of the tree.
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
      fail("an entry is neither a file, a folder nor a link");
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // A symbolic link's target is checked but left as stored, since it resolves from the link's
      // own folder.
      if (!target || !descends(target)) fail("a link leaves the folder: " + text::repairUtf8(name.string()));
    }
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      if (!descends(hardlink)) fail("a link leaves the folder: " + text::repairUtf8(name.string()));
      // Unlike a symbolic link, a hard link names its target from the archive's root, so it needs
      // the same prefix as the entry's own path.
      archive_entry_set_hardlink(entry, (into / hardlink).c_str());
    }
    // Adds the size declared in the header, so the limit of 16 GiB is tested before this entry's
    // data is written.
    total += archive_entry_size(entry);
    if (total > maxUnpackedBytes) fail("the archive unpacks to too much");
    archive_entry_set_pathname(entry, (into / name).c_str());
    // Drops the set-id and sticky bits and write access for group and others: 04777 becomes 0755
    // and 0666 becomes 0644. verify later refuses a binary or folder that others can write to.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_uid(entry, ::geteuid());
    archive_entry_set_gid(entry, ::getegid());
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) fail(archive_error_string(writer.get()));
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      while (true) {
        const int r = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN)
          fail(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "bad data");
        // The offset is passed along with the block, so the gaps of a sparse file stay in their
        // places.
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
          fail(archive_error_string(writer.get()));
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) fail(archive_error_string(writer.get()));
  }
  // libarchive puts off some folder permissions and times until the close, so errors can still
  // appear here.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) fail(archive_error_string(writer.get()));
}

std::vector<stdfs::path> SystemEngineExtractor::elfFiles(const stdfs::path& folder) const {
  std::vector<stdfs::path> out;
  std::error_code error;
  for (auto it = stdfs::recursive_directory_iterator(folder, error);
       !error && it != stdfs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code statError;
    // is_regular_file follows links, so a link to a regular file has to be ruled out separately.
    if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
    // Should the path have been swapped since the test above, O_NOFOLLOW refuses a link and
    // O_NONBLOCK keeps a pipe from blocking the open.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    char magic[4] = {};
    const bool elf = ::read(fd, magic, 4) == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
                     magic[3] == 'F';
    ::close(fd);
    if (elf) out.push_back(it->path());
  }
  return out;
}

void SystemCodeSigningVerifier::seal(const stdfs::path& root, const std::vector<stdfs::path>& files) {
  json::OrderedJson digests = json::OrderedJson::object();
  for (const auto& file : files) {
    auto digest = crypto::sha256FileHex(file.string());
    if (!digest) throwErrno(EIO, "Could not read " + file.string());
    // Keyed by the path relative to the root with forward slashes, the form verify looks up. The
    // tree can therefore be moved after sealing without making the seal stale.
    digests[text::repairUtf8(stdfs::relative(file, root).generic_string())] = *digest;
  }
  json::OrderedJson document;
  document["files"] = digests;
  // A failure without an errno is reported as EIO, so the exception never carries the code for
  // success.
  if (auto failure = fs::writeAtomically(root / sealName, json::dump(document), 0600))
    throwErrno(failure->code ? failure->code : EIO, failure->message);
}

// Tests where the binary lies and who may change it before reading the seal, and hashes the file
// last, when the seal is known to name it.
CodeSignVerdict SystemCodeSigningVerifier::verify(const stdfs::path& root, const stdfs::path& binary) const {
  using namespace CodeSignVerdicts;
  const uid_t me = ::geteuid();
  auto safe = [&](const stdfs::path& path, bool folder) {
    struct stat info {};
    // lstat does not follow links, so a link in place of the binary or of a folder fails the type
    // test.
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return false;
    return info.st_uid == me && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  const auto relative = binary.lexically_relative(root);
  if (relative.empty() || !staysInside(relative)) return NotSealed{"The engine lies outside its folder."};
  if (!safe(binary, false)) return NotSealed{"The engine binary could be changed by another user."};
  // Every folder from the binary's up to the engine root above `root`.
  for (auto folder = binary.parent_path();; folder = folder.parent_path()) {
    if (!safe(folder, true)) return NotSealed{"A folder of the engine could be changed by another user."};
    // For a root of /d/engine/1 and the binary /d/engine/1/bin/x, the folders checked are bin, 1
    // and engine. The second condition ends the walk at the file system's root, whose parent is
    // itself.
    if (folder == root.parent_path() || folder == folder.parent_path()) break;
  }
  const auto sealFile = fs::readStoreFile(root / sealName, 4u << 20);
  // A seal that is absent, unreadable or over 4 MiB gives the same verdict as one that does not
  // parse, so the caller sees one case for all of them.
  if (!sealFile.ok()) return NoSeal{};
  const auto document = json::tryParse(sealFile.data, {4u << 20, 8});
  if (!document || !document->is_object() || !document->contains("files") || !(*document)["files"].is_object())
    return NoSeal{};
  const auto& files = (*document)["files"];
  const auto entry = files.find(relative.generic_string());
  if (entry == files.end() || !entry->is_string()) return NotSealed{"The seal does not name the engine binary."};
  const auto digest = crypto::sha256FileHex(binary.string());
  if (!digest) return NotSealed{"The engine binary cannot be read."};
  if (*digest != entry->get<std::string>()) return Mismatch{*digest};
  return Valid{};
}

void SystemEngineFileMover::move(const stdfs::path& from, const stdfs::path& to) {
  // An existing target is an error here, so a folder already in place is not overwritten.
  if (auto failure = fs::renameNoReplace(from, to)) throwErrno(failure->code ? failure->code : EIO, failure->message);
}

}  // namespace korvex
