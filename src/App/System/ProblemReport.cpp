/*
 * Builds the link that opens a prefilled bug report. A context is collected once from the build
 * constants, the kernel, the processor information and the app's settings; the remaining functions
 * turn it into text. The link carries four query fields, the last being a readable block that also
 * tells the user which form options to select. Unknown values become a dash, zeros or a "not sure"
 * option, so a report can still be made when a source cannot be read.
 */
#include "App/System/ProblemReport.hpp"

#include <sys/utsname.h>

#include <cctype>
#include <utility>

#include "App/AppState.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/PercentEncoding.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#ifndef KORVEX_VERSION
// Empty rather than a number, so that a build without a version shows a dash in the report.
#define KORVEX_VERSION ""
#endif

namespace korvex {

namespace AppBundleVersion {
std::string marketing() {
  const std::string version = KORVEX_VERSION;
  return version.empty() ? "\u2014" : version;
}
std::string build() {
#ifdef KORVEX_BUILD
  return KORVEX_BUILD;
#else
  return "\u2014";
#endif
}
}  // namespace AppBundleVersion

namespace ProblemReport {
namespace {

using PT = LLMProviderFactory::ProviderType;

}  // namespace

// The returned strings are shown to the user as the option to select, so they need to match the
// form's wording. The switch has no default, which lets the compiler point out a new provider
// type; the return after it covers values outside the enum.
std::string_view providerOption(PT type) {
  switch (type) {
    case PT::ollama: return "Local model (Ollama)";
    case PT::openAICompatible: return "Bring-your-own cloud key \u2014 OpenAI-compatible";
    case PT::bedrock: return "Bring-your-own cloud key \u2014 Amazon Bedrock";
    case PT::claudeCodeCLI: return "Claude Code CLI";
    case PT::codexCLI: return "Codex CLI";
    case PT::openAI:
    case PT::anthropic:
    case PT::azureOpenAI:
    case PT::mlx: return "Not applicable / not sure";
  }
  return "Not applicable / not sure";
}

// The word boundaries keep longer numbers out: "Apple M12" gives "Other / not sure" instead of
// being read as M1. The pattern is static, so it is built on the first brand starting with "Apple
// " and then reused.
std::string chipOption(std::string_view brand) {
  if (!brand.starts_with("Apple ")) return "Other / not sure";
  static const Regex generation("\\bM([1-4])\\b");
  const auto match = generation.firstMatch(brand);
  if (!match) return "Other / not sure";
  return "Apple Silicon (" + std::string(match->text(brand)) + ")";
}

std::string extra(const Context& c) {
  const std::string q = "\"";
  return "Korvex " + c.appVersion + " (" + c.build + ") \u00B7 " + c.osVersion + " \u00B7 " + c.chipBrand + "\n" +
         "AI provider type: " + std::string(LLMProviderFactory::displayName(c.providerType)) +
         " \u00B7 Safety profile: " + c.safetyProfileName + "\n" + "Before submitting, select " + q +
         chipOption(c.chipBrand) + q + " for computer chip and " + q + std::string(providerOption(c.providerType)) + q +
         " for AI provider in use.\n" +
         "(Filled in by Help \u25B8 Report a Problem\u2026. No keys, addresses, model names, commands or history "
         "are included.)";
}

std::string url(const Context& c) {
  const std::pair<std::string, std::string> items[] = {
      {"template", "bug_report.yml"},
      {"app-version", c.appVersion + " (" + c.build + ")"},
      {"os", c.osVersion},
      {"extra", extra(c)},
  };
  // Both names and values are encoded, which keeps the line breaks, quotes and any "&" in the text
  // block from splitting the query. The first field gets no leading "&".
  std::string query;
  for (const auto& [name, value] : items)
    query += (query.empty() ? "" : "&") + percentEncodeUnreserved(name) + "=" + percentEncodeUnreserved(value);
  return std::string(trackerBaseURL) + "?" + query;
}

std::string cpuBrand() {
  const fs::ReadResult read = fs::readCapped("/proc/cpuinfo", 1 << 20);
  // Exceeding the 1 MiB cap is not treated as a failure, as on machines with many cores the wanted
  // line still comes near the start. Any other read error gives an empty brand.
  if (!read.ok() && read.status != fs::ReadResult::Status::tooLarge) return {};
  std::string_view rest = read.data;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The key is padded before its colon, so it is trimmed before comparing. The first match
    // returns, since the entry is repeated for each logical processor.
    if (text::trimWhitespace(line.substr(0, colon)) != "model name") continue;
    return text::trimmed(text::repairUtf8(line.substr(colon + 1)));
  }
  return {};
}

// Reads up to three numbers separated by dots and stops at anything else, filling the rest with 0:
// "6.1.0-18-amd64" gives "Linux 6.1.0", "6.8" gives "Linux 6.8.0", and an empty release gives
// "Linux 0.0.0".
std::string osVersion(std::string_view release) {
  std::string out = "Linux ";
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    std::string digits;
    while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at]))) digits += release[at++];
    out += (part ? "." : "") + (digits.empty() ? std::string("0") : digits);
    if (at < release.size() && release[at] == '.')
      ++at;
    else
      at = release.size();
  }
  return out;
}

Context Context::current(const AppState& app) {
  Context c;
  c.appVersion = AppBundleVersion::marketing();
  c.build = AppBundleVersion::build();
  utsname system{};
  // The qualification is needed because the member of the same name hides the function here. If
  // uname fails, the empty release yields zeros.
  c.osVersion = ProblemReport::osVersion(::uname(&system) == 0 ? system.release : "");
  c.chipBrand = cpuBrand();
  // A stored type that does not parse is reported as Ollama.
  c.providerType = LLMProviderFactory::parse(app.activeProviderType()).value_or(PT::ollama);
  c.safetyProfileName = std::string(displayName(app.safetyProfile()));
  return c;
}

}  // namespace ProblemReport
}  // namespace korvex
