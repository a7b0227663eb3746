#include "LLM/Clients/EgressRedirectGuard.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(EgressRedirectPolicyTest, FollowsOnlyHopsThatStayOnTheChosenServer) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"http://api.example.com/v1", "https://api.example.com/v1", true},  // the upgrade
      {"http://api.example.com:8080/v1", "https://api.example.com:8443/v1", false},
      {"https://api.example.com/v1", "https://api.example.com:443/v2", true},
      {"https://api.example.com/v1", "https://api.example.com:8443/v1", false},
      {"https://api.example.com/v1", "https://API.Example.COM/v1", true},
      {"https://api.example.com/v1", "http://api.example.com/v1", false},
      {"https://api.example.com/v1", "https://evil.example/v1", false},
      {"http://localhost:1234/v1", "https://127.0.0.1:9/x", true},
      {"http://127.0.0.1:1234/v1", "http://[::1]:80/x", true},
      {"http://127.0.0.1/v1", "http://api.example.com/v1", false},
      {"http://[::1]:8/v1", "http://localhost/", true},
      {"file:///etc/passwd", "file:///etc/shadow", false},
      {"https://api.example.com/v1", "file:///etc/passwd", false},
      {"https:///nohost", "https:///nohost", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EgressRedirectPolicy::allows(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(EgressRedirectPolicyTest, KnowsLoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "::1", "[::1]", "127.0.0.1", "127.255.0.9"})
    EXPECT_TRUE(EgressRedirectPolicy::isLoopback(host)) << host;
  for (const char* host : {"127.0.0.256", "127.1", "0.0.0.0", "10.0.0.1", "127.0.0.1.example", "", "127.0.0.01x"})
    EXPECT_FALSE(EgressRedirectPolicy::isLoopback(host)) << host;
}

TEST(EgressRedirectGuardTest, NamesTheTargetOfAnUnfollowedRedirect) {
  http::Response found;
  found.status = 302;
  found.url = "https://api.example.com/v1/messages";
  found.headers = {{"Location", "/elsewhere"}};
  EXPECT_EQ(EgressRedirectGuard::refusedRedirect(&found), LLMClientError::redirectRefused("api.example.com"));
  found.headers = {{"location", "https://evil.example:8443/x"}};
  EXPECT_EQ(EgressRedirectGuard::refusedRedirect(&found), LLMClientError::redirectRefused("evil.example:8443"));
  // Another port of the same host is named by its port.
  found.url = "http://127.0.0.1:11434/api/chat";
  found.headers = {{"Location", "http://127.0.0.1:9999/api/chat"}};
  EXPECT_EQ(EgressRedirectGuard::refusedRedirect(&found), LLMClientError::redirectRefused("127.0.0.1:9999"));
  found.headers = {{"Location", "http://[::1]:9999/"}};
  EXPECT_EQ(EgressRedirectGuard::refusedRedirect(&found), LLMClientError::redirectRefused("[::1]:9999"));

  http::Response temporary;
  temporary.status = 307;
  temporary.url = "https://api.example.com/v1";
  EXPECT_EQ(EgressRedirectGuard::refusedRedirect(&temporary), LLMClientError::redirectRefused("another address"));
  temporary.headers = {{"Location", "mailto:x"}};
  EXPECT_EQ(EgressRedirectGuard::refusedRedirect(&temporary), LLMClientError::redirectRefused("another address"));

  for (int status : {200, 304, 404, -1}) {
    http::Response other;
    other.status = status;
    other.headers = {{"Location", "https://evil.example/"}};
    EXPECT_FALSE(EgressRedirectGuard::refusedRedirect(&other)) << status;
  }
  EXPECT_FALSE(EgressRedirectGuard::refusedRedirect(nullptr));
  EXPECT_NE(LLMClientError::redirectRefused("evil.example").errorDescription().find("nothing was sent there"),
            std::string::npos);
}

}  // namespace
}  // namespace korvex
