/*
 * Pins down when two server addresses count as the same place and what follows for a saved
 * connection: whether editing the address abandons it, whether the live configuration has drifted
 * away from it, which address and note its settings row shows, and how the route errors read. The
 * tests build throwaway servers with a small helper and pass them in as arguments, so they share
 * no state and can run in any order. Two comparisons of different strictness run through the
 * cases: the origin check ignores the path, while the edit check also compares the path and the
 * port as written.
 */
#include "LLM/Route/NamedServerAddress.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Draws a fresh random id on each call, so two servers built with the same name and address are
// still different to code that looks them up by id.
CustomServer server(std::string name, std::string baseURL, bool requiresKey,
                    ConnectionAdapter adapter = ConnectionAdapter::none) {
  CustomServer s;
  s.id = Uuid::random();
  s.name = std::move(name);
  s.baseURL = std::move(baseURL);
  s.requiresKey = requiresKey;
  s.adapter = adapter;
  return s;
}

TEST(NamedServerAddressTest, OriginIsSchemeHostAndEffectivePort) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"https://API.example.org:443/v1", "https://api.example.org/other", true},
      {" HTTP://Lab:80/v1\n", "http://lab", true},
      {"http://lab:8080/v1", "https://lab:8080/v1", false},
      {"https://lab:8443/v1", "https://lab/v1", false},
      {"http://lab/v1?x=1", "http://user@lab/v2#f", true},
      {"lab/v1", "lab/v1", false},
      {"ftp://lab", "ftp://lab", false},
      {"", "", false},
      {"http:///v1", "http:///v1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(NamedServerAddress::sameOrigin(c.a, c.b), c.same);
    // Swapping the two addresses must not change the answer.
    EXPECT_EQ(NamedServerAddress::sameOrigin(c.b, c.a), c.same);
  }
}

// The spelling keeps the written port and the path; text that does not
// normalise is compared as text.
TEST(NamedServerAddressTest, AnEditLeavesTheSavedAddressWhenItsSpellingDiffers) {
  struct Case {
    std::string saved;
    std::optional<std::string> typed;
    bool leaves;
  };
  // Host case and a trailing slash are forgiven, and a bare host is taken to mean /v1. A written
  // :443 is kept although it is the https default, so the third row leaves even though the two
  // origins are equal. Paths compare with case, hence /V1 leaves /v1. An absent address leaves
  // whatever was saved.
  const std::vector<Case> cases = {
      {"https://api.example.org/v1", "https://API.example.org/v1/", false},
      {"https://api.example.org", "https://api.example.org/v1", false},
      {"https://api.example.org/v1", "https://api.example.org:443/v1", true},
      {"https://api.example.org/v1", "https://api.example.org/V1", true},
      {"https://api.example.org/v1", "https://api.example.org/v2", true},
      {"https://api.example.org/v1", "plain words", true},
      {"https://api.example.org/v1", std::nullopt, true},
      {"not an address", "not an address", false},
      {"not an address", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved + " | " + c.typed.value_or("<none>"));
    EXPECT_EQ(NamedServerAddress::leaves(c.typed, server("S", c.saved, true)), c.leaves);
  }
  EXPECT_TRUE(NamedServerAddress::leaves("https://x.example/v1", std::nullopt));
  const auto s = server("Lab", "http://127.0.0.1:8080/v1", false);
  // With no bound id there is nothing to leave, so even a foreign address gives false.
  EXPECT_FALSE(NamedServerAddress::userEditLeavesBoundServer(std::nullopt, "http://elsewhere/v1", {s}));
  EXPECT_FALSE(NamedServerAddress::userEditLeavesBoundServer(s.id, "http://127.0.0.1:8080/v1/", {s}));
  EXPECT_TRUE(NamedServerAddress::userEditLeavesBoundServer(s.id, "http://127.0.0.1:8081/v1", {s}));
  // The binding goes by id, not by address: an id that is not among the saved servers counts as
  // left although the typed address equals a saved one.
  EXPECT_TRUE(NamedServerAddress::userEditLeavesBoundServer(Uuid::random(), "http://127.0.0.1:8080/v1", {s}));
}

