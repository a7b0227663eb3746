#include "Terminal/GitHeadReader.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <variant>

#include "Platform/FileSystem.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

namespace {

namespace stdfs = std::filesystem;

constexpr int kMaxDirectories = 512;
constexpr std::size_t kMaxReadBytes = 4096;
constexpr std::size_t kMaxBranchScalars = 512;

// One directory's verdict.
struct Head {
  stdfs::path file;
};                 // the HEAD file to read
struct None {};    // no repository here; look in the parent
struct Broken {};  // a ".git" file that cannot be followed; stop
using Candidate = std::variant<Head, None, Broken>;

// At most 4096 bytes of a regular file, as UTF-8; nothing when unreadable,
// empty or not UTF-8. Only regular files are opened, so a FIFO or device
// planted as HEAD can never block the reader.
std::optional<std::string> boundedRead(const stdfs::path& file) {
  fs::ReadResult read = fs::readCapped(file, kMaxReadBytes);
  if (read.status != fs::ReadResult::Status::ok && read.status != fs::ReadResult::Status::tooLarge) {
    return std::nullopt;
  }
  if (read.data.empty() || !text::isValidUtf8(read.data)) return std::nullopt;
  return std::move(read.data);
}

std::string_view trimSpacesAndTabs(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool isDirectory(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_directory(p, ec);
}

// A folder holding an entry "HEAD" of any kind and folders "objects" and "refs".
bool isGitDirectory(const stdfs::path& dir) {
  std::error_code ec;
  const bool hasHead = stdfs::exists(stdfs::symlink_status(dir / "HEAD", ec));
  return hasHead && isDirectory(dir / "objects") && isDirectory(dir / "refs");
}

Candidate candidateOf(const stdfs::path& dir) {
  const stdfs::path dotGit = dir / ".git";
  std::error_code ec;
  const stdfs::file_status status = stdfs::status(dotGit, ec);
  if (!stdfs::exists(status)) {
    // A bare repository, or a directory inside a ".git" folder.
    if (isGitDirectory(dir)) return Head{dir / "HEAD"};
    return None{};
  }
  if (stdfs::is_directory(status)) {
    // An empty or foreign ".git" folder does not stop the walk.
    if (isGitDirectory(dotGit)) return Head{dotGit / "HEAD"};
    return None{};
  }
  // A linked worktree or a submodule: "gitdir: <path>".
  const std::optional<std::string> contents = boundedRead(dotGit);
  if (!contents) return Broken{};
  const std::string_view firstLine = std::string_view(*contents).substr(0, contents->find('\n'));
  constexpr std::string_view prefix = "gitdir:";
  if (!text::startsWith(firstLine, prefix)) return Broken{};
  const std::string_view target = trimSpacesAndTabs(firstLine.substr(prefix.size()));
  if (target.empty()) return Broken{};
  const stdfs::path targetPath(target);
  const stdfs::path gitDir = target.front() == '/' ? targetPath : (dir / targetPath).lexically_normal();
  return Head{gitDir / "HEAD"};
}

bool isValidBranchName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t scalars = 0;
  for (std::size_t at = 0; at < name.size();) {
    const text::DecodedScalar decoded = text::decodeUtf8At(name, at);
    if (decoded.length == 0) return false;
    if (decoded.scalar < 33 || decoded.scalar == 127) return false;
    if (++scalars > kMaxBranchScalars) return false;
    at += decoded.length;
  }
  return true;
}

bool isHexDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

std::optional<std::string> parseHead(const std::optional<std::string>& contents) {
  if (!contents) return std::nullopt;
  const std::string_view all = *contents;
  const std::size_t cut = all.find_first_of("\r\n");
  const std::string_view firstLine = trimSpacesAndTabs(all.substr(0, cut));
  const std::string_view rest = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  if (!text::trim(rest, text::TrimSet::whitespaceAndNewlines).empty()) return std::nullopt;
  if (firstLine.empty()) return std::nullopt;

  constexpr std::string_view refPrefix = "ref: ";
  if (text::startsWith(firstLine, refPrefix)) {
    std::string_view name = trimSpacesAndTabs(firstLine.substr(refPrefix.size()));
    constexpr std::string_view heads = "refs/heads/";
    if (text::startsWith(name, heads)) name.remove_prefix(heads.size());
    if (!isValidBranchName(name)) return std::nullopt;
    return std::string(name);
  }
  if ((firstLine.size() == 40 || firstLine.size() == 64) && isHexDigits(firstLine)) return "HEAD";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> GitHeadReader::branch(const stdfs::path& path) {
  if (!isDirectory(path)) return std::nullopt;
  std::error_code ec;
  stdfs::path dir = stdfs::canonical(path, ec);
  if (ec) return std::nullopt;
  for (int examined = 0; examined < kMaxDirectories; ++examined) {
    const Candidate candidate = candidateOf(dir);
    if (const auto* head = std::get_if<Head>(&candidate)) return parseHead(boundedRead(head->file));
    if (std::holds_alternative<Broken>(candidate)) return std::nullopt;
    stdfs::path parent = dir.parent_path();
    if (parent == dir) return std::nullopt;
    dir = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace korvex
