#pragma once
// The policy rules' glob: case-insensitive, anchored, over UTF-8 bytes; "*"
// is any run of bytes and "?" exactly one byte. No classes, no escapes.

#include <string_view>

namespace korvex::Glob {

bool matches(std::string_view text, std::string_view pattern);

}  // namespace korvex::Glob