// Only keyed OpenAI-compatible and Azure servers move; keyless and Bedrock never do.
TEST(NamedServerAddressTest, OnlyKeyedServersOfTheLiveConnectionMove) {
  const auto keyed = server("Gateway", "https://gw.example.org:8443/v1", true);
  const auto keyless = server("Local", "http://127.0.0.1:8080/v1", false);
  const auto azure = server("Azure", "https://r.openai.azure.com?api-version=2024-10-21", true,
                            ConnectionAdapter::azure);
  const auto bedrock = server("Bedrock", "https://bedrock-runtime.us-east-1.amazonaws.com", true,
                              ConnectionAdapter::bedrock);
  const std::vector<CustomServer> all = {keyed, keyless, azure, bedrock};
  struct Case {
    // Borrowed from the servers declared above, which outlive the loop.
    const CustomServer* s;
    std::string type;
    bool requiresKey;
    std::string liveURL;
    bool moved;
  };
  // A move needs a different origin: port 8443 against the default 443 moves the gateway, while
  // /v2 on the same port does not. The third row clears the live key flag and the last uses the
  // plain openai type; each blocks the move although the origin differs. For Azure, a changed
  // api-version in the query is ignored.
  const std::vector<Case> cases = {
      {&keyed, "openai_compatible", true, "https://gw.example.org/v1", true},
      {&keyed, "openai_compatible", true, "https://GW.example.org:8443/v2", false},
      {&keyed, "openai_compatible", false, "https://gw.example.org/v1", false},
      {&keyless, "openai_compatible", false, "http://127.0.0.1:9090/v1", false},
      {&azure, "azure_openai", true, "https://other.openai.azure.com", true},
      {&azure, "azure_openai", true, "https://r.openai.azure.com/?api-version=2025-01-01", false},
      {&bedrock, "bedrock", true, "https://bedrock-runtime.eu-west-1.amazonaws.com", false},
      {&keyed, "openai", true, "https://gw.example.org/v1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s->name + " " + c.type + " " + c.liveURL);
    LLMConfiguration live;
    live.providerType = c.type;
    live.activeCustomServerID = c.s->id;
    live.activeCustomServerRequiresKey = c.requiresKey;
    live.baseURL = c.liveURL;
    EXPECT_EQ(NamedServerAddress::isMoved(*c.s, live, all), c.moved);
    EXPECT_EQ(NamedServerAddress::movedServer(live, all), c.moved ? std::optional(*c.s) : std::nullopt);
    EXPECT_FALSE(NamedServerAddress::isMoved(*c.s, live, {}));  // not among the saved servers
  }
  // Type, key flag and foreign address would all make this a move for the keyed server; the id
  // alone prevents it.
  LLMConfiguration other;
  other.providerType = "openai_compatible";
  other.activeCustomServerID = keyless.id;
  other.activeCustomServerRequiresKey = true;
  other.baseURL = "https://elsewhere.example/v1";
  EXPECT_FALSE(NamedServerAddress::isMoved(keyed, other, all));  // the live connection names another server
}

TEST(NamedServerAddressTest, TheBoundRowShowsTheSavedOrTheRunningAddress) {
  const auto keyless = server("Local", "http://127.0.0.1:8080/v1", false);
  const auto keyed = server("Gateway", "https://gw.example.org/v1", true);
  const std::vector<CustomServer> all = {keyless, keyed};
  EXPECT_FALSE(NamedServerAddress::boundRow(std::nullopt, "http://x/v1", all));
  // An unknown id still yields a row, with the address exactly as given, outer spaces included,
  // and no server attached. The known keyless server below gets its running address trimmed.
  EXPECT_EQ(NamedServerAddress::boundRow(Uuid::random(), " http://x/v1 ", all),
            (NamedServerAddress::BoundRow{" http://x/v1 ",
                                          "The saved connection for this address is missing. Pick a connection above.",
                                          std::nullopt}));
  EXPECT_EQ(NamedServerAddress::boundRow(keyless.id, " http://127.0.0.1:9000/v1\n", all),
            (NamedServerAddress::BoundRow{"http://127.0.0.1:9000/v1",
                                          "Running at http://127.0.0.1:9000/v1; saved as http://127.0.0.1:8080/v1. "
                                          "Change address\u2026 updates the saved one.",
                                          keyless}));
  const auto saved = NamedServerAddress::BoundRow{
      "http://127.0.0.1:8080/v1", "This address belongs to your saved connection \u201CLocal\u201D.", keyless};
  EXPECT_EQ(NamedServerAddress::boundRow(keyless.id, "http://127.0.0.1:8080/v1/", all), saved);
  // A blank running address falls back to the saved one, just as an address that differs by a
  // trailing slash does.
  EXPECT_EQ(NamedServerAddress::boundRow(keyless.id, "  ", all), saved);
  // A keyed server keeps showing its saved address when the live one differs; the running address
  // is announced for the keyless server above.
  EXPECT_EQ(
      NamedServerAddress::boundRow(keyed.id, "https://other.example/v1", all),
      (NamedServerAddress::BoundRow{"https://gw.example.org/v1",
                                    "This address belongs to your saved connection \u201CGateway\u201D.", keyed}));
}

TEST(NamedServerAddressTest, RouteErrorsSayWhatHappenedAndWhereToGo) {
  // EXPECT_STREQ compares the characters, so the escaped curly quotes and apostrophes must match
  // exactly. The temporary error lives until the comparison ends, which keeps the pointer from
  // what() valid.
  EXPECT_STREQ(NamedServerRouteError::moved("Lab").what(),
               "the saved connection \u201CLab\u201D points to a different address than your settings. Open Settings "
               "to choose a connection.");
  EXPECT_STREQ(NamedServerRouteError::missing().what(),
               "the saved connection this uses can\u2019t be found. Open Settings to add it again or choose another "
               "connection.");
  EXPECT_STREQ(NamedServerRouteError::savedListUnreadable().what(),
               "Korvex couldn\u2019t read your saved connections. Open Settings to choose a connection.");
}

}  // namespace
}  // namespace korvex
