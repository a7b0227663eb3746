/*
 * Hashes command lines and builds tokens from the text fields of a mark. Parsing is strict, so a
 * token made here has a sequence number of at least 1 and a hash spelled just as `hash` spells it,
 * and equal tokens can be found by plain comparison.
 */
#include "Terminal/CommandMarkToken.hpp"

#include <charconv>
#include <cstdio>

#include "Platform/Text.hpp"

namespace korvex {

std::string CommandMarkToken::hash(std::string_view text) {
  const std::u32string scalars = text::toScalars(text);
  const std::size_t n = scalars.size();
  std::uint32_t h = 2166136261u;
  auto mix = [&h](std::uint32_t c) { h = (h ^ c) * 16777619u; };
  if (n <= 1024) {
    for (char32_t c : scalars) mix(static_cast<std::uint32_t>(c));
  } else {
    // At 1,025 scalars the two halves leave out only the one at index 512.
    for (std::size_t i = 0; i < 512; ++i) mix(static_cast<std::uint32_t>(scalars[i]));
    for (std::size_t i = n - 512; i < n; ++i) mix(static_cast<std::uint32_t>(scalars[i]));
  }
  // Separates long lines with the same ends but different lengths.
  mix(static_cast<std::uint32_t>(n & 0xFFFFFFFFu));
  char out[9];
  std::snprintf(out, sizeof out, "%08x", h);
  return std::string(out, 8);
}

std::optional<std::int64_t> parseMarkInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign has become empty by now and is refused too.
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse with the sign attached so the most negative value still fits.
  const std::string digits = negative ? "-" + std::string(text) : std::string(text);
  // from_chars takes a leading minus but no plus, hence the plus dropped above; a number out of
  // range comes back as an error in `ec`.
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<CommandMarkToken> CommandMarkToken::make(std::string_view seq, std::string_view hash) {
  auto number = parseMarkInteger(seq);
  if (!number || *number < 1) return std::nullopt;
  if (hash.size() != hashWidth) return std::nullopt;
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return CommandMarkToken(*number, std::string(hash));
}

}  // namespace korvex
