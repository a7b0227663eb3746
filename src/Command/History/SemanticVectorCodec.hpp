#pragma once
// What the vector store and its users share: which text of a history entry
// is embedded, how a text becomes the key that stands for it (the store
// never keeps the text), and the vector file "semantic-vectors.bin":
// "SVS1", the vector length and the entry count as little-endian 32-bit
// values, then each entry's key length (16-bit), key and vector (32-bit
// float patterns). The file is outside bytes: every length is checked
// against what the file holds before anything is allocated for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Command/History/HistoryEntry.hpp"
#include "Command/History/HistoryVectorizer.hpp"

namespace korvex {

using SemanticVectorMap = std::unordered_map<std::string, EmbeddingVector>;

namespace SemanticVectorCodec {

inline constexpr std::string_view magic = "SVS1";
inline constexpr std::size_t headerBytes = 12;

// The request it was translated from when there is one, else the command;
// trimmed; nothing when blank.
std::optional<std::string> embedText(const HistoryEntry& entry);
// SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal digits.
std::string key(std::string_view text);

std::string encode(const SemanticVectorMap& map, std::uint32_t dim);
// The whole file or nothing: any flaw gives an empty map.
SemanticVectorMap decode(std::string_view bytes, std::uint32_t dim);

// Why a file did not decode; `decodeChecked` answers it instead of the map.
// A file that does not end where its last entry does is damaged too.
enum class Flaw { tooShort, foreignMagic, otherDimension, truncated, trailingBytes };
struct Decoded {
  SemanticVectorMap map;
  std::optional<Flaw> flaw;  // none: the map is the file's
};
Decoded decodeChecked(std::string_view bytes, std::uint32_t dim);

}  // namespace SemanticVectorCodec

}  // namespace korvex
