/*
 * Collects model ids through signedGET, which signs a request, fetches it whole and turns every
 * kind of failure into an empty optional. listModels asks for the foundation models first, then
 * follows the continuation token through the profile pages and merges both lists. Since failures
 * are swallowed, an empty list can mean either no models or no answer.
 */
#include "LLM/BedrockListing.hpp"

#include "AI/ModelHttp.hpp"
#include "LLM/BedrockProvider.hpp"
#include "LLM/BedrockRequest.hpp"

namespace korvex::BedrockListing {

std::optional<std::string> signedGET(const std::string& url, const std::string& region, const BedrockStaticBlob& keys,
                                     std::stop_token stop) {
  const ResolvedCredentials credentials{keys.accessKeyID, keys.secretAccessKey, keys.sessionToken, region};
  try {
    auto answer = ModelHttp::fetchWhole(signedBedrockRequest("GET", url, "", credentials, region), stop);
    if (answer.status < 200 || answer.status > 299) return std::nullopt;
    return std::move(answer.body);
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<std::string> listModels(const std::string& region, const BedrockStaticBlob& keys, std::stop_token stop,
                                    const std::optional<std::string>& controlBaseURL) {
  // Length of the scheme and host that the built URLs start with. With a replacement base, that
  // much is cut off and the path and query are kept.
  const std::size_t origin = ("https://" + BedrockRequest::controlHost(region)).size();
  const auto at = [&](const std::string& url) { return controlBaseURL ? *controlBaseURL + url.substr(origin) : url; };
  std::vector<std::string> foundation;
  if (auto body = signedGET(at(BedrockRequest::listModelsURL(region)), region, keys, stop))
    foundation = BedrockRequest::parseModelList(*body);
  std::vector<std::string> profiles;
  std::optional<std::string> token;
  // The first request carries no token. The page limit also ends a listing whose tokens never run
  // out: at most 50 requests of 1000 entries each.
  for (int page = 0; page < maxProfilePages && !stop.stop_requested(); ++page) {
    const auto body = signedGET(
        at(BedrockRequest::listInferenceProfilesURL(region, BedrockRequest::inferenceProfilePageSize, token)), region,
        keys, stop);
    if (!body) break;
    auto parsed = BedrockRequest::parseInferenceProfilesPage(*body);
    profiles.insert(profiles.end(), parsed.ids.begin(), parsed.ids.end());
    if (!parsed.nextToken) break;
    token = std::move(parsed.nextToken);
  }
  return BedrockRequest::mergeModelIds(foundation, profiles);
}

}  // namespace korvex::BedrockListing
