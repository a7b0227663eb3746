#pragma once
// Updates of a copy the user installed. The release feed is a small JSON
// document with a detached Ed25519 signature (feed URL + ".sig", base64 of
// the 64 signature bytes over the feed's exact bytes); nothing in it is read
// before the signature verifies against the key built into the program. The
// archive it names is checked against the feed's SHA-256 before it is
// unpacked, and the copy under the user's prefix is then replaced by
// renames, never left half-written. A copy under /usr belongs to the
// package manager: for it a newer version is only announced.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace korvex::SoftwareUpdate {

// The release signer's public key (raw 32 bytes, base64). A public key: no
// secret, so a constant of the build.
inline constexpr std::string_view releasePublicKeyBase64 = "OLq1y3aorlOgCWJNluLmcA5ugD+lIIiLKlPZsZsS02Q=";
inline constexpr std::string_view feedURL = "https://releases.holbrin.com/korvex/linux/feed.json";
inline constexpr std::size_t maxFeedBytes = std::size_t{64} * 1024;
inline constexpr std::size_t maxArchiveBytes = 512ull * 1024 * 1024;

struct Release {
  std::string version;
  std::string url;     // the archive: a .tar.gz holding bin/korvex and share/korvex/
  std::string sha256;  // of the archive, 64 hex digits
  std::string notes;
  bool operator==(const Release&) const = default;
};

struct Failure {
  std::string reason;
  bool operator==(const Failure&) const = default;
};

enum class InstallKind { packageManager, user };
// Under /usr (or anywhere outside the home folder): the system's; under the
// home folder: the user's own.
InstallKind installKind(const std::filesystem::path& executable, const std::filesystem::path& home);
// The prefix of a user copy: the folder above its "bin".
std::optional<std::filesystem::path> userPrefix(const std::filesystem::path& executable);

// Dotted numbers compared part by part ("0.10.0" is newer than "0.9.3");
// anything after a '-' or '+' is ignored.
bool isNewer(std::string_view candidate, std::string_view current);

// The feed, believed only once its signature verifies.
std::variant<Release, Failure> readSignedFeed(std::string_view feed, std::string_view signatureBase64,
                                              std::string_view publicKeyBase64 = releasePublicKeyBase64);

// Fetches the feed and its signature (bounded, no redirects to other hosts).
std::variant<Release, Failure> fetchRelease(const std::string& url, std::stop_token stop,
                                            std::string_view publicKeyBase64 = releasePublicKeyBase64);

// Downloads the archive, checks its SHA-256, unpacks it beside `prefix`
// and puts its binary and resources in place by rename.
std::optional<Failure> install(const Release& release, const std::filesystem::path& prefix, std::stop_token stop);

// Unpacks a checked archive into `into` (a new, empty folder), refusing
// absolute paths, ".." and links that leave it. A warning of libarchive (a
// member name the locale cannot spell) is no failure; an unpack that fails
// removes what it wrote.
std::optional<Failure> unpack(const std::string& archive, const std::filesystem::path& into);

// Same regular files with the same SHA-256, or the same tree of them.
bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b);

// Replaces `prefix`/bin/korvex and `prefix`/share/korvex with `binary` and
// `resources`: each is copied beside its place and checked against its
// source first, then renamed in; an old resources folder is removed only
// once the new one is in.
std::optional<Failure> replaceInstalled(const std::filesystem::path& binary, const std::filesystem::path& resources,
                                        const std::filesystem::path& prefix);

}  // namespace korvex::SoftwareUpdate
