/*
 * Pins the JSON form in which custom servers are stored: what encode writes, what decode accepts,
 * and which input makes it throw. Most checks start from one baseline server or one valid JSON
 * text and change a single part, so a failure points at that part. The tests share no mutable
 * state and can run in any order.
 */
#include "Connections/CustomServer.hpp"

#include <gtest/gtest.h>

#include "Platform/Iso8601.hpp"
#include "Platform/Json.hpp"

namespace korvex {
namespace {

using namespace std::chrono;

// Given in lower case on purpose: the write test expects the same id in upper case, and the read
// test decodes lower-case text to an equal value.
const Uuid kId = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

// The parse result is dereferenced unchecked, so pass only valid date-times. The cast drops
// anything finer than a second.
sys_seconds at(const char* text) { return time_point_cast<seconds>(*iso8601::parseInternetDateTime(text)); }

// The values are positional, so a field added or moved in CustomServer must be matched here.
CustomServer plain() {
  return {
      kId,         "Lab box", "http://lab:8000/v1", "qwen", true, ConnectionAdapter::none, at("2025-01-31T09:15:00Z"),
      std::nullopt};
}

TEST(CustomServerTest, WritesTheFileFormExactly) {
  CustomServer bedrock = plain();
  bedrock.adapter = ConnectionAdapter::bedrock;
  bedrock.bedrock = BedrockServerConfig{"eu-west-1", BedrockCredentialMode::staticKeys, std::nullopt};
  const std::string text = custom_servers_json::encode({2, {plain(), bedrock}});
  const auto doc = json::parse(text);
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
  EXPECT_EQ(doc["schemaVersion"], 2);
  const auto& first = doc["servers"][0];
  EXPECT_EQ(first["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(first["savedAt"], "2025-01-31T09:15:00Z");
  EXPECT_EQ(first["adapter"], "none");
  EXPECT_EQ(first["requiresKey"], true);
  EXPECT_FALSE(first.contains("bedrock"));
  // Compares the whole object, so the unset profile name must be left out, not written as null.
  EXPECT_EQ(doc["servers"][1]["bedrock"], (json::Json{{"region", "eu-west-1"}, {"credentialMode", "staticKeys"}}));

  EXPECT_EQ(custom_servers_json::decode(text), (CustomServerStoreFile{2, {plain(), bedrock}}));
}

TEST(CustomServerTest, ReadsTolerantFieldsAndDates) {
  auto file = custom_servers_json::decode(R"({"schemaVersion":1,"extra":true,"servers":[
    {"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"  Lab box ","baseURL":"HTTP://x","defaultModel":"m",
     "requiresKey":false,"adapter":"bedrock","savedAt":"2025-01-31T10:15:00+01:00","unknown":1,
     "bedrock":{"region":"us-east-1","credentialMode":"profile","profileName":null}},
    {"id":"0F8FAD5B-D9CB-469F-A165-70867728950F","name":"b","baseURL":"","defaultModel":"","requiresKey":true,
     "adapter":"azure","savedAt":"2025-01-31T09:15:00Z","bedrock":null}]})");
  ASSERT_EQ(file.servers.size(), 2u);
  const auto& s = file.servers[0];
  EXPECT_EQ(s.id, kId);
  EXPECT_EQ(s.name, "  Lab box ");  // taken as it stands
  EXPECT_EQ(s.baseURL, "HTTP://x");
  // 10:15 at +01:00 is 09:15 UTC, so this holds only if the offset is applied.
  EXPECT_EQ(s.savedAt, at("2025-01-31T09:15:00Z"));
  EXPECT_EQ(s.bedrock, (BedrockServerConfig{"us-east-1", BedrockCredentialMode::profile, std::nullopt}));
  // An explicit null reads the same as a missing key.
  EXPECT_EQ(file.servers[1].bedrock, std::nullopt);
  EXPECT_EQ(file.servers[1].providerTypeString(), "azure_openai");
  EXPECT_EQ(s.providerTypeString(), "bedrock");
  EXPECT_EQ(plain().providerTypeString(), "openai_compatible");
  EXPECT_TRUE(custom_servers_json::decode(R"({"schemaVersion":2,"servers":[]})").servers.empty());
}

TEST(CustomServerTest, AnyBadServerFailsTheWholeFile) {
  const std::string good =
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a","baseURL":"u","defaultModel":"m","requiresKey":true,"adapter":"none","savedAt":"2025-01-31T09:15:00Z"})";
  // Puts the patched server after an intact one, so a decoder that skipped bad entries and kept
  // the good one would not throw and would fail the test.
  auto withServer = [&](const std::string& patchKey, const json::Json& value) {
    auto server = json::parse(good);
    if (value.is_discarded())
      server.erase(patchKey);
    else
      server[patchKey] = value;
    return R"({"schemaVersion":2,"servers":[)" + good + "," + server.dump() + "]}";
  };
  // A marker for "erase this key". Null can't serve, because a key present with a null value is a
  // case of its own, as with name below.
  const json::Json removed(json::Json::value_t::discarded);
  // Adapter names are case-sensitive: "azure" decodes in the test above, "Azure" is refused here.
  struct Case {
    const char* key;
    json::Json value;
  } cases[] = {
      {"adapter", "Azure"},
      {"adapter", removed},
      {"id", "not-a-uuid"},
      {"requiresKey", "yes"},
      {"name", nullptr},
      {"savedAt", "2025-01-31T09:15:00.5Z"},
      {"savedAt", "2025-01-31 09:15:00Z"},
      {"savedAt", "2025-02-30T09:15:00Z"},
      // Beyond what a time point holds: refused, never overflowed.
      {"savedAt", "9999-12-31T23:59:59Z"},
      {"savedAt", "0001-01-01T00:00:00Z"},
      {"bedrock", "eu-west-1"},
      {"bedrock", {{"region", "r"}, {"credentialMode", "sso"}}},
      {"bedrock", {{"credentialMode", "profile"}}},
  };
  for (const auto& c : cases)
    EXPECT_THROW(custom_servers_json::decode(withServer(c.key, c.value)), CustomServerDecodingError)
        << c.key << " = " << c.value.dump();
  for (const char* text :
       {"", "[]", R"({"servers":[]})", R"({"schemaVersion":2})", R"({"schemaVersion":2,"servers":{}})"})
    EXPECT_THROW(custom_servers_json::decode(text), CustomServerDecodingError) << text;
}

TEST(CustomServerTest, EqualityComparesEveryField) {
  CustomServer a = plain(), b = plain();
  EXPECT_EQ(a, b);
  b.savedAt += seconds(1);
  EXPECT_NE(a, b);
  // Resets the changed time, so the next inequality can come only from the bedrock settings.
  b = plain();
  b.bedrock = BedrockServerConfig{"r", BedrockCredentialMode::profile, "dev"};
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace korvex
