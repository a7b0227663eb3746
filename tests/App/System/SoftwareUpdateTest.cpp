/*
 * Exercises the updater end to end, from version comparison through a signed feed to an
 * installation on disk, with no network beyond a loopback server. The helpers build gzip tar
 * archives in memory; ReleaseServer describes one in a JSON feed by its SHA-256 and signs that
 * feed with a key made for the test. A release is then fetched, checked against the public key and
 * installed into a temporary prefix. The refusal tests alter one link of this chain at a time and
 * check that the old files are still in place.
 */
#include "App/System/SoftwareUpdate.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <random>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Crypto.hpp"
#include "support/LoopbackServer.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
namespace SU = SoftwareUpdate;
using testing::readFile;
using testing::TempDir;

// A file and the folders above it.
void writeFile(const stdfs::path& path, std::string_view data) {
  stdfs::create_directories(path.parent_path());
  testing::writeFile(path, data);
}

struct Entry {
  std::string name;
  std::string data;
  bool directory = false;
  int mode = 0644;
};

// libarchive hands its output to the write callback, which appends it to `out` through the client
// data pointer. The count it returns tells libarchive how much was taken; anything below `size`
// would mean a short write.
std::string tarGz(const std::vector<Entry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* buffer, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(buffer)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, e.directory ? 0755 : e.mode);
    // The tar header carries the size, so it has to be set before the header is written, and the
    // data can only follow its header.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    archive_write_header(a, entry);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and writes the end of the archive through the callback. `out`
  // is complete only after this and must still be alive while it runs.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::string base64(std::string_view bytes) { return crypto::base64Encode(bytes); }

// Serves whatever the three strings hold at the time of each request, so a test can change one
// between two calls without registering anything again. The handlers capture `this`, which ties
// them to the object where it was built.
struct ReleaseServer : testing::LoopbackServer {
  crypto::Ed25519PrivateKey key = crypto::Ed25519PrivateKey::generate();
  std::string feed, signature, archive;
  ReleaseServer() {
    get("/feed.json",
        [this](const httplib::Request&, httplib::Response& res) { res.set_content(feed, "application/json"); });
    get("/feed.json.sig",
        [this](const httplib::Request&, httplib::Response& res) { res.set_content(signature, "text/plain"); });
    get("/korvex.tar.gz",
        [this](const httplib::Request&, httplib::Response& res) { res.set_content(archive, "application/gzip"); });
  }
  std::string publicKey() const { return base64(crypto::bytesView(key.publicKey())); }
  // Stores the archive, then builds the feed around its digest, then signs the exact bytes of that
  // feed. The order matters: a change to `feed` after this call no longer matches `signature`. The
  // arguments go into the JSON unescaped, so they must not contain quotes or backslashes.
  void publish(const std::string& version, const std::string& archiveBytes, std::string sha256 = "") {
    archive = archiveBytes;
    if (sha256.empty()) sha256 = crypto::sha256Hex(archiveBytes);
    feed = "{\"version\":\"" + version + "\",\"url\":\"" + url("/korvex.tar.gz") + "\",\"sha256\":\"" + sha256 +
           "\",\"notes\":\"Fixes.\"}";
    // The signature is served with a line end after the base64, so the reader has to accept one.
    signature = base64(crypto::bytesView(key.sign(feed))) + "\n";
  }
};

// Builds the smallest archive these tests install: an executable under bin and one manual page
// under share/korvex. Folders are entries of their own, and mode 0755 is what the later check of
// the execute permission relies on.
std::string release(const std::string& binary) {
  return tarGz({{"bin", "", true},
                {"bin/korvex", binary, false, 0755},
                {"share", "", true},
                {"share/korvex", "", true},
                {"share/korvex/manual.md", "# New manual\n"}});
}

