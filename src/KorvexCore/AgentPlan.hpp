#pragma once
// The short plan the model sketches before the first step, reduced from
// free Markdown to a flat list of plain one-line step texts: top-level steps
// only, decoration removed, each cut to 200 characters. A reply is untrusted
// text: it is bounded before it is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class AgentPlan {
 public:
  struct Item {
    std::string text;
    friend bool operator==(const Item&, const Item&) = default;
  };
  enum class ItemState { done, active, pending };

  static constexpr std::size_t maxItemCharacters = 200;
  // Far above a 1,024-token plan; the rest of a longer reply is not read.
  static constexpr std::size_t maxReplyBytes = std::size_t{64} * 1024;

  AgentPlan() = default;
  explicit AgentPlan(std::vector<Item> items) : items_(std::move(items)) {}

  const std::vector<Item>& items() const { return items_; }
  bool isEmpty() const { return items_.empty(); }
  std::size_t count() const { return items_.size(); }

  static AgentPlan parse(std::string_view reply, int limit);
  static ItemState state(std::size_t index, std::size_t completedCount);

  friend bool operator==(const AgentPlan&, const AgentPlan&) = default;

  struct Marker {
    bool hasMarker = false;
    bool numbered = false;
    std::optional<std::int64_t> number;
    std::string content;
  };
  static bool isHorizontalRule(std::string_view trimmedLine);
  static Marker splitListMarker(std::string_view text);
  static std::string stripEmphasis(std::string_view text);
  static bool isContractTag(std::string_view text);
  static std::vector<bool> codeSpanMask(const std::vector<std::string_view>& characters);
  static std::string stripInlineStrong(std::string_view text);
  static bool isBareIdentifier(const std::vector<std::string_view>& characters);

 private:
  std::vector<Item> items_;
};

}  // namespace korvex
