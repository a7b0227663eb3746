/*
 * Builds gzip-compressed tar archives in memory and serves one over loopback HTTP, with a checksum
 * line computed from the same bytes. The manifest takes its digest from those bytes too and its
 * address from the running server. The version is not fixed at construction: the handler derives
 * the asset name from the first path segment, so one server answers for whichever version a
 * manifest names.
 */
#include "LLM/Engines/EngineReleases.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "Platform/Crypto.hpp"

namespace korvex::testing {

std::string gzipTar(const std::vector<std::pair<std::string, std::string>>& files) {
  std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(a.get());
  archive_write_add_filter_gzip(a.get());
  // The output buffer cannot grow while libarchive writes, so it is sized up front: 1 MiB plus
  // 4096 bytes of overhead per file. Two 10-byte files get 1048576 + 2 * 4106 = 1056788 bytes.
  std::size_t total = 1 << 20;
  for (const auto& [name, bytes] : files) total += bytes.size() + 4096;
  std::vector<char> buffer(total);
  std::size_t used = 0;
  archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &used);
  for (const auto& [name, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0755);
    // A tar header precedes its data and holds the size, so this must be set before the header is
    // written.
    archive_entry_set_size(entry, la_int64_t(bytes.size()));
    archive_write_header(a.get(), entry);
    archive_write_data(a.get(), bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and the archive's end, so the byte count is final only after
  // it.
  archive_write_close(a.get());
  return std::string(buffer.data(), used);
}

EngineReleaseServer::EngineReleaseServer(std::string archiveBytes) : archive_(std::move(archiveBytes)) {
  get(R"(/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard guard(mutex_);
    const std::string name = req.matches[2];
    // Both path segments must agree: under "/b1/" only "llama-b1-bin-ubuntu-x64.tar.gz" and the
    // sums file exist.
    const std::string asset = "llama-" + std::string(req.matches[1]) + "-bin-ubuntu-x64.tar.gz";
    if (name == "sha256sum.txt") {
      res.set_content(crypto::sha256Hex(archive_) + "  " + asset + "\n", "text/plain");
    } else if (name == asset) {
      res.set_content(archive_, "application/gzip");
    } else {
      res.status = 404;
    }
  });
}

EngineManifest EngineReleaseServer::manifest(const std::string& version) const {
  EngineManifest m;
  m.version = version;
  m.sha256 = crypto::sha256Hex(archive_);
  m.urlTemplate = url("/{version}/llama-{version}-bin-ubuntu-x64.tar.gz");
  m.binaryPath = RecommendedMLXEngine::defaultBinaryPath;
  return m;
}

}  // namespace korvex::testing
