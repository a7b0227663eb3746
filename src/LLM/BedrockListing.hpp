#pragma once
// The models a Bedrock connection offers: the region's on-demand text
// foundation models, then its system-defined inference profiles (paged,
// at most 50 pages), each id once. Every request is signed; a page that
// fails ends its part of the list and the rest is answered as collected.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "LLM/BedrockCredentials.hpp"

namespace korvex::BedrockListing {

inline constexpr int maxProfilePages = 50;

// `controlBaseURL` replaces the region's control-plane endpoint (tests).
std::vector<std::string> listModels(const std::string& region, const BedrockStaticBlob& keys,
                                    std::stop_token stop = {},
                                    const std::optional<std::string>& controlBaseURL = std::nullopt);

// The body of a signed GET with a 2xx answer; nothing otherwise.
std::optional<std::string> signedGET(const std::string& url, const std::string& region, const BedrockStaticBlob& keys,
                                     std::stop_token stop);

}  // namespace korvex::BedrockListing
