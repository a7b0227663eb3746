#pragma once
// The models a Bedrock connection offers: the region's on-demand text
// foundation models, then its system-defined inference profiles (paged,
// at most 50 pages), each id once. Every request is signed. A failed list
// throws the chat's error for the same answer (an expired token, a refused
// signature, throttling, a server error, a redirect); only when one of the
// two lists found models does the other's failure leave the list as found.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LLM/Bedrock/BedrockCredentials.hpp"

namespace korvex::BedrockListing {

inline constexpr int maxProfilePages = 50;

// `controlBaseURL` replaces the region's control-plane endpoint (tests).
std::vector<std::string> listModels(const std::string& region, const BedrockStaticBlob& keys, std::stop_token stop = {},
                                    const std::optional<std::string>& controlBaseURL = std::nullopt);

// The body of a signed GET with a 2xx JSON answer; throws otherwise.
std::string signedGET(const std::string& url, const std::string& region, const BedrockStaticBlob& keys,
                      std::stop_token stop);

}  // namespace korvex::BedrockListing
