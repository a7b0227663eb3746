#pragma once
// Ties a typed or live address to the saved custom server it is bound to. A
// saved key belongs to an origin (scheme, host, port), so the origin decides
// whether a key may follow an address change and whether routing still trusts
// a bound server; the spelling (origin as written plus the path) decides
// whether an edit still names the saved address. Pure functions over values.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Configuration/Configuration.hpp"
#include "Connections/CustomServer.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

namespace NamedServerAddress {

// The caption row under an address field bound to a saved server.
struct BoundRow {
  std::string address;
  std::string caption;
  std::optional<CustomServer> server;  // none when the saved server is gone
  friend bool operator==(const BoundRow&, const BoundRow&) = default;
};

// Same scheme (http or https, any case), lower-cased host and effective port.
bool sameOrigin(std::string_view a, std::string_view b);
// True when `address` no longer spells the server's saved address (no server: true).
bool leaves(const std::optional<std::string>& address, const std::optional<CustomServer>& server);
bool userEditLeavesBoundServer(const std::optional<Uuid>& boundID, const std::optional<std::string>& newBaseURL,
                               const std::vector<CustomServer>& servers);
// The live connection's keyed OpenAI-compatible or Azure server now answers at another origin.
bool isMoved(const CustomServer& server, const LLMConfiguration& live, const std::vector<CustomServer>& savedServers);
std::optional<CustomServer> movedServer(const LLMConfiguration& live, const std::vector<CustomServer>& savedServers);
std::optional<BoundRow> boundRow(const std::optional<Uuid>& boundID, const std::string& formBaseURL,
                                 const std::vector<CustomServer>& servers);

}  // namespace NamedServerAddress

// A connection bound to a saved server that moved or vanished. The first two
// texts begin in lower case: they follow the words that say what failed.
class NamedServerRouteError : public std::exception {
 public:
  enum class Kind { moved, missing, savedListUnreadable };
  static NamedServerRouteError moved(std::string serverName) { return {Kind::moved, std::move(serverName)}; }
  static NamedServerRouteError missing() { return {Kind::missing, ""}; }
  static NamedServerRouteError savedListUnreadable() { return {Kind::savedListUnreadable, ""}; }
  Kind kind() const { return kind_; }
  const std::string& serverName() const { return serverName_; }
  const std::string& errorDescription() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  friend bool operator==(const NamedServerRouteError& a, const NamedServerRouteError& b) {
    return a.kind_ == b.kind_ && a.serverName_ == b.serverName_;
  }

 private:
  NamedServerRouteError(Kind kind, std::string name);
  Kind kind_;
  std::string serverName_;
  std::string text_;
};

}  // namespace korvex
