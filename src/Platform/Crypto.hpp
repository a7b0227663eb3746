#pragma once
// Hashing, signing, encodings and randomness over OpenSSL's libcrypto.
// Byte strings are std::string; keys and digests are fixed-size arrays.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view data);
std::string sha256Hex(std::string_view data);  // 64 lower-case hex digits
// The file's digest, read in pieces; nothing when it cannot be read.
std::optional<std::string> sha256FileHex(const std::string& path);
Sha256Digest hmacSha256(std::string_view key, std::string_view data);
std::string hmacSha256Hex(std::string_view key, std::string_view data);

std::string hexEncode(std::string_view bytes);  // lower case
template <std::size_t N>
std::string hexEncode(const std::array<std::uint8_t, N>& bytes) {
  return hexEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}
std::optional<std::string> hexDecode(std::string_view hex);  // either case

// Strict standard base64 with padding: any other character, a missing pad or
// non-zero trailing bits is refused.
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

// Cryptographically strong random bytes; throws std::runtime_error when the
// generator fails rather than hand out weak bytes.
std::string randomBytes(std::size_t count);

// Ed25519 from a 32-byte seed (RFC 8032).
class Ed25519PrivateKey {
 public:
  using Seed = std::array<std::uint8_t, 32>;
  using PublicKey = std::array<std::uint8_t, 32>;
  using Signature = std::array<std::uint8_t, 64>;

  // Nothing when the seed is not 32 bytes.
  static std::optional<Ed25519PrivateKey> fromSeed(std::string_view seed);
  static Ed25519PrivateKey generate();

  const Seed& seed() const { return seed_; }
  PublicKey publicKey() const;
  Signature sign(std::string_view message) const;

 private:
  explicit Ed25519PrivateKey(const Seed& seed) : seed_(seed) {}
  Seed seed_;
};

bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

template <std::size_t N>
std::string_view bytesView(const std::array<std::uint8_t, N>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), N);
}

}  // namespace korvex::crypto
