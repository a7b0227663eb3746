#pragma once
// A UUID value: random version 4 from the system generator, written as 36
// upper-case characters, read in either case.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static Uuid random();
  static std::optional<Uuid> parse(std::string_view text);
  std::string toString() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace korvex
