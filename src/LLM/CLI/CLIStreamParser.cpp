/*
 * Takes one output line per call and returns a piece of answer text, or nothing when the line
 * carries none. The calls share the struct's fields, so lines must arrive in the order printed: a
 * block's start event records its index, and later deltas pass only for a recorded index. A result
 * line returns no text itself but fills fields for the caller to read afterwards. A separate
 * phrase search tells sign-in trouble from other failure text.
 */
#include "LLM/CLI/CLIStreamParser.hpp"

#include <array>

#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// Gives null for a missing key and for a value of another kind alike. The pointer leads into `o`,
// so it must not outlive it.
const json::Json* objectMember(const json::Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_object() ? &*it : nullptr;
}
std::optional<std::string> stringMember(const json::Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

}  // namespace

std::optional<std::string> CLIStreamParser::text(std::string_view line) {
  line = text::trimWhitespaceAndNewlines(line);
  if (line.empty()) return std::nullopt;
  // A line may be large (a whole answer in its result); nesting stays shallow.
  const auto root = json::tryParse(line, json::Limits{64u << 20, 64});
  if (!root || !root->is_object()) return std::nullopt;
  const auto type = stringMember(*root, "type");
  if (!type) return std::nullopt;
  sawEvent = true;
  if (*type == "result") {
    // Set before the success checks, so a run that reports an error leaves sawResult true and
    // finalResult empty. A result line without a subtype still counts as success.
    sawResult = true;
    if (const auto e = root->find("is_error"); e != root->end() && e->is_boolean() && e->get<bool>())
      return std::nullopt;
    if (const auto subtype = stringMember(*root, "subtype"); subtype && *subtype != "success") return std::nullopt;
    finalResult = stringMember(*root, "result");
    return std::nullopt;
  }
  if (*type != "stream_event") return std::nullopt;
  const json::Json* event = objectMember(*root, "event");
  if (!event) return std::nullopt;
  const auto index = event->find("index");
  const auto eventType = stringMember(*event, "type");
  if (index == event->end() || !index->is_number_integer() || !eventType) return std::nullopt;
  const long long i = index->get<long long>();
  // Example: a start event for index 1 with type "text" lets later text deltas of index 1 through,
  // while deltas of an index 0 announced as another type are dropped.
  if (*eventType == "content_block_start") {
    if (const json::Json* block = objectMember(*event, "content_block"))
      if (stringMember(*block, "type") == "text") textBlockIndices.insert(i);
    return std::nullopt;
  }
  if (*eventType != "content_block_delta" || !textBlockIndices.count(i)) return std::nullopt;
  const json::Json* delta = objectMember(*event, "delta");
  if (!delta || stringMember(*delta, "type") != "text_delta") return std::nullopt;
  auto piece = stringMember(*delta, "text");
  if (!piece || piece->empty()) return std::nullopt;
  streamedAnything = true;
  return piece;
}

namespace CLISignInDetection {

bool matches(std::string_view text) {
  // Phrases must be in lower case, because the text is lowercased before the search: "Not logged
  // in" matches "not logged in".
  static constexpr std::array<std::string_view, 10> phrases = {
      "authenticate", "401",           "credentials",        "not logged in", "/login",
      "logged out",   "sign in again", "re-run codex login", "codex login",   "account id not available"};
  const std::string lower = text::lowercase(text);
  for (const auto phrase : phrases)
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

}  // namespace CLISignInDetection

}  // namespace korvex
