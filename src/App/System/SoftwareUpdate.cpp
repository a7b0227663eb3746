/*
 * Brings a release from a signed feed onto the disk in two stages that a caller runs separately.
 * fetchRelease() downloads the feed and its signature and hands both to readSignedFeed(), which
 * returns a Release only after verification. install() takes such a Release, compares the
 * downloaded archive with its checksum, unpacks it into a staging folder inside the prefix and
 * lets replaceInstalled() swap the files in. Failures that are foreseen travel back as a Failure
 * with a readable reason, and the functions share no state beyond their arguments.
 */
#include "App/System/SoftwareUpdate.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <vector>

#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Http.hpp"
#include "Platform/Json.hpp"

namespace korvex::SoftwareUpdate {
namespace {

namespace stdfs = std::filesystem;

// Compares spelling only: the disk is not asked and symlinks are not resolved. The slash added to
// the folder keeps "/usr2/bin/x" from counting as under "/usr". An empty folder contains nothing.
bool isUnder(const stdfs::path& path, const stdfs::path& folder) {
  const auto p = path.lexically_normal().string();
  auto f = folder.lexically_normal().string();
  if (f.empty()) return false;
  if (f.back() != '/') f += '/';
  return p.starts_with(f);
}

// Cuts the text at the first '-' or '+', then turns each piece between dots into a number:
// "1.10.2-rc1" gives 1, 10, 2.
std::vector<long long> numbers(std::string_view version) {
  version = version.substr(0, version.find_first_of("-+"));
  std::vector<long long> parts;
  while (!version.empty()) {
    const std::size_t dot = version.find('.');
    const std::string_view piece = version.substr(0, dot);
    // from_chars leaves n alone when the piece has no leading digit or does not fit a long long,
    // so such a piece counts as 0, while "3b" counts as 3.
    long long n = 0;
    std::from_chars(piece.data(), piece.data() + piece.size(), n);
    parts.push_back(n);
    version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
  }
  return parts;
}

// Six random bytes make twelve hex digits, enough that leftovers of an earlier run do not collide
// with a new name in practice.
std::string uniqueSuffix() { return crypto::hexEncode(crypto::randomBytes(6)); }

// Returns the body only for status 200; otherwise it writes a sentence to `error` and returns
// nothing. Standard exceptions end here and become that sentence too, so callers need no try
// block.
std::optional<std::string> fetchBounded(const std::string& url, std::size_t maxBytes, std::stop_token stop,
                                        std::string& error) {
  try {
    http::Request request;
    request.url = url;
    request.timeout = std::chrono::seconds(30);
    const auto response = http::fetch(http::Session{}, request, stop, maxBytes);
    if (response.head.status != 200) {
      error = "The update server answered " + std::to_string(response.head.status) + ".";
      return std::nullopt;
    }
    return response.body;
  } catch (const std::exception& e) {
    error = std::string("The update server could not be reached: ") + e.what();
    return std::nullopt;
  }
}

// Holds the whole file in memory while hashing, capped at the archive's own limit. A failed read
// gives no digest, which sameContents() takes as a difference.
std::optional<std::string> fileDigest(const stdfs::path& file) {
  const fs::ReadResult read = fs::readCapped(file, maxArchiveBytes);
  if (!read.ok()) return std::nullopt;
  return crypto::sha256Hex(read.data);
}

}  // namespace

// Folders are compared in two passes. The first walks `a` and looks for its files and folders at
// the same relative paths in `b`; the second only counts the files of `b`, which catches extras:
// with three matching files in `a` and four in `b`, 3 is not 4 and the answer is false.
bool sameContents(const stdfs::path& a, const stdfs::path& b) {
  std::error_code error;
  if (stdfs::is_regular_file(a, error)) {
    const auto da = fileDigest(a), db = fileDigest(b);
    // Both digests must exist: comparing the optionals alone would make two unreadable files
    // equal.
    return da && db && *da == *db;
  }
  if (!stdfs::is_directory(a, error) || !stdfs::is_directory(b, error)) return false;
  std::size_t count = 0;
  for (stdfs::recursive_directory_iterator it(a, error), end; !error && it != end; it.increment(error)) {
    const stdfs::path relative = stdfs::relative(it->path(), a, error);
    if (it->is_regular_file(error)) {
      ++count;
      if (!sameContents(it->path(), b / relative)) return false;
    } else if (it->is_directory(error) && !stdfs::is_directory(b / relative, error)) {
      return false;
    }
  }
  std::size_t copied = 0;
  for (stdfs::recursive_directory_iterator it(b, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) ++copied;
  return !error && count == copied;
}

// /usr is tested first, so it wins even when the home folder itself lies below it. An empty home
// contains nothing and therefore also gives packageManager.
InstallKind installKind(const stdfs::path& executable, const stdfs::path& home) {
  if (isUnder(executable, "/usr") || !isUnder(executable, home)) return InstallKind::packageManager;
  return InstallKind::user;
}

// "/home/u/.local/bin/korvex" gives "/home/u/.local"; "/home/u/build/korvex" gives nothing, and
// without a prefix there is no place to install to.
std::optional<stdfs::path> userPrefix(const stdfs::path& executable) {
  const stdfs::path folder = executable.parent_path();
  if (folder.filename() != "bin") return std::nullopt;
  return folder.parent_path();
}

// The shorter list is padded with zeros before the vectors are compared, so "1.2" and "1.2.0" are
// equal and neither is newer. Without the padding the longer one would win.
bool isNewer(std::string_view candidate, std::string_view current) {
  auto a = numbers(candidate), b = numbers(current);
  const std::size_t n = std::max(a.size(), b.size());
  a.resize(n, 0);
  b.resize(n, 0);
  return a > b;
}

std::variant<Release, Failure> readSignedFeed(std::string_view feed, std::string_view signatureBase64,
                                              std::string_view publicKeyBase64) {
  const auto key = crypto::base64Decode(publicKeyBase64);
  std::string trimmedSignature(signatureBase64);
  // A text file commonly ends in a newline, which is not part of the base64. The cast is needed
  // because isspace() is undefined for negative char values.
  while (!trimmedSignature.empty() && std::isspace(static_cast<unsigned char>(trimmedSignature.back())))
    trimmedSignature.pop_back();
  const auto signature = crypto::base64Decode(trimmedSignature);
  // Evaluated left to right, so the decoded values are dereferenced only once they exist and have
  // Ed25519's sizes.
  if (!key || key->size() != 32 || !signature || signature->size() != 64 ||
      !crypto::ed25519Verify(*key, feed, *signature))
    return Failure{"The update feed\u2019s signature does not verify; it was ignored."};
  try {
    const json::Json document = json::parse(feed, json::Limits{maxFeedBytes, 16});
    Release release{json::requireString(document, "version"), json::requireString(document, "url"),
                    json::requireString(document, "sha256"), json::optionalString(document, "notes").value_or("")};
    const auto digest = crypto::hexDecode(release.sha256);
    const auto origin = http::originOf(release.url);
    // Plain http is enough: the archive is believed for its signed checksum.
    const bool web = release.url.starts_with("https://") || release.url.starts_with("http://");
    // A SHA-256 digest is 32 bytes. install() decodes this text again without checking the result,
    // so this test must stay.
    if (!digest || digest->size() != 32 || !origin || !web) return Failure{"The update feed names no usable archive."};
    return release;
  } catch (const std::exception&) {
    return Failure{"The update feed could not be read."};
  }
}

std::variant<Release, Failure> fetchRelease(const std::string& url, std::stop_token stop,
                                            std::string_view publicKeyBase64) {
  std::string error;
  const auto feed = fetchBounded(url, maxFeedBytes, stop, error);
  if (!feed) return Failure{error};
  // The base64 of 64 bytes is 88 characters, so 1024 leaves ample room for a genuine signature.
  const auto signature = fetchBounded(url + ".sig", 1024, stop, error);
  if (!signature) return Failure{error};
  return readSignedFeed(*feed, *signature, publicKeyBase64);
}

namespace {

// libarchive answers a warning (a member name the locale cannot spell, say)
// beside success: the entry was still read or written.
bool succeeded(int status) { return status == ARCHIVE_OK || status == ARCHIVE_WARN; }

// Copies members from reader to writer until the archive ends. Each turn checks the member's kind
// and name before any of it is written, then writes its header, data and end. `created` is filled
// for unpack(), which removes those paths after a failure.
std::optional<Failure> unpackInto(archive* reader, archive* writer, const stdfs::path& into,
                                  std::vector<stdfs::path>& created) {
  archive_entry* entry = nullptr;
  int status;
  while (succeeded(status = archive_read_next_header(reader, &entry))) {
    // Without a name the locale can spell, the bytes as stored.
    const char* stored = archive_entry_pathname(entry);
    if (!stored) stored = archive_entry_pathname_utf8(entry);
    if (!stored) return Failure{"The update archive is damaged."};
    const std::string name = stored;
    const auto type = archive_entry_filetype(entry);
    // A list of what is allowed: symlinks, devices, sockets and pipes are turned down before the
    // writer sees them.
    if (type != AE_IFREG && type != AE_IFDIR) return Failure{"The update archive holds an entry of an unsafe kind."};
    // Entries are placed under `into` by an absolute name, so the archive's
    // own must be relative and stay inside.
    const stdfs::path relative(name);
    bool inside = !name.empty() && relative.is_relative();
    // Looks at whole path components, so "a/../b" is refused while "a..b" is an ordinary name.
    for (const auto& part : relative) inside = inside && part != "..";
    if (!inside) return Failure{"The update archive holds a path that leaves its folder."};
    // Only the first component is recorded, and only if it was not there before: "bin/korvex"
    // records bin under `into`, and later members below bin add nothing. Recording comes before
    // writing, so a member that fails halfway is covered.
    const stdfs::path top = into / *relative.begin();
    std::error_code ec;
    if (std::find(created.begin(), created.end(), top) == created.end() && !stdfs::exists(top, ec))
      created.push_back(top);
    archive_entry_set_pathname(entry, (into / name).c_str());
    // The mask drops the setuid, setgid and sticky bits and write access for group and others:
    // 04777 becomes 0755 and 0666 becomes 0644.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (!succeeded(archive_write_header(writer, entry)))
      return Failure{std::string("The update archive could not be unpacked: ") + archive_error_string(writer)};
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r;
    // Passing on each block's offset keeps the gaps of a sparse file. An empty file has no blocks
    // and goes straight to ARCHIVE_EOF.
    while (succeeded(r = archive_read_data_block(reader, &block, &size, &offset)))
      if (!succeeded(static_cast<int>(archive_write_data_block(writer, block, size, offset))))
        return Failure{"The update archive could not be written out."};
    if (r != ARCHIVE_EOF) return Failure{"The update archive is damaged."};
    // Closes the member before the next header, so an error that shows only at its end still fails
    // the unpack.
    if (!succeeded(archive_write_finish_entry(writer))) return Failure{"The update archive could not be written out."};
  }
  // Only ARCHIVE_EOF means the archive was read to its end; another status here means reading
  // broke off early.
  if (status != ARCHIVE_EOF) return Failure{"The update archive is damaged."};
  return std::nullopt;
}

}  // namespace

std::optional<Failure> unpack(const std::string& archive, const stdfs::path& into) {
  // The parameter hides libarchive's type of the same name, hence `struct archive`.
  std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Absolute names are not forbidden to the writer, because unpackInto() itself places each member
  // under `into` by its full path.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  // libarchive reads straight from the string's memory, so the string must outlive the reader.
  if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK)
    return Failure{"The update archive could not be opened."};
  std::vector<stdfs::path> created;
  auto failure = unpackInto(reader.get(), writer.get(), into, created);
  if (failure) {
    // A failed unpack leaves nothing of itself behind.
    writer.reset();
    // The writer had to be freed first: closing it applies folder modes and times it had put off,
    // which belongs before the removal.
    std::error_code ec;
    for (const auto& path : created) stdfs::remove_all(path, ec);
  }
  return failure;
}

// Resources are swapped first because that step can be undone while the old folder is kept; the
// binary's rename comes last and settles the update.
std::optional<Failure> replaceInstalled(const stdfs::path& newBinary, const stdfs::path& newResources,
                                        const stdfs::path& prefix) {
  std::error_code error;
  struct stat st {};
  // lstat() does not follow links, so a symlink in place of the binary is refused, as is a file
  // without its owner's execute bit.
  if (::lstat(newBinary.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0 ||
      !stdfs::is_directory(newResources, error))
    return Failure{"The update archive does not hold a Korvex installation."};
  fs::ensureDirectory(prefix / "bin", 0700, false);
  fs::ensureDirectory(prefix / "share", 0700, false);
  // Everything is staged on the prefix's file system first, so the swaps
  // below are renames that cannot leave a half-written file.
  const std::string suffix = uniqueSuffix();
  const stdfs::path binaryTemp = prefix / "bin" / (".korvex.update-" + suffix);
  const stdfs::path resourcesTemp = prefix / "share" / (".korvex.update-" + suffix);
  const stdfs::path resourcesOld = prefix / "share" / (".korvex.old-" + suffix);
  const auto cleanUp = [&] {
    stdfs::remove(binaryTemp, error);
    stdfs::remove_all(resourcesTemp, error);
  };
  stdfs::copy_file(newBinary, binaryTemp, error);
  if (!error) stdfs::copy(newResources, resourcesTemp, stdfs::copy_options::recursive, error);
  if (error) {
    cleanUp();
    return Failure{"The update could not be staged: " + error.message()};
  }
  ::chmod(binaryTemp.c_str(), 0755);
  // Copied and checked before anything installed is touched.
  if (!sameContents(newBinary, binaryTemp) || !sameContents(newResources, resourcesTemp)) {
    cleanUp();
    return Failure{"The copy does not match its source; the installed copy is unchanged."};
  }
  const stdfs::path resources = prefix / "share" / "korvex";
  // A folder that does not exist is no error here, so a first installation goes straight on to the
  // second rename.
  const bool hadResources = stdfs::exists(resources, error);
  if (hadResources) stdfs::rename(resources, resourcesOld, error);
  if (!error) stdfs::rename(resourcesTemp, resources, error);
  if (error) {
    // If moving the old folder away failed, it is still in place and nothing needs restoring. If
    // the second rename failed, the place is empty and the old folder is moved back.
    if (hadResources && !stdfs::exists(resources)) stdfs::rename(resourcesOld, resources, error);
    cleanUp();
    return Failure{"The update could not be put in place; the installed copy is unchanged."};
  }
  // The rename replaces the directory entry in one step; a program still running from the old
  // binary keeps its own file.
  stdfs::rename(binaryTemp, prefix / "bin" / "korvex", error);
  if (error) {
    // The old binary is still in place here, so the new resources make way for the ones it came
    // with.
    stdfs::remove_all(resources, error);
    if (hadResources) stdfs::rename(resourcesOld, resources, error);
    cleanUp();
    return Failure{"The update could not be put in place; the installed copy is unchanged."};
  }
  // The update already counts as done, so trouble removing the old folder is not reported.
  if (hadResources) stdfs::remove_all(resourcesOld, error);
  return std::nullopt;
}

// `stop` reaches only the download. Once the archive is here, unpacking and replacing run to their
// end, so a stop request cannot interrupt the swaps.
std::optional<Failure> install(const Release& release, const stdfs::path& prefix, std::stop_token stop) {
  std::string error;
  const auto archive = fetchBounded(release.url, maxArchiveBytes, stop, error);
  if (!archive) return Failure{error};
  // Decoding and encoding again puts the feed's digest into hexEncode's own spelling before the
  // comparison. The dereference needs valid hex, which readSignedFeed() has checked.
  if (crypto::sha256Hex(*archive) != crypto::hexEncode(*crypto::hexDecode(release.sha256)))
    return Failure{"The downloaded update does not match the signed feed\u2019s checksum; nothing was installed."};
  std::error_code ec;
  const stdfs::path staging = prefix / (".korvex-update-" + uniqueSuffix());
  if (const auto made = fs::ensureDirectory(staging, 0700, false))
    return Failure{"The update could not be unpacked: " + made->message};
  auto failure = unpack(*archive, staging);
  if (!failure) failure = replaceInstalled(staging / "bin" / "korvex", staging / "share" / "korvex", prefix);
  // Runs after success as well as failure; replaceInstalled() copies out of staging, so nothing
  // installed depends on it.
  stdfs::remove_all(staging, ec);
  return failure;
}

}  // namespace korvex::SoftwareUpdate
