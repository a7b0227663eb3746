#include "Connections/ConnectionURL.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(ConnectionURLTest, NormalisesTypedAddresses) {
  struct Case {
    const char* raw;
    std::optional<std::string> expected;
  } cases[] = {
      {"http://localhost:11434", "http://localhost:11434/v1"},
      {"  HTTPS://myserver/v1/ \n", "https://myserver/v1"},
      {"https://myserver/", "https://myserver/v1"},
      {"https://myserver//", "https://myserver/v1"},
      {"https://myserver/openai//", "https://myserver/openai/"},
      {"https://user:secret@myserver:8443/api?x=1#frag", "https://myserver:8443/api"},
      {"HTTP://MyServer:8080/", "http://MyServer:8080/v1"},
      {"https://myserver/x", "https://myserver/x"},
      {"https://myserver?q=1", "https://myserver/v1"},
      {"http://[::1]:1234/", "http://[::1]:1234/v1"},
      {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
      {"https://host/a%20b/", "https://host/a%20b"},
      {"localhost:1234", std::nullopt},  // the scheme would be "localhost"
      {"ftp://myserver", std::nullopt},
      {"https://", std::nullopt},
      {"https:///v1", std::nullopt},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {"myserver/v1", std::nullopt},
      {"http://my server/", std::nullopt},
      {"http://host:port/", std::nullopt},
      {"http://host:70000/", std::nullopt},
      {"http://host/%zz", std::nullopt},
      {"http://[::1/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionURL::normalize(c.raw), c.expected) << c.raw;
}

TEST(ConnectionURLTest, NormalFormIsAFixedPoint) {
  for (const char* raw : {"http://localhost:11434", "HTTPS://a.example/openai/", "http://[::1]:8/"}) {
    auto once = ConnectionURL::normalize(raw);
    ASSERT_TRUE(once) << raw;
    EXPECT_EQ(ConnectionURL::normalize(*once), once);
  }
}

}  // namespace
}  // namespace korvex
