#pragma once
// The audit signing key and openssl's verdict, shared by the transcript tests.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/Safety/AuditCrypto.hpp"
#include "Platform/Crypto.hpp"
#include "support/TestSupport.hpp"

namespace korvex::testing {

namespace stdfs = std::filesystem;
using Read = APIKeyStore::KeyReadOutcome;
using Write = APIKeyStore::WriteOutcome;

// A key store that answers what the test says, for refusals a real keyring
// will not show on demand.
struct ScriptedKeys : AuditSigningKey::KeySource {
  Read read = Read::notFound();
  Write writeOutcome = Write::preferredAccess;
  std::vector<std::optional<std::string>> writes;
  Read keyOutcome(const std::string& account) override {
    EXPECT_EQ(account, "com.holbrin.korvex.audit.signing.key.v1");
    return read;
  }
  Write setValueWithOutcome(std::optional<std::string_view> value, const std::string&) override {
    writes.emplace_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
    if (writeOutcome == Write::preferredAccess || writeOutcome == Write::fallbackAccess) {
      read = value ? Read::found(std::string(*value)) : Read::notFound();
    }
    return writeOutcome;
  }
};

inline int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes the raw public key as a PEM SubjectPublicKeyInfo for openssl.
inline void writePublicKeyPem(const stdfs::path& path, const std::string& base64Key) {
  const auto raw = crypto::base64Decode(base64Key);
  ASSERT_TRUE(raw);
  const std::string der = std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) + *raw;
  writeFile(path, "-----BEGIN PUBLIC KEY-----\n" + crypto::base64Encode(der) + "\n-----END PUBLIC KEY-----\n");
}

// openssl's own verdict on the transcript's signature over its attestation.
inline bool opensslVerifies(const TempDir& dir, const AuditExport::Document& d) {
  writePublicKeyPem(dir / "pub.pem", d.publicKey);
  writeFile(dir / "attestation", AuditExport::attestation(d.headHash, d.headSeq, d.lineCount));
  writeFile(dir / "sig", crypto::base64Decode(d.signature).value_or(""));
  return run("openssl pkeyutl -verify -pubin -inkey '" + (dir / "pub.pem").string() + "' -rawin -in '" +
             (dir / "attestation").string() + "' -sigfile '" + (dir / "sig").string() + "' >/dev/null 2>&1") == 0;
}

}  // namespace korvex::testing
