#pragma once
// A typed server address to the one canonical base address that is stored
// and compared, so that two ways of typing the same server compare equal.

#include <optional>
#include <string>
#include <string_view>

namespace korvex::ConnectionURL {

// "scheme://host[:port]/path" with the scheme lower-cased, the host as typed,
// at most one trailing "/" removed and an empty path made "/v1"; user, password,
// query and fragment are dropped. Nothing unless the scheme is http or https
// and a host is given.
std::optional<std::string> normalize(std::string_view raw);

}  // namespace korvex::ConnectionURL
