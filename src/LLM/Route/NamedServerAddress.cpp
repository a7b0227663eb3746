/*
 * Compares addresses in two strengths and uses the result to judge a connection bound to a saved
 * server. origin reduces an address to scheme, host and effective port, and isMoved uses it to see
 * whether a keyed server has changed; savedSpelling also keeps the path, and leaves uses it to see
 * whether an edit still names the saved address. The functions that take a server list look up the
 * bound server by id and settle what happens when it is gone.
 */
#include "LLM/Route/NamedServerAddress.hpp"

#include "Connections/ConnectionURL.hpp"
#include "Connections/ProviderType.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

namespace {

using LLMProviderFactory::ProviderType;

struct Origin {
  std::string scheme, host;
  int port = 0;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The port written in the address, else the scheme's own.
std::optional<Origin> origin(std::string_view address) {
  const auto url = Url::parse(text::trimWhitespaceAndNewlines(address));
  if (!url || !url->scheme) return std::nullopt;
  Origin o;
  o.scheme = text::asciiLowercase(*url->scheme);
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  if (!url->host || url->host->empty()) return std::nullopt;
  o.host = text::asciiLowercase(*url->host);
  // An https address without a port and one ending in :443 thus get the same origin, as do http
  // with and without :80.
  o.port = url->port ? *url->port : (o.scheme == "https" ? 443 : 80);
  return o;
}

// The origin as written (no default port filled in) and the path.
struct Spelling {
  std::optional<std::string> scheme, host;
  std::optional<int> port;
  std::string path;
  friend bool operator==(const Spelling&, const Spelling&) = default;
};

// Scheme and host are lower-cased here, while the path is compared as normalize left it.
std::optional<Spelling> savedSpelling(std::string_view address) {
  const auto normalized = ConnectionURL::normalize(address);
  if (!normalized) return std::nullopt;
  const auto url = Url::parse(*normalized);
  if (!url) return std::nullopt;
  Spelling s;
  if (url->scheme) s.scheme = text::asciiLowercase(*url->scheme);
  if (url->host) s.host = text::asciiLowercase(*url->host);
  if (url->port) s.port = *url->port;
  s.path = url->path;
  return s;
}

// The pointer goes into the caller's vector and lasts only as long as that vector is unchanged;
// the first match wins.
const CustomServer* find(const std::vector<CustomServer>& servers, const Uuid& id) {
  for (const auto& s : servers)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

namespace NamedServerAddress {

bool sameOrigin(std::string_view a, std::string_view b) {
  const auto x = origin(a), y = origin(b);
  // An address without an origin matches nothing, not even itself.
  return x && y && *x == *y;
}

bool leaves(const std::optional<std::string>& address, const std::optional<CustomServer>& server) {
  if (!server) return true;
  const auto saved = savedSpelling(server->baseURL);
  if (saved && address)
    if (const auto typed = savedSpelling(*address)) return *saved != *typed;
  // Reached when either address has no spelling, as can happen with half-typed text; the plain
  // texts are compared then, with an absent address as empty.
  const std::string savedText = ConnectionURL::normalize(server->baseURL).value_or(server->baseURL);
  const std::string typedText = address ? ConnectionURL::normalize(*address).value_or(*address) : std::string();
  return savedText != typedText;
}

bool userEditLeavesBoundServer(const std::optional<Uuid>& boundID, const std::optional<std::string>& newBaseURL,
                               const std::vector<CustomServer>& servers) {
  if (!boundID) return false;
  const CustomServer* server = find(servers, *boundID);
  // A bound id that is no longer in the list passes no server, which leaves counts as having left.
  return leaves(newBaseURL, server ? std::optional(*server) : std::nullopt);
}

bool isMoved(const CustomServer& server, const LLMConfiguration& live, const std::vector<CustomServer>& savedServers) {
  if (!live.activeCustomServerID || *live.activeCustomServerID != server.id) return false;
  const auto type = LLMProviderFactory::parse(live.providerType);
  if (type != ProviderType::openAICompatible && type != ProviderType::azureOpenAI) return false;
  if (!find(savedServers, server.id)) return false;
  // A keyless server has no key to protect.
  if (type == ProviderType::openAICompatible && !live.activeCustomServerRequiresKey) return false;
  // A changed path alone is no move; a changed port is, and so is an absent live address, which
  // has no origin to match.
  return !sameOrigin(server.baseURL, live.baseURL.value_or(""));
}

std::optional<CustomServer> movedServer(const LLMConfiguration& live, const std::vector<CustomServer>& savedServers) {
  if (!live.activeCustomServerID) return std::nullopt;
  const CustomServer* server = find(savedServers, *live.activeCustomServerID);
  if (!server || !isMoved(*server, live, savedServers)) return std::nullopt;
  return *server;
}

std::optional<BoundRow> boundRow(const std::optional<Uuid>& boundID, const std::string& formBaseURL,
                                 const std::vector<CustomServer>& servers) {
  if (!boundID) return std::nullopt;
  const CustomServer* server = find(servers, *boundID);
  if (!server)
    return BoundRow{formBaseURL, "The saved connection for this address is missing. Pick a connection above.",
                    std::nullopt};
  const std::string typed(text::trimWhitespaceAndNewlines(formBaseURL));
  // The typed address is shown only for a keyless server without an adapter. A server with a key
  // shows its saved address even when the form differs.
  if (!server->requiresKey && server->adapter == ConnectionAdapter::none && !typed.empty() && leaves(typed, *server))
    return BoundRow{
        typed,
        "Running at " + typed + "; saved as " + server->baseURL + ". " + "Change address\u2026 updates the saved one.",
        *server};
  return BoundRow{server->baseURL, "This address belongs to your saved connection \u201C" + server->name + "\u201D.",
                  *server};
}

}  // namespace NamedServerAddress

NamedServerRouteError::NamedServerRouteError(Kind kind, std::string name) : kind_(kind), serverName_(std::move(name)) {
  // The text is built once here so that what() can return a pointer into a member that lives as
  // long as the error. Read serverName_ here, as name has been moved from.
  switch (kind_) {
    case Kind::moved:
      text_ = "the saved connection \u201C" + serverName_ +
              "\u201D points to a different address than your settings. " + "Open Settings to choose a connection.";
      break;
    case Kind::missing:
      text_ = "the saved connection this uses can\u2019t be found. Open Settings to add it again or choose another "
              "connection.";
      break;
    case Kind::savedListUnreadable:
      text_ = "Korvex couldn\u2019t read your saved connections. Open Settings to choose a connection.";
      break;
  }
}

}  // namespace korvex
