#pragma once
// One small URL type for every address Korvex reads: an RFC 3986 parser that
// keeps each component as written (percent-encoding untouched, host case
// kept, IP literals with their brackets), so that each caller's own rules
// decide what is normalised. Libraries that normalise hosts on their
// own are deliberately not used for these rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

struct Url {
  std::optional<std::string> scheme;    // as written; none for a relative reference
  std::optional<std::string> user;      // the userinfo before ':' (or all of it)
  std::optional<std::string> password;  // the userinfo after the first ':'
  std::optional<std::string> host;      // present when there is an authority; may be empty
  std::optional<std::uint16_t> port;    // none when absent or empty ("host:")
  std::string path;                     // percent-encoded, as written
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  // Nothing when the text is not a URI reference: a character outside the
  // component's set, a bad percent escape, a malformed IP literal or a port
  // that is not a number of at most 65535.
  static std::optional<Url> parse(std::string_view text);

  // The text of the components; nothing when they cannot form one (a path
  // without a leading "/" after a host, or "//" at the start of a path
  // without one).
  std::optional<std::string> toString() const;

  // A reference resolved against this base address, as a client resolves a
  // redirect's "Location" (dot segments removed, the base's query kept only
  // for an empty reference).
  Url resolve(const Url& reference) const;

  friend bool operator==(const Url&, const Url&) = default;
};

}  // namespace korvex