// Version parts compare as numbers, so 0.10.0 is newer than 0.9.3 although text order says
// otherwise. A missing part counts as zero, which makes 1.0 and 1.0.0 equal, and a pre-release of
// the running version is not newer.
TEST(SoftwareUpdateTest, VersionsAndInstallKinds) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {{"0.2.0", "0.1.9", true}, {"0.10.0", "0.9.3", true}, {"1.0", "1.0.0", false},
               {"1.0.1", "1.0", true},   {"0.1.0", "0.1.0", false}, {"0.1.0-rc1", "0.1.0", false},
               {"0.0.9", "0.1.0", false}};
  for (const auto& c : cases) EXPECT_EQ(SU::isNewer(c.candidate, c.current), c.newer) << c.candidate;
  EXPECT_EQ(SU::installKind("/usr/bin/korvex", "/home/ada"), SU::InstallKind::packageManager);
  EXPECT_EQ(SU::installKind("/opt/korvex/bin/korvex", "/home/ada"), SU::InstallKind::packageManager);
  EXPECT_EQ(SU::installKind("/home/ada/.local/bin/korvex", "/home/ada"), SU::InstallKind::user);
  // "/home/adam" begins with the text "/home/ada" but is another folder, so the home test must
  // compare whole path components.
  EXPECT_EQ(SU::installKind("/home/adam/.local/bin/korvex", "/home/ada"), SU::InstallKind::packageManager);
  EXPECT_EQ(SU::userPrefix("/home/ada/.local/bin/korvex"), stdfs::path("/home/ada/.local"));
  // A user prefix is the folder above `bin`; a binary that does not sit in a `bin` folder has
  // none.
  EXPECT_EQ(SU::userPrefix("/home/ada/Korvex/korvex"), std::nullopt);
}

TEST(SoftwareUpdateTest, ASignedFeedIsAcceptedAndInstalledByRename) {
  TempDir dir;
  const stdfs::path prefix = dir / ".local";
  writeFile(prefix / "bin" / "korvex", "old binary");
  writeFile(prefix / "share" / "korvex" / "old.md", "old");
  ReleaseServer server;
  server.publish("9.0.0", release("#!/bin/sh\necho new\n"));

  const auto fetched = SU::fetchRelease(server.url("/feed.json"), {}, server.publicKey());
  // GoogleTest evaluates the streamed message only when the assertion fails. On success the
  // variant holds no Failure, and std::get would throw.
  ASSERT_TRUE(std::holds_alternative<SU::Release>(fetched)) << std::get<SU::Failure>(fetched).reason;
  const auto& found = std::get<SU::Release>(fetched);
  EXPECT_EQ(found.version, "9.0.0");
  EXPECT_EQ(found.notes, "Fixes.");

  // An empty result means success. `found` refers into `fetched`, so that variant must stay
  // unchanged until the installation is done.
  const auto failure = SU::install(found, prefix, {});
  ASSERT_FALSE(failure) << failure->reason;
  EXPECT_EQ(readFile(prefix / "bin" / "korvex"), "#!/bin/sh\necho new\n");
  EXPECT_TRUE((stdfs::status(prefix / "bin" / "korvex").permissions() & stdfs::perms::owner_exec) !=
              stdfs::perms::none);
  EXPECT_EQ(readFile(prefix / "share" / "korvex" / "manual.md"), "# New manual\n");
  // The share/korvex folder is replaced as a whole rather than merged, so a file the new release
  // lacks disappears.
  EXPECT_FALSE(stdfs::exists(prefix / "share" / "korvex" / "old.md"));
  // Nothing staged is left behind.
  std::vector<std::string> left;
  // Looks at the direct children of the three folders for names that begin with a dot. The prefix
  // is itself called .local, but an iterator lists only what is inside it.
  for (const auto& folder : {prefix, prefix / "bin", prefix / "share"})
    for (const auto& e : stdfs::directory_iterator(folder))
      if (e.path().filename().string().starts_with(".")) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST(SoftwareUpdateTest, TamperedFeedsAndArchivesAreRefusedAndNothingChanges) {
  TempDir dir;
  const stdfs::path prefix = dir / ".local";
  writeFile(prefix / "bin" / "korvex", "old binary");
  writeFile(prefix / "share" / "korvex" / "old.md", "old");
  ReleaseServer server;
  server.publish("9.0.0", release("new"));

  // The feed changed after it was signed, or signed by another key.
  const std::string signedFeed = server.feed;
  // The replacement has the same length and leaves valid JSON, so only the signature can give the
  // change away.
  server.feed.replace(server.feed.find("9.0.0"), 5, "9.9.9");
  auto fetched = SU::fetchRelease(server.url("/feed.json"), {}, server.publicKey());
  ASSERT_TRUE(std::holds_alternative<SU::Failure>(fetched));
  EXPECT_NE(std::get<SU::Failure>(fetched).reason.find("signature"), std::string::npos);
  // With the signed bytes back, the next refusal can come only from the foreign public key.
  server.feed = signedFeed;
  const auto stranger = base64(crypto::bytesView(crypto::Ed25519PrivateKey::generate().publicKey()));
  EXPECT_TRUE(std::holds_alternative<SU::Failure>(SU::fetchRelease(server.url("/feed.json"), {}, stranger)));
  server.signature = "not base64!";
  EXPECT_TRUE(std::holds_alternative<SU::Failure>(SU::fetchRelease(server.url("/feed.json"), {}, server.publicKey())));

  // A signed feed whose archive was swapped on the server.
  server.publish("9.0.0", release("new"));
  fetched = SU::fetchRelease(server.url("/feed.json"), {}, server.publicKey());
  ASSERT_TRUE(std::holds_alternative<SU::Release>(fetched));
  // The release already fetched still carries the digest of the first archive. The feed and its
  // signature stay valid, and the mismatch shows only once the archive is downloaded.
  server.archive = release("evil");
  const auto failure = SU::install(std::get<SU::Release>(fetched), prefix, {});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->reason.find("checksum"), std::string::npos);
  EXPECT_EQ(readFile(prefix / "bin" / "korvex"), "old binary");
  EXPECT_EQ(readFile(prefix / "share" / "korvex" / "old.md"), "old");

  // Archives that would leave their folder, or hold no installation.
  struct Bad {
    std::vector<Entry> entries;
  } bad[] = {{{{"../escape", "x"}}}, {{{"/abs", "x"}}}, {{{"bin/korvex", "x", false, 0755}}}};
  for (const auto& b : bad) {
    const std::string archive = tarGz(b.entries);
    // Publishing signs a correct digest for each bad archive, so signature and checksum both pass
    // and the refusal has to come from the contents.
    server.publish("9.0.1", archive);
    const auto r = SU::readSignedFeed(server.feed, server.signature, server.publicKey());
    ASSERT_TRUE(std::holds_alternative<SU::Release>(r));
    EXPECT_TRUE(SU::install(std::get<SU::Release>(r), prefix, {}).has_value()) << b.entries[0].name;
    // "../escape" would land in the prefix if unpacked one folder below it, and in `dir` if
    // unpacked into the prefix itself; both places are checked.
    EXPECT_FALSE(stdfs::exists(prefix / "escape"));
    EXPECT_FALSE(stdfs::exists(dir / "escape"));
    EXPECT_EQ(readFile(prefix / "bin" / "korvex"), "old binary");
  }
}

