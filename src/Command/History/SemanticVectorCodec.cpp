/*
 * Turns history entries into keys and the vector map into file bytes and back. Writer and reader
 * share the little-endian helpers and the same field order, so a change to one must be made in the
 * other. Decoding walks the bytes with one offset and gives up at the first flaw, so a partly read
 * map never leaves it.
 */
#include "Command/History/SemanticVectorCodec.hpp"

#include <bit>
#include <cstring>

#include "Platform/Crypto.hpp"
#include "Platform/Text.hpp"

namespace korvex::SemanticVectorCodec {

namespace {

// Lowest byte first whatever the machine's own order: 384 is written as 80 01 00 00 in
// hexadecimal.
void appendUInt32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does no bounds check; the caller must have made sure that four bytes remain at `at`.
std::uint32_t readUInt32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::uint16_t readUInt16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

Decoded flawed(Flaw flaw) { return {{}, flaw}; }

}  // namespace

std::optional<std::string> embedText(const HistoryEntry& entry) {
  const std::string& source = entry.originalInput ? *entry.originalInput : entry.command;
  std::string_view trimmed = text::trimWhitespaceAndNewlines(source);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string key(std::string_view text) { return crypto::sha256Hex(text); }

std::string encode(const SemanticVectorMap& map, std::uint32_t dim) {
  std::string out;
  std::size_t size = headerBytes;
  // Two bytes of key length, the key, then four bytes a value: a 64-character key with 384 values
  // takes 2 + 64 + 1536 = 1602.
  for (const auto& [k, v] : map) size += 2 + k.size() + 4 * static_cast<std::size_t>(dim);
  out.reserve(size);
  out.append(magic);
  appendUInt32(out, dim);
  appendUInt32(out, static_cast<std::uint32_t>(map.size()));
  for (const auto& [k, v] : map) {
    // The same 16-bit length is written and used for the append, so the field and the key bytes
    // agree.
    const auto length = static_cast<std::uint16_t>(k.size());
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    out.append(k.data(), length);
    // The store keeps every vector at `dim` values; a shorter one would
    // break the file, so it is padded with zeros rather than cut short.
    for (std::uint32_t i = 0; i < dim; ++i) appendUInt32(out, std::bit_cast<std::uint32_t>(i < v.size() ? v[i] : 0.0f));
  }
  return out;
}

Decoded decodeChecked(std::string_view bytes, std::uint32_t dim) {
  if (bytes.size() < 4) return flawed(Flaw::tooShort);
  if (bytes.substr(0, 4) != magic) return flawed(Flaw::foreignMagic);
  if (bytes.size() < 8) return flawed(Flaw::tooShort);
  // Checked before the count, so a file for another vector length is reported as such even if it
  // ends right after this field.
  if (readUInt32(bytes, 4) != dim) return flawed(Flaw::otherDimension);
  if (bytes.size() < headerBytes) return flawed(Flaw::tooShort);
  const std::uint32_t count = readUInt32(bytes, 8);
  if (count == 0) return bytes.size() == headerBytes ? Decoded{} : flawed(Flaw::trailingBytes);
  const std::size_t vectorBytes = 4 * static_cast<std::size_t>(dim);
  // The count is believed only as far as the file could hold it.
  const std::size_t smallestEntry = 2 + vectorBytes;
  // With 384 values the smallest entry is 1538 bytes, so a 1614-byte file can claim at most (1614
  // - 12) / 1538 = 1 entry. This bounds the reserve below, and the 2 keeps the divisor above zero
  // even when `dim` is 0.
  if (count > (bytes.size() - headerBytes) / smallestEntry) return flawed(Flaw::truncated);

  Decoded decoded;
  decoded.map.reserve(count);
  std::size_t at = headerBytes;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (bytes.size() - at < 2) return flawed(Flaw::truncated);
    const std::size_t keyLength = readUInt16(bytes, at);
    at += 2;
    // Compares with what remains instead of adding to `at`, which never passes the end, so the
    // subtraction cannot wrap.
    if (bytes.size() - at < keyLength + vectorBytes) return flawed(Flaw::truncated);
    std::string k = text::repairUtf8(bytes.substr(at, keyLength));
    at += keyLength;
    EmbeddingVector vector(dim);
    for (std::uint32_t i = 0; i < dim; ++i)
      vector[i] = std::bit_cast<float>(readUInt32(bytes, at + std::size_t{4} * i));
    at += vectorBytes;
    // A repeated key keeps its last vector, so the map can hold fewer entries than the count says.
    decoded.map.insert_or_assign(std::move(k), std::move(vector));
  }
  if (at != bytes.size()) return flawed(Flaw::trailingBytes);
  return decoded;
}

SemanticVectorMap decode(std::string_view bytes, std::uint32_t dim) { return decodeChecked(bytes, dim).map; }

}  // namespace korvex::SemanticVectorCodec
