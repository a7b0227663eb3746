#pragma once
// A hash set of texts that can be asked with a string_view, for the constant
// vocabularies of the safety rules.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace korvex {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

}  // namespace korvex
