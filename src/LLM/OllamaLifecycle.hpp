#pragma once
// The address of the local model server this program uses: always http on
// 127.0.0.1; only the port comes from "OLLAMA_HOST".

#include <map>
#include <string>

namespace korvex::OllamaLifecycle {

inline constexpr int defaultPort = 11434;

// From the given environment; never fails.
std::string ownedHost(const std::map<std::string, std::string>& environment);
// From the process's environment.
std::string ownedHost();

}  // namespace korvex::OllamaLifecycle
