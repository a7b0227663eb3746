// What each vendor's line parser makes of single lines of a stream.
#include <gtest/gtest.h>

#include "LLM/Clients/AnthropicClient.hpp"
#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Clients/OpenAIClient.hpp"

namespace korvex {
namespace {

using Event = ModelHttp::LineEvent;

// A line yields text only when it is a "data:" line whose JSON is an object with the expected
// "type". Comments, event names, broken JSON and arrays all compare equal to a default event: no
// text, not finished.
TEST(StreamLineTest, AnthropicEvents) {
  // The second row has a tab after the colon, trailing blanks and no type inside "delta", and
  // still gives "x". The last row has text but no outer type, so it gives nothing.
  const std::vector<std::pair<std::string, Event>> cases = {
      {R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"hi"}})", {"hi", false}},
      {"data:\t{\"type\":\"content_block_delta\",\"delta\":{\"text\":\"x\"}} \t", {"x", false}},
      {R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})", {}},
      {R"(data: {"type":"message_stop"})", {"", true}},
      {R"(data: {"type": "ping"})", {}},
      {"event: content_block_delta", {}},
      {": comment", {}},
      {"", {}},
      {"data: not json", {}},
      {R"(data: ["type","message_stop"])", {}},
      {R"(data: {"delta":{"text":"no type"}})", {}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(AnthropicClient::readStreamLine(line), expected) << line;
  // An error event is thrown rather than returned, so it cannot be mistaken for one of the ignored
  // lines.
  EXPECT_THROW(
      AnthropicClient::readStreamLine(R"(data: {"type":"error","error":{"type":"rate_limit_error","message":"slow"}})"),
      LLMClientError);
}

TEST(StreamLineTest, OpenAIChunks) {
  // "[DONE]" is not JSON, so it has to be recognised before parsing, with or without blanks around
  // it. An "error" key holding null is no error, and that chunk's text still comes through.
  const std::vector<std::pair<std::string, Event>> cases = {
      {R"(data: {"choices":[{"delta":{"content":"ls"}}]})", {"ls", false}},
      {R"(data: {"choices":[{"delta":{"role":"assistant"}}]})", {}},
      {R"(data: {"choices":[{"delta":{"content":""}}]})", {}},
      {R"(data: {"choices":[]})", {}},
      {"data: [DONE]", {"", true}},
      {"data:[DONE]", {"", true}},
      {"data: [DONE] ", {"", true}},
      {": keep-alive", {}},
      {R"(data: {"choices":[{"delta":{"content":"x"}}],"error":null})", {"x", false}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(OpenAIClient::readStreamLine(line), expected) << line;
  // This error carries no code, so the status 429 is derived from its type; the body is the bare
  // message, not the whole JSON.
  try {
    OpenAIClient::readStreamLine(R"(data: {"error":{"message":"quota","type":"insufficient_quota"}})");
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e.status(), 429);
    EXPECT_EQ(e.body(), "quota");
  }
  // A numeric "code" becomes the status directly.
  try {
    OpenAIClient::readStreamLine(R"(data: {"error":{"message":"bad key","code":401}})");
    FAIL();
  } catch (const LLMClientError& e) {
    EXPECT_EQ(e.status(), 401);
  }
}

TEST(StreamLineTest, LocalModelServerLines) {
  // These lines are bare JSON without a "data:" prefix. The final line may carry text and the end
  // flag together, so neither may be dropped for the other. A "done" that is the string "true"
  // does not count.
  const std::vector<std::pair<std::string, Event>> cases = {
      {R"({"message":{"role":"assistant","content":"hi"},"done":false})", {"hi", false}},
      {R"({"message":{"role":"assistant","content":"last"},"done":true})", {"last", true}},
      {R"({"done":"true"})", {}},
      {"not json", {}},
      {"[1,2]", {}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(OllamaClient::readChatLine(line), expected) << line;
  EXPECT_THROW(OllamaClient::readChatLine(R"({"error":"out of memory"})"), LLMClientError);
}

}  // namespace
}  // namespace korvex
