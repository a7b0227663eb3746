/*
 * Sorts exceptions by type to tell whether a local engine failed to answer, and turns that case
 * into a message offering the AI setup.
 */
#include "LLM/Route/AIConnectionFailure.hpp"

#include <system_error>

#include "LLM/Clients/LLMClientError.hpp"
#include "LLM/Clients/OllamaClient.hpp"
#include "Platform/Http.hpp"

namespace korvex::AIConnectionFailure {

using LLMProviderFactory::ProviderType;

bool isLocalEngine(ProviderType type) { return type == ProviderType::ollama || type == ProviderType::mlx; }

// A null error counts as no connection failure. Rethrowing is what lets the catch clauses see the
// stored type; an HTTP timeout gives false, because it isn't among the three codes accepted below.
bool isConnectionFailure(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const http::Error& e) {
    using C = http::Error::Code;
    return e.code() == C::cannotConnectToHost || e.code() == C::cannotFindHost || e.code() == C::networkConnectionLost;
  } catch (const OllamaError& e) {
    return e.kind() == OllamaError::Kind::notReachable;
  } catch (const LLMClientError& e) {
    return e.kind() == LLMClientError::Kind::engineNotRunning;
  } catch (const std::system_error& e) {
    return e.code() == std::errc::connection_refused;
  } catch (...) {
    return false;
  }
}

std::optional<Outcome> classify(ProviderType type, std::exception_ptr error) {
  if (!isLocalEngine(type) || !isConnectionFailure(error)) return std::nullopt;
  // Only the two local engines get this far, so whatever isn't mlx here is ollama.
  if (type == ProviderType::mlx)
    return Outcome{"Local AI isn't running yet. Choose MLX (managed) in Settings \u25B8 AI to start it.", true};
  return Outcome{"Local AI isn't running yet. Set up AI to get started, or start Ollama if it's installed.", true};
}

}  // namespace korvex::AIConnectionFailure
