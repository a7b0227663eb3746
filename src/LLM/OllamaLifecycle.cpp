#include "LLM/OllamaLifecycle.hpp"

#include <cstdlib>

#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex::OllamaLifecycle {

std::string ownedHost(const std::map<std::string, std::string>& environment) {
  int port = defaultPort;
  if (auto it = environment.find("OLLAMA_HOST"); it != environment.end()) {
    std::string address(text::trimWhitespace(it->second));
    if (address.find("://") == std::string::npos) address = "http://" + address;
    if (auto url = Url::parse(address); url && url->host && url->port) port = *url->port;
  }
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string ownedHost() {
  std::map<std::string, std::string> environment;
  if (const char* value = std::getenv("OLLAMA_HOST")) environment["OLLAMA_HOST"] = value;
  return ownedHost(environment);
}

}  // namespace korvex::OllamaLifecycle
