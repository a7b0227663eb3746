#pragma once
// A model's reply is outside text: it is bounded before anything reads it,
// and read only in whole lines, so that a reply cut by the bound can never
// yield a partly kept command.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::model_reply {

// Far above what 1,024 tokens of answer can hold.
inline constexpr std::size_t maxBytes = std::size_t{64} * 1024;

// The reply, repaired to valid UTF-8; one longer than `maxBytes` loses the
// line the bound falls in and everything after it.
std::string bounded(std::string_view reply);

}  // namespace korvex::model_reply
