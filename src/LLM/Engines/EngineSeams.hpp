#pragma once
// What the engine installers and the managers' start checks reach the system
// through: the download, the unpacking, the integrity seal that stands in for
// code signing here, and the move into place. Substitutes let the install
// logic show faults a real system cannot.
//
// Integrity on Linux: the archive's SHA-256 is checked against the pin and
// the release's list; after unpacking, a seal in the tree's root records the
// SHA-256 of every ELF file; before each start the binary's hash is checked
// against the seal, and it and its folders must be the user's and writable
// by nobody else.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace korvex {

struct EngineDownloadResult {
  std::filesystem::path fileURL;
  friend bool operator==(const EngineDownloadResult&, const EngineDownloadResult&) = default;
};

class EngineDownloading {
 public:
  virtual ~EngineDownloading() = default;
  // Into a new scratch file in `folder`, at most `maxBytes`; the file is
  // gone again when the download fails or is stopped. Throws.
  virtual EngineDownloadResult download(const std::string& url, const std::filesystem::path& folder,
                                        std::int64_t maxBytes, const std::function<void(double)>& onProgress,
                                        std::stop_token stop) = 0;
  // A small text (at most 1 MiB), invalid UTF-8 repaired. Throws.
  virtual std::string fetchText(const std::string& url) = 0;
};

class EngineExtracting {
 public:
  virtual ~EngineExtracting() = default;
  // Unpacks a tar archive (zstd, gzip or none) into `into`. Throws.
  virtual void extract(const std::filesystem::path& archive, const std::filesystem::path& into) = 0;
  // Every ELF file beneath `folder`, links not followed.
  virtual std::vector<std::filesystem::path> elfFiles(const std::filesystem::path& folder) const = 0;
};

namespace CodeSignVerdicts {
struct Valid {
  friend bool operator==(const Valid&, const Valid&) = default;
};
// The file's digest differs from the seal's.
struct Mismatch {
  std::string found;
  friend bool operator==(const Mismatch&, const Mismatch&) = default;
};
// The seal does not cover the file, or the file or a folder above it could
// be changed by someone else.
struct NotSealed {
  std::string reason;
  friend bool operator==(const NotSealed&, const NotSealed&) = default;
};
// There is no readable seal.
struct NoSeal {
  friend bool operator==(const NoSeal&, const NoSeal&) = default;
};
}  // namespace CodeSignVerdicts
using CodeSignVerdict = std::variant<CodeSignVerdicts::Valid, CodeSignVerdicts::Mismatch, CodeSignVerdicts::NotSealed,
                                     CodeSignVerdicts::NoSeal>;
inline bool accepts(const CodeSignVerdict& verdict) { return std::holds_alternative<CodeSignVerdicts::Valid>(verdict); }

class CodeSigningVerifying {
 public:
  virtual ~CodeSigningVerifying() = default;
  // Records the digest of each of `files` (inside `root`) in the seal of `root`. Throws.
  virtual void seal(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files) = 0;
  // Checks `binary` against the seal of `root`, which holds it.
  virtual CodeSignVerdict verify(const std::filesystem::path& root, const std::filesystem::path& binary) const = 0;
};

class EngineFileMoving {
 public:
  virtual ~EngineFileMoving() = default;
  // A rename that never replaces; throws std::system_error.
  virtual void move(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

class SystemEngineDownloader final : public EngineDownloading {
 public:
  EngineDownloadResult download(const std::string& url, const std::filesystem::path& folder, std::int64_t maxBytes,
                                const std::function<void(double)>& onProgress, std::stop_token stop) override;
  std::string fetchText(const std::string& url) override;
};

class SystemEngineExtractor final : public EngineExtracting {
 public:
  // Bounds on what one archive may unpack to.
  static constexpr std::int64_t maxUnpackedBytes = std::int64_t(16) << 30;
  static constexpr std::size_t maxEntries = 50'000;
  void extract(const std::filesystem::path& archive, const std::filesystem::path& into) override;
  std::vector<std::filesystem::path> elfFiles(const std::filesystem::path& folder) const override;
};

class SystemCodeSigningVerifier final : public CodeSigningVerifying {
 public:
  static constexpr const char* sealName = ".korvex-seal.json";
  void seal(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files) override;
  CodeSignVerdict verify(const std::filesystem::path& root, const std::filesystem::path& binary) const override;
};

class SystemEngineFileMover final : public EngineFileMoving {
 public:
  void move(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

}  // namespace korvex
