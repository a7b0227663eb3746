/*
 * Maps each kind of failure to finished text for the user, built from the connection name and the
 * failure's own fields. The meaning of those fields depends on the kind: number is a count of
 * seconds for a time-out and an HTTP status for a provider error, while text may be a tool, a
 * model or a detail. A new kind needs its own case, or it falls through to an empty string.
 */
#include "LLM/Route/ReadinessSentence.hpp"

#include "LLM/Clients/LLMClientError.hpp"
#include "Platform/Text.hpp"

namespace korvex::ReadinessSentence {

using LLMProviderFactory::ProviderType;

namespace {

// A base with an optional detail: "base: detail" or "base.".
std::string withDetail(const std::string& base, std::string_view detail) {
  // Trimming comes first so that a detail of blanks alone ends in a plain full stop. For the base
  // "X didn't answer", the detail " refused\n" gives "X didn't answer: refused", with no stop
  // added.
  const auto trimmed = text::trimWhitespaceAndNewlines(detail);
  return trimmed.empty() ? base + "." : base + ": " + std::string(trimmed);
}

}  // namespace

std::string failure(const ReadinessFailure& f, const std::string& n, ProviderType type, bool isLocal, bool inSettings) {
  using K = ReadinessFailure::Kind;
  switch (f.kind) {
    case K::keyUnreadable: return LLMClientError::keyUnreadable(f.provider).errorDescription();
    case K::notConfigured: return withDetail(n + " isn\u2019t set up", f.text);
    case K::timedOut:
      return n + " didn\u2019t answer within " + std::to_string(f.number) + " s." +
             (isLocal ? " A large model can take a while to load the first time." : "");
    case K::cliMissing: return f.text + " isn\u2019t installed where Korvex can find it.";
    case K::cliNotSignedIn: return f.text + " isn\u2019t signed in.";
    // The hint is shown as it stands, so it has to be a whole sentence already.
    case K::cliTooOld: return f.hint;
    case K::modelNotFound:
      if (type == ProviderType::ollama)
        return "Ollama doesn\u2019t have \u201C" + f.text + "\u201D \u2014 pull it in Model Manager.";
      return n + " doesn\u2019t offer the model \u201C" + f.text + "\u201D.";
    case K::engineNotRunning:
      if (type == ProviderType::mlx)
        return inSettings ? "Local AI isn't running yet. Choose MLX (managed) in the list on the left to start it."
                          : "Local AI isn't running yet. Choose MLX (managed) in Settings \u25B8 AI to start it.";
      if (type == ProviderType::ollama)
        return "Local AI isn't running yet. Set up AI to get started, or start Ollama if it's installed.";
      return "Local AI isn't running yet. Set up AI to get started.";
    case K::providerError:
      // Has to precede the range test, since 429 also lies within 400 to 499 and would read as a
      // refusal whenever it carried text. A 404 with text gives the refusal and its detail; a 404
      // without text, or a 500, gives the general sentence with the status number.
      if (f.number == 429) return n + " is rate-limiting you \u2014 wait a moment, then Check again.";
      if (f.number >= 400 && f.number <= 499 && !f.text.empty()) return withDetail(n + " refused the request", f.text);
      return n + " answered with an error (HTTP " + std::to_string(f.number) + "). Try again in a moment.";
    case K::other: return withDetail(n + " didn\u2019t answer", f.text);
    case K::keyRejected:
      return n + (type == ProviderType::bedrock ? " rejected the credentials." : " rejected the API key.");
    case K::unreachable:
      return "Couldn\u2019t reach " + n + ". You may be offline, or the address in Settings may be wrong.";
  }
  return {};
}

}  // namespace korvex::ReadinessSentence
