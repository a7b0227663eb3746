#pragma once
// The identity of one submitted command line, as zsh's integration reports it
// in its command-start mark: a sequence number and an 8-digit hash over the
// line's Unicode scalars. The application hashes the text it wrote with the
// same function, so a start mark can be tied to the command that caused it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

class CommandMarkToken {
 public:
  static constexpr std::size_t hashWidth = 8;

  // A 32-bit FNV-1a over code points; lines longer than 1,024 scalars are
  // hashed as their first and last 512, with the full count mixed in last.
  // Always hashWidth lowercase hex digits.
  static std::string hash(std::string_view text);

  // Parses the two text fields of a mark; nothing when either is malformed
  // (the sequence number must be at least 1, the hash lowercase hex).
  static std::optional<CommandMarkToken> make(std::string_view seq, std::string_view hash);

  std::int64_t seq() const { return seq_; }
  const std::string& hash() const { return hash_; }

  friend bool operator==(const CommandMarkToken&, const CommandMarkToken&) = default;

 private:
  CommandMarkToken(std::int64_t seq, std::string hash) : seq_(seq), hash_(std::move(hash)) {}
  std::int64_t seq_;
  std::string hash_;
};

// A decimal integer: optional sign, one or more digits, nothing else, within
// range. Shared by the mark readers.
std::optional<std::int64_t> parseMarkInteger(std::string_view text);

}  // namespace korvex
