/*
 * Works out the local model server's address and compares server versions. Both parts accept
 * loosely written input: an unusable address yields the default port, and an unreadable version
 * fails the gate.
 */
#include "LLM/OllamaLifecycle.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex::OllamaLifecycle {

std::string ownedHost(const std::map<std::string, std::string>& environment) {
  int port = defaultPort;
  if (auto it = environment.find("OLLAMA_HOST"); it != environment.end()) {
    std::string address(text::trimWhitespace(it->second));
    if (address.find("://") == std::string::npos) address = "http://" + address;
    if (auto url = Url::parse(address); url && url->host && url->port) port = *url->port;
  }
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string ownedHost() {
  std::map<std::string, std::string> environment;
  if (const char* value = std::getenv("OLLAMA_HOST")) environment["OLLAMA_HOST"] = value;
  return ownedHost(environment);
}

namespace {

// The leading numbers of a dotted version; none when it starts with none.
std::optional<std::vector<unsigned long long>> numbers(std::string_view version) {
  version = text::trimWhitespaceAndNewlines(version);
  if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
  std::vector<unsigned long long> parts;
  while (!version.empty()) {
    std::size_t digits = 0;
    while (digits < version.size() && digits < 18 && version[digits] >= '0' && version[digits] <= '9') ++digits;
    if (digits == 0) break;
    // At most 18 digits are taken per number, which always fits 64 bits, so stoull cannot throw
    // for range.
    parts.push_back(std::stoull(std::string(version.substr(0, digits))));
    version.remove_prefix(digits);
    // "0.20.0-rc1": the numbers end where the dots do.
    if (version.empty() || version.front() != '.') break;
    version.remove_prefix(1);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace

bool versionGate(std::string_view found, std::string_view minimum) {
  const auto have = numbers(found);
  const auto need = numbers(minimum);
  if (!have || !need) return false;
  for (std::size_t i = 0; i < std::max(have->size(), need->size()); ++i) {
    const auto a = i < have->size() ? (*have)[i] : 0;
    const auto b = i < need->size() ? (*need)[i] : 0;
    // The first difference decides, by value and not by text: 0.9 is older than 0.20. "0.20.0-rc1"
    // reads as 0, 20, 0 and so passes a minimum of 0.20.0.
    if (a != b) return a > b;
  }
  return true;
}

}  // namespace korvex::OllamaLifecycle
