#include "Connections/ConnectionURL.hpp"

#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex::ConnectionURL {

std::optional<std::string> normalize(std::string_view raw) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(raw);
  if (trimmed.empty()) return std::nullopt;
  auto parsed = Url::parse(trimmed);
  if (!parsed || !parsed->scheme) return std::nullopt;
  const std::string scheme = text::asciiLowercase(*parsed->scheme);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!parsed->host || parsed->host->empty()) return std::nullopt;

  std::string path = parsed->path;
  if (path.size() >= 2 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") path = "/v1";

  Url canonical;
  canonical.scheme = scheme;
  canonical.host = parsed->host;
  canonical.port = parsed->port;
  canonical.path = path;
  return canonical.toString();
}

}  // namespace korvex::ConnectionURL
