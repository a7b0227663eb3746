#pragma once
// The context block as a popover shows it: its first lines only, with a note
// of how many were left out, so the popover stays a bounded height; Copy
// gives the whole block.

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

struct ContextBlockDisplay {
  static constexpr std::size_t maxLines = 30;

  std::string text;
  std::optional<std::string> overflowNote;

  // Lines are separated by line feeds; empty lines count.
  static ContextBlockDisplay resolve(std::string_view block, std::size_t cap);

  friend bool operator==(const ContextBlockDisplay&, const ContextBlockDisplay&) = default;
};

}  // namespace korvex
