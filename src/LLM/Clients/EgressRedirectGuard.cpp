/*
 * Decides whether an HTTP redirect may be followed, and words the error for one that was not. The
 * session's redirect callback passes each hop to willPerformRedirection, which asks the policy to
 * compare host, scheme and port. When the answer a client gets is still a redirect,
 * refusedRedirect turns it into an LLMClientError naming the target.
 */
#include "LLM/Clients/EgressRedirectGuard.hpp"

#include <vector>

#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

namespace {

std::optional<int> effectivePort(const Url& url) {
  if (url.port) return *url.port;
  const std::string scheme = text::asciiLowercase(url.scheme.value_or(""));
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return std::nullopt;
}

}  // namespace

namespace EgressRedirectPolicy {

bool isLoopback(std::string_view rawHost) {
  std::string host = text::asciiLowercase(rawHost);
  std::size_t start = 0, end = host.size();
  while (start < end && (host[start] == '[' || host[start] == ']')) ++start;
  while (end > start && (host[end - 1] == '[' || host[end - 1] == ']')) --end;
  // Brackets are gone from both ends, so "[::1]" compares as "::1". The views in parts point into
  // this string, which must not change after this.
  host = host.substr(start, end - start);
  if (host == "localhost" || host == "::1") return true;
  std::vector<std::string_view> parts;
  std::string_view rest(host);
  while (true) {
    const auto dot = rest.find('.');
    parts.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // Requires all four parts: "127.1" has two and "127.0.0.1.example.com" has six, so neither
  // counts as loopback.
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (auto part : parts) {
    // At most three digits keeps value at 999 or below, so it cannot overflow before the range
    // check.
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
  }
  return true;
}

bool allows(std::string_view fromText, std::string_view toText) {
  const auto from = Url::parse(fromText);
  const auto to = Url::parse(toText);
  if (!from || !to || !from->host || !to->host || from->host->empty() || to->host->empty()) return false;
  const std::string fromHost = text::asciiLowercase(*from->host);
  const std::string toHost = text::asciiLowercase(*to->host);
  if (isLoopback(fromHost)) return isLoopback(toHost);
  if (fromHost != toHost) return false;
  const auto fromScheme = from->scheme ? std::optional<std::string>(text::asciiLowercase(*from->scheme)) : std::nullopt;
  const auto toScheme = to->scheme ? std::optional<std::string>(text::asciiLowercase(*to->scheme)) : std::nullopt;
  const auto fromPort = effectivePort(*from);
  const auto toPort = effectivePort(*to);
  // The one scheme change accepted is the upgrade from http on port 80 to https on port 443. A
  // step down from https to http is refused.
  if (fromScheme && (!toScheme || *toScheme != *fromScheme))
    return *fromScheme == "http" && toScheme == "https" && fromPort == 80 && toPort == 443;
  if (!fromScheme && toScheme) return false;
  return fromPort && toPort && *fromPort == *toPort;
}

}  // namespace EgressRedirectPolicy

EgressRedirectGuard::EgressRedirectGuard() {
  // The callback holds this, so the guard must stay at its address for as long as its session is
  // used.
  session_.redirectPolicy = [this](const std::string& from, const std::string& to) {
    return willPerformRedirection(from, to);
  };
}

const EgressRedirectGuard& EgressRedirectGuard::shared() {
  // Never deleted, so the callback's pointer stays valid even while other static objects are
  // destroyed at exit.
  static const EgressRedirectGuard* guard = new EgressRedirectGuard();
  return *guard;
}

bool EgressRedirectGuard::willPerformRedirection(const std::string& originalURL, const std::string& newURL) const {
  if (originalURL.empty() || newURL.empty()) return false;
  return EgressRedirectPolicy::allows(originalURL, newURL);
}

std::optional<LLMClientError> EgressRedirectGuard::refusedRedirect(const http::Response* response) {
  // 304 means "not modified" and leads nowhere, so it is left out of the redirect range.
  if (!response || response->status < 300 || response->status > 399 || response->status == 304) return std::nullopt;
  std::string host = "another address";
  if (auto location = response->header("Location")) {
    const auto base = Url::parse(response->url);
    const auto ref = Url::parse(text::trimWhitespace(*location));
    if (base && ref) {
      // Location may be relative: "/login" resolves against the answering URL and so names that
      // same host.
      const Url target = base->resolve(*ref);
      if (target.host && !target.host->empty()) {
        host = *target.host;
        // A redirect to another port of the same host is named by its port.
        if (target.port) {
          // An IPv6 host needs brackets before a port is added, or its last group and the port
          // would run together: "::1" with 8080 becomes "[::1]:8080".
          if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
          host += ":" + std::to_string(*target.port);
        }
      }
    }
  }
  return LLMClientError::redirectRefused(host);
}

}  // namespace korvex
