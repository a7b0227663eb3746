#pragma once
// The judgements of an engine install that need no file system or network:
// the release archive's address, the SHA-256 comparison, the lookup of an
// asset in a release's "sha256sum.txt", the reuse-or-update rule, and the
// four ways an install fails with what each means for the set-up screens.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "LLM/Route/CatalogFailureKind.hpp"

namespace korvex {

// Thrown by the installers, and nothing else.
class EngineInstallFailure : public std::exception {
 public:
  enum class Kind { integrityFailed, network, diskFull, extract };
  explicit EngineInstallFailure(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  const char* what() const noexcept override;

  // An EngineInstallFailure as it is; anything else through classify.
  static Kind from(std::exception_ptr error);
  // diskFull for an out-of-space error (also one nested inside), else extract.
  static Kind classify(std::exception_ptr ioError);
  static bool isOutOfSpace(std::exception_ptr error);

  static CatalogFailureKind uiFailureKind(Kind kind, bool networkReachable);
  static bool surfacesIntegrityVerdict(Kind kind) { return kind == Kind::integrityFailed; }
  // A download that failed offline: the offline transition's rule.
  static bool steersToBYOK(Kind kind, bool networkReachable);

 private:
  Kind kind_;
};

namespace EngineInstallDecisions {
// The release archive names accepted for the local model server: the current
// zstd tarball and the gzip one of older releases.
inline constexpr const char* assetFilename = "ollama-linux-amd64.tar.zst";
inline constexpr const char* legacyAssetFilename = "ollama-linux-amd64.tgz";

enum class ReuseDecision { reuse, promptUpdate };

// The template with every "{version}" replaced; none unless it parses as an
// http(s) address whose last path component is one of the accepted names.
std::optional<std::string> assetURL(std::string_view urlTemplate, std::string_view version);
// The address's last path component.
std::string lastPathComponent(std::string_view url);
// The address with its last path component replaced by `name`.
std::string siblingURL(std::string_view url, std::string_view name);
// Compared in constant time over the 64 digits; the expected text may carry
// white space, upper case and a "sha256:" prefix. Empty never matches.
bool sha256Matches(std::string_view data, std::string_view expectedHex);
bool digestMatches(std::string_view actualHex, std::string_view expectedHex);
// The digest of the first line naming `asset` (a "./" prefix and the "*"
// binary marker of the name stripped); none when no line does.
std::optional<std::string> sha256ForAsset(std::string_view asset, std::string_view sums);
ReuseDecision reuseDecision(std::string_view foundVersion, std::string_view minimum);
}  // namespace EngineInstallDecisions

namespace MLXInstallDecisions {
// Any archive name, but only over https.
std::optional<std::string> assetURL(std::string_view urlTemplate, std::string_view version);
}

}  // namespace korvex
