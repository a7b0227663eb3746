#pragma once
// The manual's page bodies as a flat list of blocks: headings 1 to 6,
// paragraphs, hyphen and numbered lists, fenced code, and whole-line HTML
// comments, which are dropped. Everything else is paragraph text, never
// markup; inline markup stays in the texts as written. One pass over the
// lines, linear in the input.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex {

namespace manual_block {
struct Heading {
  int level = 1;
  std::string text;
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Paragraph {
  std::string text;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct UnorderedList {
  std::vector<std::string> items;
  friend bool operator==(const UnorderedList&, const UnorderedList&) = default;
};
struct OrderedList {
  std::vector<std::string> items;
  friend bool operator==(const OrderedList&, const OrderedList&) = default;
};
struct Code {
  std::optional<std::string> language;
  std::string text;
  friend bool operator==(const Code&, const Code&) = default;
};
}  // namespace manual_block

using ManualMarkdownBlock = std::variant<manual_block::Heading, manual_block::Paragraph, manual_block::UnorderedList,
                                         manual_block::OrderedList, manual_block::Code>;

namespace ManualMarkdownParser {

std::vector<ManualMarkdownBlock> parse(std::string_view body);
// Drops a leading level-1 heading that repeats `title` exactly.
std::vector<ManualMarkdownBlock> parse(std::string_view body, const std::optional<std::string>& droppingTitle);

}  // namespace ManualMarkdownParser

}  // namespace korvex
