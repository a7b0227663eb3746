#pragma once
// The prefilled new-issue form of the public tracker: template, version,
// system and a block of context (processor, provider type, safety profile)
// with a hint on which options to pick. Nothing private goes in: no keys,
// addresses, model names, commands or history.

#include <string>
#include <string_view>

#include "Connections/ProviderType.hpp"
#include "KorvexSafety/Profiles/SafetyProfile.hpp"

namespace korvex {

class AppState;

namespace AppBundleVersion {
std::string marketing();
std::string build();
}  // namespace AppBundleVersion

namespace ProblemReport {

inline constexpr std::string_view trackerBaseURL = "https://github.com/holbrin/korvex/issues/new";

struct Context {
  std::string appVersion;
  std::string build;
  std::string osVersion;
  std::string chipBrand;
  LLMProviderFactory::ProviderType providerType = LLMProviderFactory::ProviderType::ollama;
  std::string safetyProfileName;
  bool operator==(const Context&) const = default;

  static Context current(const AppState& app);
};

std::string url(const Context& context);
std::string extra(const Context& context);
std::string chipOption(std::string_view brand);
// The processor's "model name" from /proc/cpuinfo, trimmed; empty when unreadable.
std::string cpuBrand();
// "Linux" and the kernel's release as three numbers ("Linux 6.1.0").
std::string osVersion(std::string_view kernelRelease);
std::string_view providerOption(LLMProviderFactory::ProviderType type);

}  // namespace ProblemReport
}  // namespace korvex
