/*
 * Builds the hosts, URLs and JSON body of Bedrock requests and reads the JSON that comes back,
 * without any network access or shared state. Hosts are put together from a label, a region and
 * the endpoint domain, and regionCandidate and region take them apart again. The parsers treat a
 * missing or mistyped member as absent and do not throw for it, so a caller that must tell a bad
 * answer from an empty one has to check beforehand.
 */
#include "LLM/Bedrock/BedrockRequest.hpp"

#include <set>

#include "LLM/Bedrock/SigV4.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex::BedrockRequest {

namespace {

// An empty string fails, which is how isValidRegion turns down doubled or trailing hyphens.
bool allOf(std::string_view s, bool (*test)(char)) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!test(c)) return false;
  return true;
}
bool isLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The pointer refers into object, so the parsed document must outlive its use.
const json::Json* arrayMember(const json::Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

std::optional<std::string> stringMember(const json::Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

}  // namespace

// Two to four letters, one or more hyphenated words, a hyphen and a number:
// the whole of ^[a-z]{2,4}(-[a-z]+)+-[0-9]+$, checked piece by piece.
bool isValidRegion(std::string_view region) {
  // "us-gov-west-1" splits into us, gov, west and 1 and passes. "us-1" has too few parts, and
  // "us--1" has an empty one in the middle.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = region.find('-', start);
    parts.push_back(region.substr(start, dash == std::string_view::npos ? region.npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (parts.size() < 3) return false;
  if (parts.front().size() < 2 || parts.front().size() > 4 || !allOf(parts.front(), isLowerLetter)) return false;
  if (!allOf(parts.back(), isDigit)) return false;
  for (std::size_t i = 1; i + 1 < parts.size(); ++i)
    if (!allOf(parts[i], isLowerLetter)) return false;
  return true;
}

// Returns whatever stands between a known label and the endpoint domain, without checking that it
// is a region; region() adds that check. The comparison is exact, so an uppercase host does not
// match.
std::optional<std::string> regionCandidate(std::string_view host) {
  const std::string suffix = "." + std::string(endpointDomain);
  if (host.size() < suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return std::nullopt;
  host.remove_suffix(suffix.size());
  for (const std::string_view label : {runtimeLabel, controlLabel}) {
    const std::string prefix = std::string(label) + ".";
    if (host.substr(0, prefix.size()) == prefix) {
      host.remove_prefix(prefix.size());
      if (host.empty()) return std::nullopt;
      return std::string(host);
    }
  }
  return std::nullopt;
}

std::optional<std::string> region(std::string_view host) {
  auto candidate = regionCandidate(host);
  if (candidate && isValidRegion(*candidate)) return candidate;
  return std::nullopt;
}

std::string runtimeHost(std::string_view region) {
  return std::string(runtimeLabel) + "." + std::string(region) + "." + std::string(endpointDomain);
}
std::string controlHost(std::string_view region) {
  return std::string(controlLabel) + "." + std::string(region) + "." + std::string(endpointDomain);
}

std::string runtimeBaseURL(std::string_view region) {
  // Spaces or line breaks around the region would otherwise end up inside the host name.
  return "https://" + runtimeHost(text::trimWhitespaceAndNewlines(region));
}

std::string converseURL(std::string_view region, std::string_view modelId, bool stream) {
  // The model id is one path segment, so its reserved characters are escaped: an id ending in
  // "v1:0" ends in "v1%3A0".
  return "https://" + runtimeHost(region) + "/model/" + SigV4::uriEncode(modelId) +
         (stream ? "/converse-stream" : "/converse");
}

std::string listModelsURL(std::string_view region) {
  return "https://" + controlHost(region) + "/foundation-models?byOutputModality=TEXT&byInferenceType=ON_DEMAND";
}

// The token is escaped whole (every byte but the unreserved ones), so a
// token holding "&", "=" or "+" comes back to the service as it was sent.
std::string listInferenceProfilesURL(std::string_view region, int maxResults,
                                     const std::optional<std::string>& nextToken) {
  std::string url = "https://" + controlHost(region) +
                    "/inference-profiles?type=SYSTEM_DEFINED&maxResults=" + std::to_string(maxResults);
  // A token "a+b=" is sent as "a%2Bb%3D".
  if (nextToken) url += "&nextToken=" + SigV4::uriEncode(*nextToken);
  return url;
}

// System messages go to a list of their own, and neighbouring turns of one role are joined by a
// blank line, so no two turns in a row share a role. Because system messages never enter turns, a
// user, system, user sequence also becomes a single user turn.
std::string body(const std::vector<ChatMessage>& messages, int maxTokens) {
  json::Json system = json::Json::array();
  json::Json turns = json::Json::array();
  for (const ChatMessage& m : messages) {
    if (m.role == "system") {
      system.push_back({{"text", m.content}});
      continue;
    }
    if (!turns.empty() && turns.back()["role"] == m.role) {
      // The reference points into turns and is used before the next push_back, which could move
      // the elements.
      std::string& text = turns.back()["content"][0]["text"].get_ref<std::string&>();
      text += "\n\n" + m.content;
      continue;
    }
    turns.push_back({{"role", m.role}, {"content", json::Json::array({{{"text", m.content}}})}});
  }
  json::Json payload = {{"messages", std::move(turns)}, {"inferenceConfig", {{"maxTokens", maxTokens}}}};
  // The key is left out when there is no system text, so no empty list is sent.
  if (!system.empty()) payload["system"] = std::move(system);
  return json::dump(payload);  // nlohmann::json keeps keys sorted
}

// Joins the text of the content blocks in order and passes over blocks without text. A block that
// is not an object voids the whole answer, and an answer with no text at all counts as none.
std::optional<std::string> parseConverseResponse(std::string_view data) {
  const auto root = json::tryParse(data);
  if (!root || !root->is_object()) return std::nullopt;
  const auto output = root->find("output");
  if (output == root->end() || !output->is_object()) return std::nullopt;
  const auto message = output->find("message");
  if (message == output->end() || !message->is_object()) return std::nullopt;
  const json::Json* content = arrayMember(*message, "content");
  if (!content) return std::nullopt;
  std::string text;
  for (const auto& block : *content) {
    if (!block.is_object()) return std::nullopt;
    if (auto piece = stringMember(block, "text")) text += *piece;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// Entries without a string id are skipped, and unreadable data gives an empty list.
std::vector<std::string> parseModelList(std::string_view data) {
  std::vector<std::string> ids;
  const auto root = json::tryParse(data);
  if (!root) return ids;
  const json::Json* summaries = arrayMember(*root, "modelSummaries");
  if (!summaries) return ids;
  for (const auto& s : *summaries)
    if (auto id = stringMember(s, "modelId")) ids.push_back(std::move(*id));
  return ids;
}

ProfilesPage parseInferenceProfilesPage(std::string_view data) {
  ProfilesPage page;
  const auto root = json::tryParse(data);
  if (!root) return page;
  const json::Json* summaries = arrayMember(*root, "inferenceProfileSummaries");
  // Without the summaries array the token is not read either, so the caller's paging ends at this
  // page.
  if (!summaries) return page;
  for (const auto& s : *summaries) {
    auto id = stringMember(s, "inferenceProfileId");
    if (!id) continue;
    // A profile that states no status is kept; only a stated status other than ACTIVE drops it.
    if (auto status = stringMember(s, "status"); status && *status != "ACTIVE") continue;
    page.ids.push_back(std::move(*id));
  }
  // Read even when no id on the page was kept, as later pages may still hold usable ones.
  page.nextToken = stringMember(*root, "nextToken");
  return page;
}

// The set only detects repeats, while the order comes from the inputs: {x, y} and {y, z} give x,
// y, z. Ids repeated within one list are dropped as well.
std::vector<std::string> mergeModelIds(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto* list : {&a, &b})
    for (const auto& id : *list)
      if (seen.insert(id).second) out.push_back(id);
  return out;
}

}  // namespace korvex::BedrockRequest
