#pragma once
// Every HTTP request of the model clients is judged here when its server
// answers with a redirect: a hop is followed only when it stays on the
// server the user chose (or, from this computer, stays on this computer).
// Every hop is judged against the first address of the chain. An unfollowed
// redirect becomes the request's answer and the client reports it as
// `LLMClientError::redirectRefused`, so nothing the request carries reaches
// the new address.

#include <optional>
#include <string>
#include <string_view>

#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Http.hpp"

namespace korvex {

namespace EgressRedirectPolicy {
bool allows(std::string_view from, std::string_view to);
// "localhost", "::1" (bracketed or not) and 127.x.y.z written in full.
bool isLoopback(std::string_view host);
}  // namespace EgressRedirectPolicy

class EgressRedirectGuard {
 public:
  static const EgressRedirectGuard& shared();
  // The decision for one hop: follow when the policy allows the pair.
  bool willPerformRedirection(const std::string& originalURL, const std::string& newURL) const;
  // The session every model client sends through.
  const http::Session& session() const { return session_; }

  // The error for an answer that is an unfollowed redirect, else nothing.
  static std::optional<LLMClientError> refusedRedirect(const http::Response* response);

 private:
  EgressRedirectGuard();
  http::Session session_;
};

}  // namespace korvex
