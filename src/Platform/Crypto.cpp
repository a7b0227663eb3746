/*
 * Wraps OpenSSL for hashing, HMAC, Ed25519 and random bytes, and does hex and base64 by hand.
 * Input that may be malformed is answered with nullopt or false, while a library failure in
 * hashing a string, signing or making random bytes throws. The hex variants of the digests pass
 * the raw result through hexEncode. A private key object holds just its 32-byte seed; publicKey
 * and sign each build an OpenSSL key from it anew, and the unique_ptr aliases free such handles
 * when an exception leaves the function.
 */
#include "Platform/Crypto.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace korvex::crypto {

namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Throws instead of returning null, so callers use the result unchecked.
Pkey privateKey(const Ed25519PrivateKey::Seed& seed) {
  Pkey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!k) throw std::runtime_error("Ed25519 key could not be made");
  return k;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Sha256Digest sha256(std::string_view data) {
  // Fetched once: the implicit fetch behind EVP_sha256() costs more than
  // hashing a short text.
  static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  Sha256Digest out{};
  unsigned int len = 0;
  // A failed fetch leaves digest null for the life of the process, and every call then falls back
  // to EVP_sha256().
  if (!EVP_Digest(data.data(), data.size(), out.data(), &len, digest ? digest : EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 failed");
  return out;
}

std::string sha256Hex(std::string_view data) { return hexEncode(sha256(data)); }

std::optional<std::string> sha256FileHex(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps the open from
  // hanging on a named pipe without a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::string buffer(1 << 16, '\0');
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // Reached at the end of the file with ok still true, or after a read error with ok false; both
    // ways lead to the one close below.
    if (n <= 0) break;
    ok = EVP_DigestUpdate(ctx.get(), buffer.data(), std::size_t(n)) == 1;
  }
  ::close(fd);
  Sha256Digest out{};
  unsigned int len = 0;
  // ok is tested first, so a context that could not be made never reaches the final call.
  if (!ok || EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1) return std::nullopt;
  return hexEncode(out);
}

Sha256Digest hmacSha256(std::string_view key, std::string_view data) {
  Sha256Digest out{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(), out.data(), &len))
    throw std::runtime_error("HMAC-SHA-256 failed");
  return out;
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) { return hexEncode(hmacSha256(key, data)); }

std::string hexEncode(std::string_view in) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(in.size() * 2);
  // The unsigned type matters: a negative char would give a negative index into digits. Byte 0xAF
  // gives 10 and 15, so "af".
  for (unsigned char c : in) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// An odd length or one bad digit refuses the whole text; an empty text decodes to an empty string.
// "4a" gives 4 * 16 + 10 = 74, the letter J.
std::optional<std::string> hexDecode(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string base64Encode(std::string_view in) {
  std::string out;
  // Counts started groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    // Three bytes become one 24-bit number, cut into four 6-bit indexes. The casts stop bytes
    // above 127 from being sign-extended over their neighbours. "Man" gives 19, 22, 5 and 46, so
    // "TWFu".
    const std::uint32_t v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(kBase64[(v >> 6) & 63]);
    out.push_back(kBase64[v & 63]);
  }
  const std::size_t rest = in.size() - i;
  if (rest == 1) {
    // Eight bits fill two characters, the second ending in four zero bits: "M" becomes "TQ==".
    const std::uint32_t v = std::uint8_t(in[i]) << 16;
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    // Sixteen bits fill three characters, the last ending in two zero bits: "Ma" becomes "TWE=".
    const std::uint32_t v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8);
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(kBase64[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // An empty text passes this test and decodes to an empty string.
  if (text.size() % 4) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding only at the end, only in the last two places, and never
        // followed by data.
        if (!last || k < 2) return std::nullopt;
        ++pads;
        v[k] = 0;
      } else {
        // A character after padding within the group, as in "AB=C", is refused here.
        if (pads) return std::nullopt;
        v[k] = base64Value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pads < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pads < 1) out.push_back(static_cast<char>(n & 0xFF));
    // Bits below the last whole byte must be zero (canonical form).
    if (pads == 1 && (v[2] & 0x3)) return std::nullopt;
    // "TQ==" decodes to "M", but "TR==" is refused: R is 17, whose low four bits are not zero. So
    // each byte string has exactly one accepted spelling.
    if (pads == 2 && (v[1] & 0xF)) return std::nullopt;
  }
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  // A count of zero returns an empty string without calling the generator.
  if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("The system random generator failed");
  return out;
}

std::optional<Ed25519PrivateKey> Ed25519PrivateKey::fromSeed(std::string_view seed) {
  if (seed.size() != 32) return std::nullopt;
  Seed s{};
  std::copy(seed.begin(), seed.end(), reinterpret_cast<char*>(s.data()));
  return Ed25519PrivateKey(s);
}

// The dereference holds because randomBytes either returns exactly 32 bytes or throws.
Ed25519PrivateKey Ed25519PrivateKey::generate() { return *fromSeed(randomBytes(32)); }

Ed25519PrivateKey::PublicKey Ed25519PrivateKey::publicKey() const {
  auto k = privateKey(seed_);
  PublicKey out{};
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(k.get(), out.data(), &len) != 1 || len != out.size())
    throw std::runtime_error("Ed25519 public key could not be derived");
  return out;
}

Ed25519PrivateKey::Signature Ed25519PrivateKey::sign(std::string_view message) const {
  auto k = privateKey(seed_);
  MdCtx ctx(EVP_MD_CTX_new());
  Signature sig{};
  std::size_t len = sig.size();
  // Ed25519 does its own hashing, so no digest is named and the message is signed in a single
  // call, not in pieces.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, bytes(message), message.size()) != 1 || len != sig.size())
    throw std::runtime_error("Ed25519 signing failed");
  return sig;
}

// Every failure answers false, including wrong lengths, a key OpenSSL rejects and a context that
// cannot be made.
bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  Pkey k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()));
  if (!k) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
  // Compared with 1 because a mismatch gives 0 and other errors may give a negative value, which
  // would count as true in a plain test.
  return EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message), message.size()) == 1;
}

}  // namespace korvex::crypto
