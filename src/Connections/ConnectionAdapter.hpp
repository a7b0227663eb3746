#pragma once
// How a custom server is spoken to; stored as its raw text.

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

enum class ConnectionAdapter { none, azure, bedrock };

namespace connection_adapter {

inline std::string toString(ConnectionAdapter adapter) {
  switch (adapter) {
    case ConnectionAdapter::none: return "none";
    case ConnectionAdapter::azure: return "azure";
    case ConnectionAdapter::bedrock: return "bedrock";
  }
  return "none";
}

// Exact: "Azure" is no adapter.
inline std::optional<ConnectionAdapter> parse(std::string_view raw) {
  if (raw == "none") return ConnectionAdapter::none;
  if (raw == "azure") return ConnectionAdapter::azure;
  if (raw == "bedrock") return ConnectionAdapter::bedrock;
  return std::nullopt;
}

}  // namespace connection_adapter
}  // namespace korvex
