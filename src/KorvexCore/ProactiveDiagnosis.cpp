/*
 * Judges a failed command by its text, exit status and output: whether it deserves an offer, and
 * which category its output falls into. Two constant tables drive this, one giving each category
 * its name and label, the other pairing patterns with categories in an order that settles
 * overlaps. The patterns are compiled once, on the first non-empty classification, and shared by
 * later calls. The budget counts per fingerprint; asking it changes nothing, so the caller has to
 * note each precompute for the limit to take effect.
 */
#include "KorvexCore/ProactiveDiagnosis.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

namespace korvex::ProactiveDiagnosis {
namespace {

struct Entry {
  ErrorCategory category;
  const char* name;
  const char* label;
};

// Rows must keep the enum's order, because entryOf uses the enum value as an index: git has value
// 2 and finds the third row.
constexpr std::array<Entry, 9> kEntries = {{
    {ErrorCategory::permission, "permission", "permissions error"},
    {ErrorCategory::notFound, "notFound", "missing command or file"},
    {ErrorCategory::git, "git", "git problem"},
    {ErrorCategory::network, "network", "network problem"},
    {ErrorCategory::package, "package", "package/dependency problem"},
    {ErrorCategory::resource, "resource", "system-resource problem"},
    {ErrorCategory::syntax, "syntax", "shell syntax error"},
    {ErrorCategory::docker, "docker", "Docker problem"},
    {ErrorCategory::ssh, "ssh", "SSH auth problem"},
}};

// Tried in this order: an SSH key refusal also says "permission denied".
constexpr std::array<std::pair<const char*, ErrorCategory>, 9> kPatterns = {{
    {R"(publickey.*denied|permission denied \(publickey\)|host key verification failed)", ErrorCategory::ssh},
    {"permission denied|operation not permitted", ErrorCategory::permission},
    {"command not found|not recognized as.*command|no such file or directory", ErrorCategory::notFound},
    {"not a git repository|failed to push.*refs|push.*rejected|rejected.*push|merge conflict|conflict.*merge|"
     "detached head|fatal:.*could not read.*username",
     ErrorCategory::git},
    {"connection refused|could not resolve host|name.*not.*resolve|nodename nor servname|connection timed out|"
     "timed out",
     ErrorCategory::network},
    {"no matching distribution|could not find.*version|npm err!.*404|npm warn.*not found|unable to locate package",
     ErrorCategory::package},
    {"no space left on device|cannot allocate memory|out of memory|too many open files", ErrorCategory::resource},
    {"syntax error|unexpected token|parse error", ErrorCategory::syntax},
    {"docker.*daemon.*running|cannot connect to.*docker|pull access denied", ErrorCategory::docker},
}};

using PatternTable = std::vector<std::pair<std::unique_ptr<Regex>, ErrorCategory>>;

// The function-local static is initialised once even when several threads arrive together. A
// pattern that does not compile is left out, so classify cannot report its category, while the
// rest keep their order.
const PatternTable& patterns() {
  static const PatternTable table = [] {
    PatternTable t;
    for (const auto& [pattern, category] : kPatterns) {
      auto re = std::make_unique<Regex>(pattern, RegexOptions{.caseInsensitive = true});
      if (re->isValid()) t.emplace_back(std::move(re), category);
    }
    return t;
  }();
  return table;
}

// For these commands status 1 normally means no match, a difference or a false condition, not a
// failure.
constexpr std::array<std::string_view, 8> kBenignExitOneVerbs = {"grep", "egrep", "fgrep", "rg",
                                                                 "diff", "cmp",   "test",  "["};

const Entry& entryOf(ErrorCategory c) { return kEntries[static_cast<std::size_t>(c)]; }

}  // namespace

const std::vector<ErrorCategory>& allCategories() {
  static const std::vector<ErrorCategory> all = [] {
    std::vector<ErrorCategory> v;
    v.reserve(std::size(kEntries));
    for (const auto& e : kEntries) v.push_back(e.category);
    return v;
  }();
  return all;
}

std::string toString(ErrorCategory category) { return entryOf(category).name; }
std::string label(ErrorCategory category) { return entryOf(category).label; }

// The match is exact and case-sensitive: "notFound" parses, "notfound" gives nothing.
std::optional<ErrorCategory> parseErrorCategory(std::string_view name) {
  for (const auto& e : kEntries) {
    if (name == e.name) return e.category;
  }
  return std::nullopt;
}

// Both bounds are exclusive: 130, an interrupt (128 + 2), counts, while 128 and 160 do not.
bool wasStoppedBySignal(std::int32_t exitCode) { return exitCode > 128 && exitCode < 160; }

bool shouldOffer(std::string_view command, std::int32_t exitCode) {
  if (exitCode == 0 || wasStoppedBySignal(exitCode)) return false;
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(command);
  if (trimmed.empty()) return false;
  // Only status 1 is ambiguous, so grep ending with 2 is still offered.
  if (exitCode != 1) return true;
  // The verb as typed: the first piece between single spaces.
  const std::size_t start = trimmed.find_first_not_of(' ');
  const std::string_view rest = trimmed.substr(start);
  // Without a space, find gives npos and substr keeps the whole word. The verb is compared
  // literally, so "sudo grep x" is not exempt.
  const std::string_view verb = rest.substr(0, rest.find(' '));
  return std::find(kBenignExitOneVerbs.begin(), kBenignExitOneVerbs.end(), verb) == kBenignExitOneVerbs.end();
}

std::optional<ErrorCategory> classify(std::string_view output) {
  if (output.empty()) return std::nullopt;
  // The first match wins: output holding both "no such file or directory" and "out of memory" is
  // notFound, since that pattern comes earlier.
  for (const auto& [re, category] : patterns()) {
    if (re->matches(output)) return category;
  }
  return std::nullopt;
}

// The status contains no bar, so the first bar always ends it and different failures cannot share
// a key, even when the command has bars of its own.
std::string fingerprint(std::string_view command, std::int32_t exitCode) {
  return std::to_string(exitCode) + "|" + std::string(command);
}

bool PrecomputeBudget::shouldPrecompute(std::string_view command, std::int32_t exitCode) const {
  const auto it = counts.find(fingerprint(command, exitCode));
  // With a limit of 2, counts 0 and 1 pass and 2 is refused; a limit of 0 refuses even an unseen
  // failure.
  return (it == counts.end() ? 0 : it->second) < maxPerFingerprint;
}

void PrecomputeBudget::notePrecomputed(std::string_view command, std::int32_t exitCode) {
  ++counts[fingerprint(command, exitCode)];
}

}  // namespace korvex::ProactiveDiagnosis
