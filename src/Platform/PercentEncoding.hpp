#pragma once
// Percent-encoding of everything but RFC 3986's unreserved characters, for
// query values and path segments built from text of any kind.

#include <string>
#include <string_view>

namespace korvex {

std::string percentEncodeUnreserved(std::string_view value);

}  // namespace korvex
