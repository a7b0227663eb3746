#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "LLM/Bedrock/BedrockEventStream.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Bedrock/SigV4.hpp"
#include "Platform/Crypto.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using namespace std::chrono;
using Event = BedrockStreamEvent;

system_clock::time_point at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

const std::string emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

SigV4::Input s3Example(std::string method, std::string url) {
  SigV4::Input in;
  in.method = std::move(method);
  in.url = std::move(url);
  in.accessKeyID = "AKIAIOSFODNN7EXAMPLE";
  in.secretAccessKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
  in.region = "us-east-1";
  in.service = "s3";
  in.timestamp = at(2013, 5, 24);
  return in;
}

// AWS's worked examples of header-based signing with a signed payload hash.
TEST(SigV4Test, ReproducesAWSWorkedExamples) {
  {
    auto in = s3Example("GET", "https://examplebucket.s3.amazonaws.com/test.txt");
    in.headers = {{"Range", "bytes=0-9"}};
    const auto s = SigV4::compute(in);
    EXPECT_EQ(s.canonicalRequest, "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
                                  "x-amz-content-sha256:" +
                                      emptyHash +
                                      "\nx-amz-date:20130524T000000Z\n\n"
                                      "host;range;x-amz-content-sha256;x-amz-date\n" +
                                      emptyHash);
    EXPECT_EQ(SigV4::hexSHA256(s.canonicalRequest), "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
    EXPECT_EQ(s.stringToSign, "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                              "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
    EXPECT_EQ(s.signature, "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(s.headers.at("Authorization"),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
  }
  {
    auto in = s3Example("PUT", "https://examplebucket.s3.amazonaws.com/test$file.text");
    in.headers = {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}};
    in.payload = "Welcome to Amazon S3.";
    const auto s = SigV4::compute(in);
    EXPECT_EQ(s.headers.at("x-amz-content-sha256"), "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    EXPECT_NE(s.canonicalRequest.find("PUT\n/test%24file.text\n\n"), std::string::npos);
    EXPECT_EQ(SigV4::hexSHA256(s.canonicalRequest), "9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d");
    EXPECT_EQ(s.signature, "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
  }
  {
    auto in = s3Example("GET", "https://examplebucket.s3.amazonaws.com/?lifecycle");
    EXPECT_EQ(SigV4::compute(in).signature, "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543");
    in.url = "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J";
    EXPECT_EQ(SigV4::compute(in).signature, "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
  }
  {
    // The documented signing-key derivation.
    SigV4::Input in;
    in.url = "https://iam.amazonaws.com/";
    in.secretAccessKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    in.region = "us-east-1";
    in.service = "iam";
    in.timestamp = at(2012, 2, 15);
    EXPECT_EQ(crypto::hexEncode(SigV4::compute(in).signingKey),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
  }
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// openssl's own HMAC chain over a Bedrock ConverseStream request.
std::string opensslSignature(const testing::TempDir& dir, const std::string& secret, const std::string& day,
                             const std::string& region, const std::string& stringToSign) {
  testing::writeFile(dir / "sts", stringToSign);
  const auto mac = [&](const std::string& keyOpt, const std::string& data) {
    testing::writeFile(dir / "data", data);
    const std::string out = run("openssl dgst -sha256 -mac HMAC -macopt '" + keyOpt + "' -hex '" +
                                (dir / "data").string() + "'");
    return out.substr(out.rfind(' ') + 1);
  };
  std::string key = mac("key:AWS4" + secret, day);
  key = mac("hexkey:" + key, region);
  key = mac("hexkey:" + key, "bedrock");
  key = mac("hexkey:" + key, "aws4_request");
  const std::string out = run("openssl dgst -sha256 -mac HMAC -macopt 'hexkey:" + key + "' -hex '" +
                              (dir / "sts").string() + "'");
  return out.substr(out.rfind(' ') + 1);
}

TEST(SigV4Test, BedrockRequestsSignAsOpensslComputes) {
  testing::TempDir dir;
  SigV4::Input in;
  in.method = "POST";
  in.url = BedrockRequest::converseURL("us-west-2", "anthropic.claude-3-5-sonnet-20240620-v1:0", true);
  in.headers = {{"Content-Type", "  application/json\t"}, {"host", "forged.example"}, {"x-amz-date", "forged"}};
  in.payload = BedrockRequest::body({{"user", "list files"}}, 256);
  in.accessKeyID = "AKIDEXAMPLE";
  in.secretAccessKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
  in.sessionToken = "token/with+chars";
  in.region = "us-west-2";
  in.service = "bedrock";
  in.timestamp = at(2024, 7, 1, 9, 30, 5);
  const auto s = SigV4::compute(in);
  EXPECT_EQ(s.signature, opensslSignature(dir, in.secretAccessKey, "20240701", "us-west-2", s.stringToSign));
  EXPECT_EQ(run("printf '%s' '" + s.canonicalRequest + "' | openssl dgst -sha256 -hex | sed 's/.* //'"),
            s.stringToSign.substr(s.stringToSign.rfind('\n') + 1));
  // The colon of the model id is sent as %3A and signed as %253A.
  EXPECT_NE(s.canonicalRequest.find("POST\n/model/anthropic.claude-3-5-sonnet-20240620-v1%253A0/converse-stream\n"),
            std::string::npos);
  EXPECT_NE(s.canonicalRequest.find("content-type:application/json\nhost:bedrock-runtime.us-west-2.amazonaws.com\n"),
            std::string::npos);
  EXPECT_NE(s.canonicalRequest.find("\ncontent-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token\n"),
            std::string::npos);
  EXPECT_EQ(s.headers.size(), 4u);
  EXPECT_EQ(s.headers.at("x-amz-date"), "20240701T093005Z");
  EXPECT_EQ(s.headers.at("x-amz-security-token"), "token/with+chars");
  const std::string& auth = s.headers.at("Authorization");
  EXPECT_EQ(auth.find(", "), auth.find(", SignedHeaders="));
  EXPECT_EQ(auth.find("= "), std::string::npos);

  in.sessionToken.reset();
  const auto noToken = SigV4::compute(in);
  EXPECT_EQ(noToken.headers.size(), 3u);
  EXPECT_EQ(noToken.canonicalRequest.find("x-amz-security-token"), std::string::npos);
  EXPECT_EQ(SigV4::compute(in).headers, noToken.headers);
  in.timestamp += seconds(1);
  EXPECT_NE(SigV4::compute(in).headers.at("Authorization"), noToken.headers.at("Authorization"));
}

TEST(SigV4Test, CanonicalPiecesFollowTheirRules) {
  struct Case {
    std::optional<std::string> query;
    std::string canonical;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, ""},
                                         {"", ""},
                                         {"b=2&a=1&&a=0", "a=0&a=1&b=2"},
                                         {"flag", "flag="},
                                         {"v=%3D", "v=%3D"},
                                         {"v=a/b+c", "v=a%2Fb%2Bc"},
                                         {"nextToken=a%2Bb%3D%3D", "nextToken=a%2Bb%3D%3D"},
                                         {"v=%zz", "v=%25zz"}})
    EXPECT_EQ(SigV4::canonicalizeQuery(c.query), c.canonical) << c.query.value_or("(none)");
  EXPECT_EQ(SigV4::canonicalURI(""), "/");
  EXPECT_EQ(SigV4::canonicalURI("/a/b/"), "/a/b/");
  EXPECT_EQ(SigV4::canonicalURI("/a//b"), "/a//b");
  EXPECT_EQ(SigV4::canonicalURI("/x%2Fy"), "/x%252Fy");
}

// --- Requests and regions ---------------------------------------------------

TEST(BedrockRequestTest, RegionRuleAndHosts) {
  for (const char* good : {"us-east-1", "eu-central-1", "us-gov-west-1", "ap-southeast-22"})
    EXPECT_TRUE(BedrockRequest::isValidRegion(good)) << good;
  for (const char* bad : {"US-EAST-1", "useast1", "us-east", "us-east-1a", " us-east-1", "u-east-1", "abcde-x-1",
                          "us--1", "us-east-", "-east-1", ""})
    EXPECT_FALSE(BedrockRequest::isValidRegion(bad)) << bad;
  EXPECT_EQ(BedrockRequest::region("bedrock-runtime.us-west-2.amazonaws.com"), "us-west-2");
  EXPECT_EQ(BedrockRequest::region("bedrock.us-west-2.amazonaws.com"), "us-west-2");
  EXPECT_EQ(BedrockRequest::region("s3.us-west-2.amazonaws.com"), std::nullopt);
  EXPECT_EQ(BedrockRequest::region("bedrock-runtime.us-west-2.example.com"), std::nullopt);
  EXPECT_EQ(BedrockRequest::region("BEDROCK-RUNTIME.US-WEST-2.AMAZONAWS.COM"), std::nullopt);
  EXPECT_EQ(BedrockRequest::regionCandidate("bedrock-runtime.US-WEST-2.amazonaws.com"), "US-WEST-2");
  EXPECT_EQ(BedrockRequest::region("bedrock-runtime.US-WEST-2.amazonaws.com"), std::nullopt);
  EXPECT_EQ(BedrockRequest::runtimeBaseURL(" eu-west-1\n"), "https://bedrock-runtime.eu-west-1.amazonaws.com");
  EXPECT_EQ(BedrockRequest::converseURL("us-east-1", "arn:aws:bedrock:us-east-1:1:inference-profile/x", false),
            "https://bedrock-runtime.us-east-1.amazonaws.com/model/"
            "arn%3Aaws%3Abedrock%3Aus-east-1%3A1%3Ainference-profile%2Fx/converse");
  EXPECT_EQ(BedrockRequest::converseURL("us-east-1", "amazon.nova-pro-v1_0", true),
            "https://bedrock-runtime.us-east-1.amazonaws.com/model/amazon.nova-pro-v1_0/converse-stream");
  EXPECT_EQ(
      BedrockRequest::listModelsURL("us-east-1"),
      "https://bedrock.us-east-1.amazonaws.com/foundation-models?byOutputModality=TEXT&byInferenceType=ON_DEMAND");
  EXPECT_EQ(BedrockRequest::listInferenceProfilesURL("us-east-1", 1000, "a+b=&c"),
            "https://bedrock.us-east-1.amazonaws.com/inference-profiles?type=SYSTEM_DEFINED&maxResults=1000"
            "&nextToken=a%2Bb%3D%26c");
}

TEST(BedrockRequestTest, BodiesAndReplies) {
  using nlohmann::json;
  const json withSystem = json::parse(BedrockRequest::body({{"system", "S"}, {"user", "U"}}, 100));
  EXPECT_EQ(withSystem, json::parse(R"({"inferenceConfig":{"maxTokens":100},
      "messages":[{"content":[{"text":"U"}],"role":"user"}],"system":[{"text":"S"}]})"));
  const std::string bare = BedrockRequest::body({{"user", "U"}}, 5);
  EXPECT_EQ(bare, R"({"inferenceConfig":{"maxTokens":5},"messages":[{"content":[{"text":"U"}],"role":"user"}]})");
  // A failed turn leaves two user turns behind; the service would refuse them.
  const json merged = json::parse(BedrockRequest::body(
      {{"user", "first"}, {"user", "second"}, {"assistant", "A"}, {"user", "third"}}, 5))["messages"];
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0]["content"][0]["text"], "first\n\nsecond");
  EXPECT_EQ(merged[1]["role"], "assistant");

  EXPECT_EQ(BedrockRequest::parseConverseResponse(
                R"({"output":{"message":{"content":[{"text":"ls "},{"toolUse":{}},{"text":"-la"}]}}})"),
            "ls -la");
  EXPECT_EQ(BedrockRequest::parseConverseResponse(R"({"output":{"message":{"content":[{"text":""}]}}})"), std::nullopt);
  EXPECT_EQ(BedrockRequest::parseConverseResponse(R"({"output":{"message":{"content":[{"image":{}}]}}})"),
            std::nullopt);
  EXPECT_EQ(BedrockRequest::parseConverseResponse("not json"), std::nullopt);

  EXPECT_EQ(BedrockRequest::parseModelList(R"({"modelSummaries":[{"modelId":"a"},{"x":1},{"modelId":"b"}]})"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(BedrockRequest::parseModelList("[]").empty());
  const auto page = BedrockRequest::parseInferenceProfilesPage(R"({"inferenceProfileSummaries":[
      {"inferenceProfileId":"p1","status":"ACTIVE"},{"inferenceProfileId":"p2"},
      {"inferenceProfileId":"p3","status":"LEGACY"},{"status":"ACTIVE"}],"nextToken":"t"})");
  EXPECT_EQ(page.ids, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(page.nextToken, "t");
  EXPECT_EQ(BedrockRequest::parseInferenceProfilesPage(R"({"nextToken":"t"})"), BedrockRequest::ProfilesPage{});
  EXPECT_EQ(BedrockRequest::mergeModelIds({"a", "b"}, {"b", "c", "a"}), (std::vector<std::string>{"a", "b", "c"}));
}

// --- Event stream -----------------------------------------------------------

std::string deltaFrame(const std::string& text) {
  return BedrockEventStream::encodeFrame({{":message-type", "event"}, {":event-type", "contentBlockDelta"}},
                                         nlohmann::json{{"delta", {{"text", text}}}, {"contentBlockIndex", 0}}.dump());
}

Event delta(std::string text) { return Event{Event::ContentBlockDelta{std::move(text)}}; }
Event exceptionEvent(std::string type, std::optional<std::string> message) {
  return Event{Event::Exception{std::move(type), std::move(message)}};
}

std::string withLength(std::string frame, std::uint32_t total) {
  frame[0] = static_cast<char>(total >> 24);
  frame[1] = static_cast<char>(total >> 16);
  frame[2] = static_cast<char>(total >> 8);
  frame[3] = static_cast<char>(total);
  return frame;
}

TEST(BedrockEventStreamTest, CRCIsIEEE) {
  EXPECT_EQ(BedrockEventStream::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(BedrockEventStream::crc32(""), 0u);
}

TEST(BedrockEventStreamTest, SplitAtEveryByteGivesTheSameEvents) {
  const std::string stream =
      BedrockEventStream::encodeFrame({{":message-type", "event"}, {":event-type", "messageStart"}},
                                      R"({"role":"assistant"})") +
      deltaFrame("Hel") + deltaFrame("lo \xC3\xA9") +
      BedrockEventStream::encodeFrame({{":message-type", "event"}, {":event-type", "contentBlockStop"}}, "{}") +
      BedrockEventStream::encodeFrame({{":message-type", "event"}, {":event-type", "messageStop"}},
                                      R"({"stopReason":"end_turn"})") +
      BedrockEventStream::encodeFrame({{":message-type", "event"}, {":event-type", "metadata"}}, R"({"usage":{}})");
  const std::vector<Event> expected = {Event{Event::Other{"messageStart"}},
                                       delta("Hel"),
                                       delta("lo \xC3\xA9"),
                                       Event{Event::Other{"contentBlockStop"}},
                                       Event{Event::MessageStop{"end_turn"}},
                                       Event{Event::Metadata{}}};
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    const std::string head = stream.substr(0, split);
    auto first = BedrockEventStream::decode(head);
    const std::string joinedRest = std::string(first.rest) + stream.substr(split);
    auto second = BedrockEventStream::decode(joinedRest);
    first.events.insert(first.events.end(), second.events.begin(), second.events.end());
    ASSERT_EQ(first.events, expected) << "split at " << split;
    EXPECT_TRUE(second.rest.empty());
  }
  // Through the provider's buffer, whatever the read size.
  for (const std::size_t read : {std::size_t(1), std::size_t(7), std::size_t(12), std::size_t(100), stream.size()}) {
    BedrockEventStream::FrameBuffer buffer;
    std::vector<Event> events;
    for (std::size_t at = 0; at < stream.size(); at += read) {
      auto d = buffer.feed(std::string_view(stream).substr(at, read));
      events.insert(events.end(), d.begin(), d.end());
    }
    EXPECT_EQ(events, expected) << "reads of " << read;
    EXPECT_TRUE(buffer.empty());
  }
}

TEST(BedrockEventStreamTest, DamagedFramesAreFailuresNeverWaits) {
  const std::string good = deltaFrame("ok");
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Event> events;
    std::size_t restSize;
  };
  std::string preludeFlip = good;
  preludeFlip[5] ^= 0x01;
  std::string payloadFlip = good;
  payloadFlip[good.size() - 6] ^= 0x20;
  // Headers length running into the checksum, with both checksums right.
  std::string badHeaders = good.substr(0, 4);
  const std::uint32_t h = static_cast<std::uint32_t>(good.size());
  badHeaders += std::string{static_cast<char>(h >> 24), static_cast<char>(h >> 16), static_cast<char>(h >> 8),
                            static_cast<char>(h)};
  {
    const std::uint32_t c = BedrockEventStream::crc32(badHeaders);
    badHeaders += std::string{static_cast<char>(c >> 24), static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                              static_cast<char>(c)};
    badHeaders += good.substr(12, good.size() - 16);
    const std::uint32_t m = BedrockEventStream::crc32(badHeaders);
    badHeaders += std::string{static_cast<char>(m >> 24), static_cast<char>(m >> 16), static_cast<char>(m >> 8),
                              static_cast<char>(m)};
  }
  const std::vector<Case> cases = {
      {"eleven bytes", good.substr(0, 11), {}, 11},
      {"half a frame", good.substr(0, good.size() - 1), {}, good.size() - 1},
      {"two and a half", good + good + good.substr(0, 20), {delta("ok"), delta("ok")}, 20},
      {"prelude bit", preludeFlip + good, {exceptionEvent("crcMismatch", "prelude"), delta("ok")}, 0},
      {"payload bit", payloadFlip + good, {exceptionEvent("crcMismatch", "message"), delta("ok")}, 0},
      {"length 15",
       good + withLength(good, 15),
       {delta("ok"), exceptionEvent("malformedFrame", "frame length 15 is below the 16-byte minimum")},
       0},
      {"length 0",
       std::string(12, '\0'),
       {exceptionEvent("malformedFrame", "frame length 0 is below the 16-byte minimum")},
       0},
      {"oversize",
       good + withLength(good, 16'777'217),
       {delta("ok"), exceptionEvent("frameTooLarge", "frame length 16777217 exceeds the 16777216-byte cap")},
       0},
      {"headers past the payload",
       badHeaders + good,
       {exceptionEvent("malformedFrame", "headers length runs past the frame")},
       0},
  };
  for (const Case& c : cases) {
    const auto d = BedrockEventStream::decode(c.bytes);
    EXPECT_EQ(d.events, c.events) << c.name;
    EXPECT_EQ(d.rest.size(), c.restSize) << c.name;
  }
}

TEST(BedrockEventStreamTest, ExceptionAndErrorFramesCarryTheirMessage) {
  using BedrockEventStream::decode;
  using BedrockEventStream::encodeFrame;
  struct Case {
    std::string frame;
    std::vector<Event> events;
  };
  const std::vector<Case> cases = {
      {encodeFrame({{":message-type", "exception"}, {":exception-type", "throttlingException"}},
                   R"({"message":"Too many requests"})"),
       {exceptionEvent("throttlingException", "Too many requests")}},
      {encodeFrame({{":message-type", "exception"}}, "{}"), {exceptionEvent("unknownException", std::nullopt)}},
      {encodeFrame({{":message-type", "error"}, {":error-code", "InternalFailure"}, {":error-message", "boom"}}, ""),
       {exceptionEvent("InternalFailure", "boom")}},
      {encodeFrame({{":message-type", "event"}, {":event-type", "contentBlockDelta"}}, R"({"delta":{"toolUse":{}}})"),
       {}},
      {encodeFrame({{":message-type", "event"}, {":event-type", "messageStop"}}, "{{not json"),
       {Event{Event::MessageStop{std::nullopt}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.frame).events, c.events);
  // A header of another value type hides itself and every header after it.
  std::string hidden = encodeFrame({{":message-type", "event"}, {":event-type", "contentBlockDelta"}},
                                   R"({"delta":{"text":"x"}})");
  {
    // Rebuild with a bool header (type 0) ahead of :event-type.
    std::string h;
    h.push_back(4);
    h += "flag";
    h.push_back(0);
    h.push_back(static_cast<char>(11));
    h += ":event-type";
    h.push_back(7);
    h += std::string{0, 17} + "contentBlockDelta";
    const std::string payload = R"({"delta":{"text":"x"}})";
    std::string f;
    const auto put = [&](std::uint32_t v) {
      f += std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    };
    put(static_cast<std::uint32_t>(16 + h.size() + payload.size()));
    put(static_cast<std::uint32_t>(h.size()));
    put(BedrockEventStream::crc32(f));
    f += h + payload;
    put(BedrockEventStream::crc32(f));
    hidden = f;
  }
  EXPECT_EQ(decode(hidden).events, (std::vector<Event>{Event{Event::Other{""}}}));
}

}  // namespace
}  // namespace korvex
