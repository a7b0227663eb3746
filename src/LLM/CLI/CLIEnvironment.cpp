/*
 * Prepares what a child process is given: its variables and its text arguments. current reads this
 * process's environment into a map, clean filters that map and rebuilds PATH, and toLines turns it
 * back into NAME=value lines. The functions keep no state between calls, and clean works on a
 * copy, so this process's own environment is untouched.
 */
#include "LLM/CLI/CLIEnvironment.hpp"

#include <array>
#include <set>
#include <string_view>

extern char** environ;

namespace korvex::CLIEnvironment {

namespace {

// substr stops at the end of the string, so a name shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isOtherServiceKey(const std::string& name) {
  static const std::set<std::string> exact = {
      "OPENAI_API_KEY", "OPENAI_BASE_URL",  "GEMINI_API_KEY",     "GROQ_API_KEY",     "MISTRAL_API_KEY",
      "XAI_API_KEY",    "DEEPSEEK_API_KEY", "OPENROUTER_API_KEY", "TOGETHER_API_KEY", "PERPLEXITY_API_KEY",
      "COHERE_API_KEY", "GH_TOKEN",         "GITHUB_TOKEN",       "HF_TOKEN",         "HUGGING_FACE_HUB_TOKEN",
      "NODE_OPTIONS",   "BUN_OPTIONS"};
  return startsWith(name, "CLAUDE_CODE_") || startsWith(name, "ANTHROPIC_") || exact.count(name) > 0;
}

bool isCloudCredential(const std::string& name) {
  for (const std::string_view prefix : {"AWS_", "AZURE_", "GOOGLE_", "GCP_", "GCLOUD_"})
    if (startsWith(name, prefix)) return true;
  return false;
}

}  // namespace

Environment clean(const Environment& env, bool stripCloudCreds, const std::string& fallbackHome) {
  Environment out;
  for (const auto& [name, value] : env) {
    if (isOtherServiceKey(name)) continue;
    if (stripCloudCreds && isCloudCredential(name)) continue;
    out[name] = value;
  }
  // HOME is used here just to build the folders below. When it is missing, the fallback serves for
  // those and is not added to the result.
  const auto homeIt = out.find("HOME");
  const std::string home = homeIt != out.end() ? homeIt->second : fallbackHome;
  std::vector<std::string> folders = {"/usr/local/bin",
                                      "/usr/bin",
                                      "/bin",
                                      "/usr/sbin",
                                      "/sbin",
                                      home + "/.local/bin",
                                      home + "/.npm-global/bin",
                                      home + "/.claude/local",
                                      home + "/.bun/bin"};
  // The inherited folders come after the fixed ones, so a tool of the same name in a fixed folder
  // is found first.
  if (const auto path = env.find("PATH"); path != env.end()) {
    std::string_view rest = path->second;
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // An empty PATH entry means the current directory to a shell, so it is dropped.
      // "/opt/x::/usr/bin" adds /opt/x and /usr/bin, and the second is then removed as a
      // duplicate.
      if (!entry.empty()) folders.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::set<std::string> seen;
  std::string joined;
  for (const auto& folder : folders) {
    // The first occurrence keeps its place, which preserves the search order.
    if (!seen.insert(folder).second) continue;
    if (!joined.empty()) joined.push_back(':');
    joined += folder;
  }
  out["PATH"] = joined;
  return out;
}

// Carriage returns go as well: "a\r\nb" becomes "a\nb". Escape (0x1B) is removed, but the
// printable rest of a terminal sequence stays.
std::string stripControlChars(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes of multi-byte UTF-8 sequences are all 0x80 or above: only
    // single-byte scalars can be control characters here.
    if ((c <= 0x08) || (c >= 0x0B && c <= 0x1F) || c == 0x7F) continue;
    out.push_back(ch);
  }
  return out;
}

Environment current() {
  Environment env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view line(*e);
    // Cut at the first '=', so "A=b=c" gives the name A and the value "b=c". Entries without a
    // name or without '=' are skipped.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // emplace does not overwrite: if a name occurs twice, the first value is kept.
    env.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return env;
}

std::vector<std::string> toLines(const Environment& env) {
  std::vector<std::string> lines;
  lines.reserve(env.size());
  for (const auto& [name, value] : env) lines.push_back(name + "=" + value);
  return lines;
}

}  // namespace korvex::CLIEnvironment
