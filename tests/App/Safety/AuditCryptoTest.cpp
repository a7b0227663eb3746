/*
 * Tests the signed export of the audit log and the key that signs it. Records go through a
 * SecurityLog into a store on disk, AuditExport::prepare turns that store into a signed Document,
 * and AuditExport::write puts it in a file. The results are judged from outside as well: openssl
 * checks the signature and a Python script recomputes the hash chain. The key tests drive
 * AuditSigningKey::loadOrCreate with scripted read and write outcomes, and once with a real
 * keyring where one is provided.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "App/AuditTestSupport.hpp"
#include "App/Safety/AuditCrypto.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "Platform/Json.hpp"
#include "Platform/Uuid.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

namespace stdfs = std::filesystem;
using Read = APIKeyStore::KeyReadOutcome;
using Write = APIKeyStore::WriteOutcome;
using testing::ScriptedKeys;
using testing::opensslVerifies;
using testing::run;

// Gives each test its own directory, log and scripted key source. The directory is declared before
// the store because members are initialized in that order and the store's path is built from it.
struct TranscriptFixture : ::testing::Test {
  testing::TempDir dir;
  std::shared_ptr<AuditLogStore> store = std::make_shared<AuditLogStore>(
      dir / "Korvex" / "security-audit.jsonl", AuditLogStore::defaultMaxBytes, AuditLogStore::sha256Hash);
  SecurityLog log;
  ScriptedKeys keys;

  // Without this the log would not write to the store that exported() reads, so it has to happen
  // before the first record.
  void SetUp() override { log.setStore(store); }

  // Signs the store's present contents with the fixture's keys. The expectation doesn't stop the
  // function, so a Failure is reported first and std::get then throws, which ends the test.
  AuditExport::Document exported() {
    auto prepared = AuditExport::prepare(store.get(), keys, std::chrono::system_clock::now());
    EXPECT_TRUE(std::holds_alternative<AuditExport::Document>(prepared));
    return std::get<AuditExport::Document>(prepared);
  }
};

TEST_F(TranscriptFixture, OpensslVerifiesTheSignatureOverTheAttestation) {
  const char* commands[] = {"ls /tmp", "rm -rf \"build\" \\ — done", "printf 'a\\tb'", "echo \x01 ctl"};
  for (int i = 0; i < 42; ++i) {
    // The remainders mix the inputs: four commands with quotes, backslashes, non-ASCII text and a
    // control character, each paired with a tier, and a missing id on every third record.
    const Uuid id = log.record(commands[i % 4], RiskAssessment::Tier(i % 4), i % 2 == 0, SecurityLog::Decision::ran,
                               i % 3 ? std::optional(Uuid::random()) : std::nullopt);
    if (i % 5 == 0) log.recordExit(id, i);
  }
  const auto d = exported();
  ASSERT_EQ(d.lineCount, static_cast<std::int64_t>(d.lines.size()));
  // Sequence numbers start at 0, so the last one is one less than the count.
  EXPECT_EQ(d.headSeq, d.lineCount - 1);
  EXPECT_EQ(d.headHash, d.lines.back().hash);
  // An Ed25519 public key is 32 raw bytes and a signature 64; both are stored as base64.
  EXPECT_EQ(crypto::base64Decode(d.publicKey)->size(), 32u);
  EXPECT_EQ(crypto::base64Decode(d.signature)->size(), 64u);
  EXPECT_TRUE(opensslVerifies(dir, d));

  // Any of the three signed values changed: openssl refuses.
  for (int field = 0; field < 3; ++field) {
    // Each round starts from a fresh copy, so exactly one signed value differs from what was
    // signed.
    auto tampered = d;
    // Picks whichever of two hex digits isn't there already, so the hash changes whatever it began
    // with.
    if (field == 0) tampered.headHash[0] = tampered.headHash[0] == 'a' ? 'b' : 'a';
    if (field == 1) tampered.headSeq -= 1;
    if (field == 2) tampered.lineCount += 1;
    EXPECT_FALSE(opensslVerifies(dir, tampered)) << field;
  }
}

// Guards the serialized form that gets hashed. A change to key order, spacing or escaping in the
// C++ code would still agree with itself, but no longer with Python's json module.
TEST_F(TranscriptFixture, AnIndependentProgramRecomputesTheChain) {
  // Quotes, backslashes, a dash outside ASCII, a tab, an escape character and DEL are the places
  // where two JSON writers are likely to differ.
  log.record("cat /etc/hosts | grep \"x\" \\ ", RiskAssessment::Tier::caution, true, SecurityLog::Decision::ran,
             Uuid::random());
  const Uuid id = log.record("git push --force — now\t", RiskAssessment::Tier::destructive, false,
                             SecurityLog::Decision::confirmed, std::nullopt);
  log.recordExit(id, 128);
  log.record("echo \x7f\x1b[0m", RiskAssessment::Tier::safe, false, SecurityLog::Decision::blocked, std::nullopt);
  const auto d = exported();
  // write returns a Failure when it goes wrong and nothing on success, hence the false.
  ASSERT_FALSE(AuditExport::write(d, dir / "transcript.json"));

  // A line's hash covers the line without its own hash field, as compact JSON with sorted keys and
  // unescaped UTF-8. Since prevHash is part of that text, each digest depends on all lines before
  // it; the first line points at 64 zeros.
  const std::string script = R"PY(
import hashlib, json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
prev = "0" * 64
for i, line in enumerate(doc["lines"]):
    payload = {k: v for k, v in line.items() if k != "hash"}
    text = json.dumps(payload, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    digest = hashlib.sha256(text.encode("utf-8")).hexdigest()
    assert line["seq"] == i and line["prevHash"] == prev and line["hash"] == digest, i
    prev = digest
assert doc["headHash"] == prev and doc["lineCount"] == len(doc["lines"])
assert doc["headSeq"] == len(doc["lines"]) - 1
print("chain ok")
)PY";
  testing::writeFile(dir / "check.py", script);
  EXPECT_EQ(run("python3 '" + (dir / "check.py").string() + "' '" + (dir / "transcript.json").string() + "'"), 0);

  // The same program notices a changed command.
  std::string text = testing::readFile(dir / "transcript.json");
  // Swaps three letters for three, "git" for "gut", so the file remains valid JSON and the script
  // fails on the digest rather than on parsing.
  text.replace(text.find("git push"), 3, "gut");
  testing::writeFile(dir / "tampered.json", text);
  EXPECT_NE(run("python3 '" + (dir / "check.py").string() + "' '" + (dir / "tampered.json").string() + "' 2>/dev/null"),
            0);
}

// An empty log still yields a signed document. Its head is the genesis hash with sequence -1 and
// count 0, which keeps the rule that the head sequence is the count minus one. A null store is
// accepted too and gives a count of 0.
TEST_F(TranscriptFixture, EmptyAuditFileAndNoStore) {
  const auto d = exported();
  EXPECT_TRUE(d.lines.empty());
  EXPECT_EQ(d.lineCount, 0);
  EXPECT_EQ(d.headSeq, -1);
  EXPECT_EQ(d.headHash, AuditLogStore::genesisHash());
  EXPECT_EQ(AuditExport::attestation(d.headHash, d.headSeq, d.lineCount), AuditLogStore::genesisHash() + "\n-1\n0");
  EXPECT_TRUE(opensslVerifies(dir, d));
  auto none = AuditExport::prepare(nullptr, keys, std::chrono::system_clock::now());
  EXPECT_EQ(std::get<AuditExport::Document>(none).lineCount, 0);
}

TEST_F(TranscriptFixture, WrittenDocumentHasSortedKeysAndPlainSlashes) {
  log.record("cat /etc/hosts", RiskAssessment::Tier::safe, false, SecurityLog::Decision::ran, std::nullopt);
  const auto d = exported();
  const auto path = dir / "out" / "korvex-audit-transcript.json";
  stdfs::create_directories(path.parent_path());
  ASSERT_EQ(AuditExport::write(d, path), std::nullopt);
  const std::string text = testing::readFile(path);
  EXPECT_NE(text.find("cat /etc/hosts"), std::string::npos);
  EXPECT_EQ(text.find("\\/"), std::string::npos);
  std::vector<std::size_t> at;
  for (const char* key : {"algorithm", "generatedAtMillis", "headHash", "headSeq", "lineCount", "lines", "note",
                          "publicKey", "signature", "version"}) {
    // The newline and two spaces match only keys at the top level of the indented document, so a
    // key of the same name inside a line isn't found by mistake. The list is alphabetical, so
    // rising positions prove sorted output.
    at.push_back(text.find("\n  \"" + std::string(key) + "\""));
    EXPECT_NE(at.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(AuditExport::Document::fromJson(json::parse(text)), d);
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Only the owner may read or write the transcript.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.algorithm, "Ed25519 over the SHA-256 hash-chain head bound to (headSeq, lineCount)");
  // The note must state the limits of the signature: it may not claim that only Korvex could have
  // made it.
  EXPECT_EQ(d.note.find("only Korvex"), std::string::npos);
  EXPECT_NE(d.note.find("any program running as the same user can read"), std::string::npos);
}

TEST_F(TranscriptFixture, ExportFailuresAreReturned) {
  // Taken while the key can still be read; the scripted read is made to fail further down.
  const auto d = exported();
  const auto missingFolder = AuditExport::write(d, dir / "no" / "such" / "folder" / "t.json");
  ASSERT_TRUE(missingFolder);
  EXPECT_FALSE(missingFolder->reason.empty());
  auto unsigned_ = d;
  // A document without a signature is refused before the target file is created.
  unsigned_.signature.clear();
  EXPECT_EQ(AuditExport::write(unsigned_, dir / "t.json"), AuditExport::Failure{"The transcript couldn’t be signed."});
  EXPECT_FALSE(stdfs::exists(dir / "t.json"));

  keys.read = Read::failed();
  auto refused = AuditExport::prepare(store.get(), keys, std::chrono::system_clock::now());
  EXPECT_EQ(std::get<AuditExport::Failure>(refused).reason, AuditExport::keyUnavailableMessage);
}

// Walks through the outcomes of reading and writing the key. A new key is made when none is stored
// or the stored one is unusable, but not when the read itself failed.
TEST(AuditSigningKey, LoadOrCreate) {
  ScriptedKeys keys;
  const auto created = AuditSigningKey::loadOrCreate(keys);
  ASSERT_TRUE(created.key());
  ASSERT_EQ(keys.writes.size(), 1u);
  // What is stored is the base64 form of 32 bytes.
  EXPECT_EQ(crypto::base64Decode(*keys.writes[0])->size(), 32u);
  // The stored key is used again: the same public key every time.
  const auto again = AuditSigningKey::loadOrCreate(keys);
  ASSERT_TRUE(again.key());
  EXPECT_EQ(again.key()->publicKey(), created.key()->publicKey());
  EXPECT_EQ(keys.writes.size(), 1u);

  // A refused read: unavailable, nothing written, the stored key untouched.
  ScriptedKeys locked;
  // A failed read doesn't mean that no key exists. Writing a new one here could replace a good key
  // that is merely locked away.
  locked.read = Read::failed();
  EXPECT_FALSE(AuditSigningKey::loadOrCreate(locked).key());
  EXPECT_TRUE(locked.writes.empty());

  // Unusable stored values are replaced.
  for (const std::string& stored : {crypto::base64Encode(std::string(31, 'k')), std::string("not base64!"),
                                    " " + crypto::base64Encode(std::string(32, 'k'))}) {
    ScriptedKeys damaged;
    // The three values are one byte short, not base64, and a full 32 bytes behind a leading space.
    // The last shows that decoding is strict and doesn't trim.
    damaged.read = Read::found(stored);
    const auto replaced = AuditSigningKey::loadOrCreate(damaged);
    ASSERT_TRUE(replaced.key()) << stored;
    ASSERT_EQ(damaged.writes.size(), 1u);
    EXPECT_NE(*damaged.writes[0], stored);
  }

  // A new key the store did not keep is discarded.
  for (Write outcome : {Write::notAttempted, Write::failed}) {
    ScriptedKeys refusing;
    refusing.writeOutcome = outcome;
    // A key that wasn't kept would sign this export and then be gone, and the next run would sign
    // with a different one.
    EXPECT_FALSE(AuditSigningKey::loadOrCreate(refusing).key());
  }
  ScriptedKeys fallback;
  // Fallback access counts as kept, so the key is usable.
  fallback.writeOutcome = Write::fallbackAccess;
  EXPECT_TRUE(AuditSigningKey::loadOrCreate(fallback).key());
}

TEST(AuditSigningKey, RealKeyringKeepsOneKey) {
  if (std::getenv("KORVEX_TEST_SECRET_SERVICE") == nullptr) {
    GTEST_SKIP() << "needs the Secret Service of scripts/with-test-services";
  }
  // The random suffix keeps this run apart from other runs and from real entries in the same
  // keyring.
  const std::string service = "com.holbrin.korvex.apikey.test-" + Uuid::random().toString();
  APIKeyStore first(std::make_shared<SecretServiceBackend>(service));
  AuditSigningKey::KeyStoreSource source(first);
  const auto created = AuditSigningKey::loadOrCreate(source);
  ASSERT_TRUE(created.key());
  // A fresh store reads the keyring itself, not a cache.
  APIKeyStore second(std::make_shared<SecretServiceBackend>(service));
  AuditSigningKey::KeyStoreSource again(second);
  const auto loaded = AuditSigningKey::loadOrCreate(again);
  ASSERT_TRUE(loaded.key());
  EXPECT_EQ(loaded.key()->publicKey(), created.key()->publicKey());
  second.setValueWithOutcome(std::nullopt, AuditSigningKey::account);
}

}  // namespace
}  // namespace korvex
