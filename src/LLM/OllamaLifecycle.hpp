#pragma once
// The address of the local model server this program uses: always http on
// 127.0.0.1; only the port comes from "OLLAMA_HOST".

#include <map>
#include <string>
#include <string_view>

namespace korvex::OllamaLifecycle {

inline constexpr int defaultPort = 11434;

// From the given environment; never fails.
std::string ownedHost(const std::map<std::string, std::string>& environment);
// From the process's environment.
std::string ownedHost();

// The oldest server version this program works with.
inline constexpr const char* minimumVersion = "0.20.0";
// The server vendor's public download page, where an outdated server is updated.
inline constexpr const char* downloadPageURL = "https://ollama.com/download";

// Whether `found` ("0.20.1", "v0.21.0-rc1") is at least `minimum`, compared
// number by number, missing numbers counting as 0. A version that does not
// start with a number passes nothing.
bool versionGate(std::string_view found, std::string_view minimum);

}  // namespace korvex::OllamaLifecycle
