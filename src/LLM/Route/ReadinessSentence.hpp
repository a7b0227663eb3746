#pragma once
// The one sentence that says why the AI connection failed, shared by the AI
// chip, the set-up sheet, the settings window's check and the requests that
// fail on the way (a fix turn), so that the user reads one wording and never
// the transport's.

#include <string>

#include "Connections/ProviderType.hpp"
#include "LLM/Route/AIReadiness.hpp"

namespace korvex::ReadinessSentence {

// `connection` names the connection as the chip does; `inSettings` only
// inside the settings window.
std::string failure(const ReadinessFailure& failure, const std::string& connection,
                    LLMProviderFactory::ProviderType providerType, bool isLocal, bool inSettings);

}  // namespace korvex::ReadinessSentence
