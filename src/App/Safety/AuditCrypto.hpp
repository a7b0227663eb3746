#pragma once
// The signed audit transcript: the audit lines with the head of their hash
// chain, an Ed25519 signature over that head and the matching public key, so
// anyone holding the document can tell that the exported lines were not
// changed, reordered, cut or extended after the export, and which
// installation made it. The key lives in the key store; only its public half
// leaves it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Connections/APIKeyStore.hpp"
#include "KorvexSafety/Audit/AuditLine.hpp"
#include "Platform/Crypto.hpp"

namespace korvex {

class AuditLogStore;

namespace AuditSigningKey {

inline constexpr const char* account = "com.holbrin.korvex.audit.signing.key.v1";

// Where the key is kept: the key store in the program, a substitute in tests
// for refusals a real keyring will not show on demand.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual APIKeyStore::KeyReadOutcome keyOutcome(const std::string& account) = 0;
  virtual APIKeyStore::WriteOutcome setValueWithOutcome(std::optional<std::string_view> value,
                                                        const std::string& account) = 0;
};

class KeyStoreSource final : public KeySource {
 public:
  explicit KeyStoreSource(APIKeyStore& store) : store_(store) {}
  APIKeyStore::KeyReadOutcome keyOutcome(const std::string& a) override { return store_.keyOutcome(a); }
  APIKeyStore::WriteOutcome setValueWithOutcome(std::optional<std::string_view> value, const std::string& a) override {
    return store_.setValueWithOutcome(value, a);
  }

 private:
  APIKeyStore& store_;
};

struct KeyOutcome {
  struct Key {
    crypto::Ed25519PrivateKey privateKey;
  };
  struct Unavailable {};
  std::variant<Key, Unavailable> value;
  const crypto::Ed25519PrivateKey* key() const {
    auto* k = std::get_if<Key>(&value);
    return k ? &k->privateKey : nullptr;
  }
};

// The stored key, or a new one when none is stored or the stored text is
// unusable. A refused read answers unavailable and creates nothing, so a
// working key is never replaced because the keyring was locked for a moment.
KeyOutcome loadOrCreate(KeySource& source);
KeyOutcome loadOrCreate();  // the application's key store

}  // namespace AuditSigningKey

namespace AuditExport {

inline constexpr const char* algorithm = "Ed25519 over the SHA-256 hash-chain head bound to (headSeq, lineCount)";
extern const char* const note;
// Shown when the key cannot be had; nothing is written then.
inline constexpr const char* keyUnavailableMessage =
    "Korvex can’t read its audit signing key (the keyring is locked or refused access). Unlock the keyring and "
    "export again.";
inline constexpr const char* proposedFilename = "korvex-audit-transcript.json";

struct Document {
  std::int64_t version = 1;
  std::int64_t generatedAtMillis = 0;
  std::string note;
  std::string algorithm;
  std::string publicKey;  // raw 32 bytes, base64
  std::string headHash;
  std::int64_t headSeq = -1;
  std::int64_t lineCount = 0;
  std::string signature;  // 64 bytes, base64; empty when signing failed
  std::vector<AuditLine> lines;

  nlohmann::json toJson() const;
  // Every key required; throws json::JsonError.
  static Document fromJson(const nlohmann::json& value);
  bool operator==(const Document&) const = default;
};

// headHash, a line feed, headSeq, a line feed, lineCount; nothing else.
std::string attestation(std::string_view headHash, std::int64_t headSeq, std::int64_t lineCount);
// Never fails; a signing failure leaves the signature empty.
Document makeDocument(const std::vector<AuditLine>& lines, const crypto::Ed25519PrivateKey& privateKey,
                      std::chrono::system_clock::time_point now);

struct Failure {
  std::string reason;  // a sentence for "couldn't export"
  bool operator==(const Failure&) const = default;
};

// Pretty-printed, keys sorted, slashes unescaped; a failure when it cannot be encoded.
std::variant<std::string, Failure> encode(const Document& document);

// The document of the audit file as it is now: the store flushed and its live
// lines read (none without a store). A failure when no key can be had.
std::variant<Document, Failure> prepare(AuditLogStore* store, AuditSigningKey::KeySource& keys,
                                        std::chrono::system_clock::time_point now);

// Writes the document to `destination` atomically, replacing a file there.
// An unsigned document is refused: a transcript nobody can check is no proof.
std::optional<Failure> write(const Document& document, const std::filesystem::path& destination);

}  // namespace AuditExport

}  // namespace korvex
