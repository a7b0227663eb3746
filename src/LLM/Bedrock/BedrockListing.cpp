/*
 * Collects model ids from two signed listings, foundation models and inference profiles, into one
 * list. listModels fetches both through signedGET, follows the profile pages by their token, and
 * remembers the first failure while it goes on. BedrockRequest supplies the URLs, the parsing and
 * the final merge.
 */
#include "LLM/Bedrock/BedrockListing.hpp"

#include "LLM/Bedrock/BedrockProvider.hpp"
#include "LLM/Bedrock/BedrockRequest.hpp"
#include "LLM/Clients/ModelHttp.hpp"
#include "Platform/Json.hpp"

namespace korvex::BedrockListing {

std::string signedGET(const std::string& url, const std::string& region, const BedrockStaticBlob& keys,
                      std::stop_token stop) {
  const ResolvedCredentials credentials{keys.accessKeyID, keys.secretAccessKey, keys.sessionToken, region};
  auto answer = ModelHttp::fetchWhole(signedBedrockRequest("GET", url, "", credentials, region), stop);
  // The same words as the chat's for the same answer.
  if (answer.status < 200 || answer.status > 299)
    throw BedrockProvider::httpError(answer.status, ModelHttp::bodyText(answer.body));
  // The parsers turn unreadable text into an empty list, so a 2xx answer that is not JSON has to
  // be caught here to count as a failure.
  if (!json::tryParse(answer.body, {ModelHttp::maxBodyBytes, 64})) throw LLMClientError::notModelList();
  return std::move(answer.body);
}

std::vector<std::string> listModels(const std::string& region, const BedrockStaticBlob& keys, std::stop_token stop,
                                    const std::optional<std::string>& controlBaseURL) {
  const std::size_t origin = ("https://" + BedrockRequest::controlHost(region)).size();
  // Cuts the region's scheme and host off by length and keeps the path and query, which follow the
  // replacement base.
  const auto at = [&](const std::string& url) { return controlBaseURL ? *controlBaseURL + url.substr(origin) : url; };
  // A role may be allowed one list and not the other: what one list found
  // stands; when neither found anything, the first failure says why.
  std::exception_ptr failure;
  std::vector<std::string> foundation;
  try {
    foundation = BedrockRequest::parseModelList(
        signedGET(at(BedrockRequest::listModelsURL(region)), region, keys, stop));
  } catch (...) {
    failure = std::current_exception();
  }
  std::vector<std::string> profiles;
  std::optional<std::string> token;
  for (int page = 0; page < maxProfilePages && !stop.stop_requested(); ++page) {
    std::string body;
    try {
      body = signedGET(
          at(BedrockRequest::listInferenceProfilesURL(region, BedrockRequest::inferenceProfilePageSize, token)), region,
          keys, stop);
    } catch (...) {
      // A foundation failure recorded earlier is kept. Ids from the pages already read stay in
      // profiles.
      if (!failure) failure = std::current_exception();
      break;
    }
    auto parsed = BedrockRequest::parseInferenceProfilesPage(body);
    profiles.insert(profiles.end(), parsed.ids.begin(), parsed.ids.end());
    if (!parsed.nextToken) break;
    token = std::move(parsed.nextToken);
  }
  // Two successful but empty lists leave failure unset, so the result is then an empty list and no
  // error.
  if (failure && foundation.empty() && profiles.empty()) std::rethrow_exception(failure);
  return BedrockRequest::mergeModelIds(foundation, profiles);
}

}  // namespace korvex::BedrockListing
