/*
 * Gets or creates the signing key and turns the audit lines into a signed document that can be
 * written to disk. An export takes two calls: `prepare` obtains the key, reads the lines and signs
 * them through `makeDocument`, then `write` encodes that document and stores it. Problems come
 * back as values along the way: an unavailable key or a Failure with a reason, and an empty
 * signature that `write` turns into a Failure. `toJson` and `fromJson` define the file's shape and
 * must agree on the key names.
 */
#include "App/Safety/AuditCrypto.hpp"

#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Json.hpp"

namespace korvex {

namespace AuditSigningKey {

KeyOutcome loadOrCreate(KeySource& source) {
  const auto read = source.keyOutcome(account);
  // This test must come before looking at the text: a failed read says nothing about whether a key
  // exists, and going on would overwrite one that does.
  if (read.isFailed()) return {KeyOutcome::Unavailable{}};
  if (auto text = read.key()) {
    // Both steps can refuse, the base64 decoding and the making of a key from the decoded seed.
    // Either refusal falls through to a fresh key.
    if (auto raw = crypto::base64Decode(*text)) {
      if (auto key = crypto::Ed25519PrivateKey::fromSeed(*raw)) return {KeyOutcome::Key{*key}};
    }
    // Unusable: replaced below like a missing key.
  }
  crypto::Ed25519PrivateKey fresh = crypto::Ed25519PrivateKey::generate();
  const std::string encoded = crypto::base64Encode(crypto::bytesView(fresh.seed()));
  // The new key is answered only once the store has accepted it, under either kind of access.
  // Otherwise the next export would find nothing and sign with a different key.
  switch (source.setValueWithOutcome(encoded, account)) {
    case APIKeyStore::WriteOutcome::preferredAccess:
    case APIKeyStore::WriteOutcome::fallbackAccess: return {KeyOutcome::Key{fresh}};
    case APIKeyStore::WriteOutcome::notAttempted:
    case APIKeyStore::WriteOutcome::failed: break;
  }
  return {KeyOutcome::Unavailable{}};
}

KeyOutcome loadOrCreate() {
  KeyStoreSource source(APIKeyStore::shared());
  return loadOrCreate(source);
}

}  // namespace AuditSigningKey

namespace AuditExport {

// Copied into the `note` field of every document, so this text travels with the exported file.
const char* const note =
    "Korvex signed this transcript with a per-install Ed25519 key held in this computer's keyring, which any "
    "program running as the same user can read. The SHA-256 hash chain proves no entry was edited, reordered, or "
    "removed from the MIDDLE, and the signature binds the exact entries exported (their count and head), so any "
    "change to this transcript after export is detected. To confirm provenance, check the embedded public key "
    "matches the one your install published. LIMITATION — this is provenance and third-party post-export tamper "
    "evidence, NOT forensic non-repudiation: the key and the log live on the same machine, so a party with local "
    "write + key access (e.g. the machine's owner, or any program running as that user) can produce a shorter, "
    "still-valid transcript. A keyless local log cannot by itself prove the most recent entries were not "
    "truncated.";

// The line feeds keep the numbers apart: without them, sequence 1 with count 23 and sequence 12
// with count 3 would give the same bytes. For head "ab12", sequence 41 and 42 lines, the text is
// "ab12", "41" and "42" on three lines.
std::string attestation(std::string_view headHash, std::int64_t headSeq, std::int64_t lineCount) {
  std::string out(headHash);
  out += '\n';
  out += std::to_string(headSeq);
  out += '\n';
  out += std::to_string(lineCount);
  return out;
}

Document makeDocument(const std::vector<AuditLine>& lines, const crypto::Ed25519PrivateKey& privateKey,
                      std::chrono::system_clock::time_point now) {
  Document d;
  // The last line is taken as the head of the chain, so `lines` must come in chain order. An empty
  // log still gives a signable document, with the genesis hash, sequence -1 and count 0.
  d.headHash = lines.empty() ? AuditLogStore::genesisHash() : lines.back().hash;
  d.headSeq = lines.empty() ? -1 : lines.back().seq;
  d.lineCount = static_cast<std::int64_t>(lines.size());
  try {
    // Signs the fields already set above, so the head and count must be filled in before this
    // point.
    d.signature = crypto::base64Encode(
        crypto::bytesView(privateKey.sign(attestation(d.headHash, d.headSeq, d.lineCount))));
  } catch (const std::exception&) {
    // The empty signature is the mark of failure that `write` looks for before it touches the
    // destination.
    d.signature.clear();
  }
  d.version = 1;
  d.generatedAtMillis = AuditLogStore::millisSince1970(now);
  d.note = note;
  d.algorithm = algorithm;
  d.publicKey = crypto::base64Encode(crypto::bytesView(privateKey.publicKey()));
  d.lines = lines;
  return d;
}

nlohmann::json Document::toJson() const {
  nlohmann::json out = nlohmann::json::object();
  out["version"] = version;
  out["generatedAtMillis"] = generatedAtMillis;
  out["note"] = note;
  out["algorithm"] = algorithm;
  out["publicKey"] = publicKey;
  out["headHash"] = headHash;
  out["headSeq"] = headSeq;
  out["lineCount"] = lineCount;
  out["signature"] = signature;
  nlohmann::json list = nlohmann::json::array();
  // The array keeps the order of the lines, on which the hash chain depends.
  for (const auto& line : lines) list.push_back(line.toJson());
  out["lines"] = std::move(list);
  return out;
}

// Since each key is required, a field added here makes documents exported without it unreadable.
Document Document::fromJson(const nlohmann::json& value) {
  Document d;
  d.version = json::requireInt(value, "version");
  d.generatedAtMillis = json::requireInt(value, "generatedAtMillis");
  d.note = json::requireString(value, "note");
  d.algorithm = json::requireString(value, "algorithm");
  d.publicKey = json::requireString(value, "publicKey");
  d.headHash = json::requireString(value, "headHash");
  d.headSeq = json::requireInt(value, "headSeq");
  d.lineCount = json::requireInt(value, "lineCount");
  d.signature = json::requireString(value, "signature");
  for (const auto& line : json::requireArray(value, "lines")) d.lines.push_back(AuditLine::fromJson(line));
  return d;
}

std::variant<std::string, Failure> encode(const Document& document) {
  try {
    // nlohmann keeps object keys sorted and never escapes "/".
    std::string text = json::dump(document.toJson(), /*pretty=*/true);
    // Empty text and a thrown exception end in the same Failure, so the caller has a single case
    // to handle.
    if (text.empty()) return Failure{"The transcript couldn’t be encoded."};
    return text;
  } catch (const std::exception&) {
    return Failure{"The transcript couldn’t be encoded."};
  }
}

std::variant<Document, Failure> prepare(AuditLogStore* store, AuditSigningKey::KeySource& keys,
                                        std::chrono::system_clock::time_point now) {
  // The key comes first: without one, the log is neither flushed nor read. This call can itself
  // create and store a key.
  const auto outcome = AuditSigningKey::loadOrCreate(keys);
  const crypto::Ed25519PrivateKey* key = outcome.key();
  if (key == nullptr) return Failure{keyUnavailableMessage};
  std::vector<AuditLine> lines;
  if (store != nullptr) {
    // Flushed before reading, so that entries the store still holds back are among the lines.
    // Without a store the document is signed with no lines.
    store->flush();
    lines = store->readLines();
  }
  return makeDocument(lines, *key, now);
}

std::optional<Failure> write(const Document& document, const std::filesystem::path& destination) {
  // Both the signature and the encoding are checked before the file is written, so a refusal
  // leaves an existing file at the destination as it was.
  if (document.signature.empty()) return Failure{"The transcript couldn’t be signed."};
  auto encoded = encode(document);
  if (auto* failure = std::get_if<Failure>(&encoded)) return *failure;
  // Every command the user ran is in it: readable by the owner only.
  if (auto error = fs::writeAtomically(destination, std::get<std::string>(encoded), 0600)) {
    return Failure{error->message};
  }
  return std::nullopt;
}

}  // namespace AuditExport

}  // namespace korvex
