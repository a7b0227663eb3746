#pragma once
// Release archives for the engine tests: generated tar trees holding the
// stand-in server binary, and a loopback release server that serves one
// under its release name beside its "sha256sum.txt".

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LLM/Engines/EngineInstallDecisions.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"
#include "Platform/Crypto.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex::testing::engines {

struct Entry {
  std::string name;
  std::string content;  // a file's bytes, or a link's target
  unsigned type = AE_IFREG;
  unsigned mode = 0755;
  bool hardlink = false;
};

inline std::string fakeServer() { return testing::readFile(KORVEX_FAKE_OLLAMA); }

inline std::vector<Entry> goodTree() {
  return {{"bin", "", AE_IFDIR},
          {"bin/ollama", fakeServer()},
          {"lib/ollama", "", AE_IFDIR},
          {"lib/ollama/libggml-base.so", fakeServer().substr(0, 4096), AE_IFREG, 0644},
          {"lib/ollama/libggml.so", "libggml-base.so", AE_IFLNK}};
}

// A tar archive written by libarchive, zstd- or gzip-compressed.
inline std::string archive(const std::vector<Entry>& entries, bool zstd = true) {
  std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
  archive_write_set_format_pax_restricted(a.get());
  if (zstd)
    archive_write_add_filter_zstd(a.get());
  else
    archive_write_add_filter_gzip(a.get());
  std::vector<char> buffer(64u << 20);
  std::size_t used = 0;
  EXPECT_EQ(archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &used), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (e.hardlink) {
      archive_entry_set_hardlink(entry, e.content.c_str());
    } else if (e.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, e.content.c_str());
    } else if (e.type == AE_IFREG) {
      archive_entry_set_size(entry, la_int64_t(e.content.size()));
    }
    archive_write_header(a.get(), entry);
    if (e.type == AE_IFREG && !e.hardlink) archive_write_data(a.get(), e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a.get());
  return std::string(buffer.data(), used);
}


// The release server: the archive under its release name and the sums file.
class ReleaseServer : public testing::LoopbackServer {
 public:
  std::string archiveBytes;
  std::string sums;  // empty: 404
  std::string archiveName = EngineInstallDecisions::assetFilename;
  // While set, a request for the archive waits before its first byte: a
  // download that stays under way until the test cancels it.
  std::atomic<bool> stall{false};
  std::atomic<int> archiveRequests{0};
  ReleaseServer() {
    get(R"(/v([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[2] == archiveName) {
        ++archiveRequests;
        while (stall) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::lock_guard guard(mutex);
      if (req.matches[2] == "sha256sum.txt") {
        if (sums.empty())
          res.status = 404;
        else
          res.set_content(sums, "text/plain");
      } else if (req.matches[2] == archiveName) {
        res.set_content(archiveBytes, "application/octet-stream");
      } else {
        res.status = 404;
        res.set_content("<html>not found</html>", "text/html");
      }
    });
  }
  ~ReleaseServer() override { stall = false; }
  EngineManifest manifest(const std::string& version = "1.0") const {
    EngineManifest m;
    m.version = version;
    m.sha256 = crypto::sha256Hex(archiveBytes);
    m.urlTemplate = url("/v{version}/") + archiveName;
    return m;
  }
  void serve(std::string bytes) {
    std::lock_guard guard(mutex);
    archiveBytes = std::move(bytes);
    sums = crypto::sha256Hex(archiveBytes) + "  ./" + archiveName + "\n";
  }
  std::mutex mutex;
};

}  // namespace korvex::testing::engines