// In the C locale libarchive warns of a member name it cannot spell in that
// locale; the member is still unpacked, under the bytes the archive holds.
TEST(SoftwareUpdateTest, UnpacksNonAsciiNamesInTheCLocaleAndLeavesNothingOnFailure) {
  // The copy is needed because a later setlocale call may overwrite the string this pointer refers
  // to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // The archives are made where UTF-8 names can be written, then read in C.
  ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
  testing::TempDir dir;
  const std::string name = "share/korvex/r\u00E9sum\u00E9 \u2713.md";
  const std::string archive = tarGz({{"bin", "", true},
                                     {"bin/korvex", "new", false, 0755},
                                     {"share", "", true},
                                     {"share/korvex", "", true},
                                     {name, "caf\u00E9\n"}});
  std::string big(1 << 16, 'x');
  std::mt19937 random(56);  // not compressible: the cut lands inside the members
  for (auto& c : big) c = static_cast<char>(random());
  // The two members hold 65536 random bytes each, so the archive is a little over 131072 bytes.
  // Two thirds of it is about 87400: past the first member and inside the second.
  const std::string cut = tarGz({{"bin", "", true}, {"bin/korvex", big, false, 0755}, {name, big}});
  std::setlocale(LC_ALL, "C");
  const auto ok = SU::unpack(archive, dir / "ok");
  EXPECT_FALSE(ok) << ok->reason;
  EXPECT_EQ(readFile(dir / "ok" / name), "caf\u00E9\n");
  EXPECT_EQ(readFile(dir / "ok" / "bin" / "korvex"), "new");

  // Damaged after its first members: nothing it wrote stays.
  stdfs::create_directories(dir / "cut");
  const auto failed = SU::unpack(cut.substr(0, cut.size() * 2 / 3), dir / "cut");
  EXPECT_TRUE(failed);
  EXPECT_TRUE(stdfs::is_empty(dir / "cut"));
  // The locale belongs to the whole process. The checks made under "C" are EXPECTs, which do not
  // return early, so this line is still reached when one of them fails.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace korvex
