#pragma once
// The application model as tests build it: a home with a private runtime
// folder and a data folder, and an environment on real bash with no
// keychain, no engine bring-up, no cloud consent and no coding tools.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "App/AppState.hpp"
#include "Connections/APIKeyStore.hpp"
#include "Platform/Concurrency.hpp"
#include "Terminal/ViewTestSupport.hpp"

namespace korvex::testing {

// `home` gets "run" (XDG_RUNTIME_DIR, mode 0700) and "data".
inline void prepareAppTestHome(const std::filesystem::path& home) {
  widgetApp();
  const auto runtime = home / "run";
  ::mkdir(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::filesystem::create_directories(home / "data");
}

inline AppState::Environment appTestEnvironment(DrainableMainQueue& main, AppDefaults& defaults,
                                                const std::filesystem::path& dataFolder, ShellSessionHost* shellHost) {
  AppState::Environment environment;
  environment.main = &main;
  environment.defaults = &defaults;
  environment.configuration.terminal.shell = "/bin/bash";
  environment.dataFolder = dataFolder;
  environment.shellHost = shellHost;
  environment.testHost = true;
  environment.route.configuration = [] { return LLMConfiguration{}; };
  environment.route.readKey = [](const std::string&) { return APIKeyStore::KeyReadOutcome::notFound(); };
  environment.route.cloudConsentGiven = [] { return false; };
  environment.route.mlxPort = [] { return std::optional<std::uint16_t>(); };
  environment.route.mainQueue = &main;
  // The machine's own coding tools are no part of these tests.
  environment.installedCLIToolsDetector = [] { return std::vector<LLMProviderFactory::ProviderType>{}; };
  return environment;
}

}  // namespace korvex::testing
