#pragma once
// The request vocabulary of an Amazon Bedrock connection: the region rule,
// the runtime (Converse, ConverseStream) and control-plane (model and
// inference-profile lists) addresses, the Converse body and the parsers of
// the replies. Pure functions; the signer signs what is built here.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LLM/Clients/ChatMessage.hpp"

namespace korvex {

// A saved connection whose address names no valid region.
class BedrockRegionError : public std::runtime_error {
 public:
  enum class Kind { invalid };
  BedrockRegionError() : std::runtime_error("this connection\u2019s Bedrock region isn\u2019t valid.") {}
  Kind kind() const { return Kind::invalid; }
  friend bool operator==(const BedrockRegionError&, const BedrockRegionError&) { return true; }
};

namespace BedrockRequest {

inline constexpr std::string_view endpointDomain = "amazonaws.com";
inline constexpr std::string_view runtimeLabel = "bedrock-runtime";
inline constexpr std::string_view controlLabel = "bedrock";
inline constexpr int inferenceProfilePageSize = 1000;

bool isValidRegion(std::string_view region);
std::optional<std::string> regionCandidate(std::string_view host);
std::optional<std::string> region(std::string_view host);
std::string runtimeHost(std::string_view region);
std::string controlHost(std::string_view region);
std::string runtimeBaseURL(std::string_view region);
std::string converseURL(std::string_view region, std::string_view modelId, bool stream);
std::string listModelsURL(std::string_view region);
std::string listInferenceProfilesURL(std::string_view region, int maxResults,
                                     const std::optional<std::string>& nextToken);

// Adjacent turns of one role are joined (texts separated by a blank line):
// the service refuses two user turns in a row, which a failed turn would
// otherwise leave behind.
std::string body(const std::vector<ChatMessage>& messages, int maxTokens);

std::optional<std::string> parseConverseResponse(std::string_view data);
std::vector<std::string> parseModelList(std::string_view data);
struct ProfilesPage {
  std::vector<std::string> ids;
  std::optional<std::string> nextToken;
  friend bool operator==(const ProfilesPage&, const ProfilesPage&) = default;
};
ProfilesPage parseInferenceProfilesPage(std::string_view data);
std::vector<std::string> mergeModelIds(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace BedrockRequest

}  // namespace korvex
