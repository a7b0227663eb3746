/*
 * Builds the list of connection rows and finds which of them the live settings stand for. The
 * entries function fixes the row order and the id prefixes; selected walks that order and returns
 * the first match, and activeCompatPresetID narrows the result to a preset id. Addresses are
 * compared in the form looseAddress gives, so case, outer blanks and outer slashes do not matter.
 * Resets and subtitles are then looked up from a chosen row. Apart from constant tables built on
 * first use, no state is kept.
 */
#include "LLM/Route/ConnectionCatalog.hpp"

#include <array>
#include <utility>

#include "Platform/Text.hpp"

namespace korvex {

using LLMProviderFactory::ProviderType;

std::string looseAddress(std::string_view address, bool trimLineBreaks) {
  const std::string_view blanks = trimLineBreaks ? " \t\r\n" : " \t";
  const auto first = address.find_first_not_of(blanks);
  if (first == std::string_view::npos) return "";
  address = address.substr(first, address.find_last_not_of(blanks) - first + 1);
  std::string out;
  for (char c : address) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const auto start = out.find_first_not_of('/');
  if (start == std::string::npos) return "";
  return out.substr(start, out.find_last_not_of('/') - start + 1);
}

namespace BYOKPresets {

const std::vector<BYOKPreset>& all() {
  static const std::vector<BYOKPreset> rows = [] {
    std::vector<BYOKPreset> out;
    // The order of these ids is the order of the rows, whatever the order of the preset list. An
    // id the preset list does not hold adds no row.
    for (const char* id : {"openrouter", "groq", "deepseek", "xai", "mistral", "gemini"})
      for (const auto& p : ConnectionPresets::all())
        if (p.id == id) out.push_back({p.id, p.displayName, p.baseURL.value_or(""), p.keyHint});
    return out;
  }();
  return rows;
}

std::optional<BYOKPreset> matching(const std::optional<std::string>& baseURL) {
  if (!baseURL) return std::nullopt;
  const std::string wanted = looseAddress(*baseURL, false);
  // Without this check, a blank address would match a row that has no address, since both reduce
  // to an empty string.
  if (wanted.empty()) return std::nullopt;
  for (const auto& row : all())
    if (looseAddress(row.baseURL, false) == wanted) return row;
  return std::nullopt;
}

}  // namespace BYOKPresets

std::optional<std::string> ConnectionEntry::presetID() const {
  if (auto* p = std::get_if<Preset>(&source)) return p->id;
  return std::nullopt;
}

namespace ConnectionCatalog {

// The local row comes first, then presets, then saved servers, each in the order given. The
// "preset:" prefix is relied on by forNonCustom, so the two must change together.
std::vector<ConnectionEntry> entries(const std::vector<ConnectionPreset>& presets,
                                     const std::vector<CustomServer>& customServers) {
  std::vector<ConnectionEntry> out;
  out.push_back(
      {"ollama", "Local (Ollama)", ConnectionEntry::ManagedLocal{}, ProviderType::ollama, ConnectionAdapter::none});
  for (const auto& p : presets)
    out.push_back({"preset:" + p.id, p.displayName, ConnectionEntry::Preset{p.id}, p.providerType, p.adapter});
  for (const auto& s : customServers) {
    // An adapter other than Azure or Bedrock, none included, makes the server OpenAI-compatible.
    const ProviderType type = s.adapter == ConnectionAdapter::azure     ? ProviderType::azureOpenAI
                              : s.adapter == ConnectionAdapter::bedrock ? ProviderType::bedrock
                                                                        : ProviderType::openAICompatible;
    out.push_back({"custom:" + s.id.toString(), s.name, ConnectionEntry::Custom{s.id}, type, s.adapter});
  }
  return out;
}

}  // namespace ConnectionCatalog

namespace ConnectionSelection {

std::optional<ConnectionEntry> selected(const std::vector<ConnectionEntry>& entries,
                                        const std::string& providerTypeString,
                                        const std::optional<Uuid>& activeCustomServerID, const std::string& baseURL,
                                        const std::vector<ConnectionPreset>& presets) {
  // An active server id settles the matter alone. If its row is gone the result is empty, and the
  // address is not used to fall back to a preset.
  if (activeCustomServerID) {
    for (const auto& e : entries)
      if (auto* c = std::get_if<ConnectionEntry::Custom>(&e.source); c && c->id == *activeCustomServerID) return e;
    return std::nullopt;
  }
  const auto first = baseURL.find_first_not_of(" \t");
  const std::string trimmed = first == std::string::npos
                                  ? ""
                                  : baseURL.substr(first, baseURL.find_last_not_of(" \t") - first + 1);
  // The trimmed text is kept beside the loose form because they differ for input such as "/": the
  // loose form is empty while the trimmed text is not, and the test for an empty address below
  // uses the trimmed text.
  const std::string live = looseAddress(trimmed, true);
  auto presetFor = [&](const std::string& id) -> const ConnectionPreset* {
    for (const auto& p : presets)
      if (p.id == id) return &p;
    return nullptr;
  };
  for (const auto& e : entries) {
    if (std::holds_alternative<ConnectionEntry::Custom>(e.source)) continue;
    if (LLMProviderFactory::rawValue(e.providerType) != providerTypeString) continue;
    const auto* preset = std::get_if<ConnectionEntry::Preset>(&e.source);
    // Outside the OpenAI-compatible type the provider type is enough, so the address is ignored
    // and the first row of that type wins.
    if (e.providerType != ProviderType::openAICompatible || !preset) return e;
    const ConnectionPreset* p = presetFor(preset->id);
    if (p && p->baseURL) {
      if (looseAddress(*p->baseURL, true) == live) return e;
      continue;
    }
    // Of the presets without an address, only "custom" can match; it takes addresses that belong
    // to no one else.
    if (preset->id != "custom") continue;
    bool ownedByAnother = false;
    for (const auto& other : presets)
      if (other.providerType == ProviderType::openAICompatible && other.baseURL &&
          looseAddress(*other.baseURL, true) == live)
        ownedByAnother = true;
    // If another preset owns the address, the walk goes on so that the owner's row can be found
    // even when it comes after this one.
    if (trimmed.empty() || presets.empty() || !ownedByAnother) return e;
  }
  return std::nullopt;
}

// Gives no id for a saved server, for the "custom" preset or for another provider type. Callers
// take that to mean that no preset's own key account applies.
std::optional<std::string> activeCompatPresetID(const std::vector<ConnectionEntry>& entries,
                                                const std::string& providerTypeString,
                                                const std::optional<Uuid>& activeCustomServerID,
                                                const std::string& baseURL,
                                                const std::vector<ConnectionPreset>& presets) {
  auto entry = selected(entries, providerTypeString, activeCustomServerID, baseURL, presets);
  if (!entry || entry->providerType != ProviderType::openAICompatible) return std::nullopt;
  auto id = entry->presetID();
  if (!id || *id == "custom") return std::nullopt;
  return id;
}

// Weighs the stored preset id against the one derived from the address. With nothing stored the
// result is empty even if an id was derived; with nothing derived the stored id stays.
std::optional<std::string> keptPresetID(const std::optional<std::string>& stored,
                                        const std::optional<std::string>& derived,
                                        const std::vector<ConnectionPreset>& presets) {
  if (!stored) return std::nullopt;
  if (!derived || *stored == *derived) return stored;
  // The two ids differ here. Stored "groq" and derived "xai" give "xai" while "groq" is in the
  // preset list; a stored id the list does not know is kept as it is.
  for (const auto& p : presets)
    if (p.id == *stored) return derived;
  return stored;
}

}  // namespace ConnectionSelection

// Finds the preset by its row id. The local row, or a preset without an address, gives no address,
// but the custom identity is cleared in either case.
ConnectionSelectionReset ConnectionSelectionReset::forNonCustom(const ConnectionEntry& entry,
                                                                const std::vector<ConnectionPreset>& presets) {
  for (const auto& p : presets)
    if ("preset:" + p.id == entry.id) return {p.baseURL, true};
  return {std::nullopt, true};
}

namespace ConnectionRowCopy {

std::optional<std::string> presetSubtitle(std::string_view id) {
  // The array size must equal the number of rows. More rows do not compile, and fewer would leave
  // blank pairs that an empty id would match.
  static const std::array<std::pair<std::string_view, std::string_view>, 22> table = {{
      {"openai", "GPT models via your OpenAI API key"},
      {"anthropic", "Claude models via your Anthropic API key"},
      {"openrouter", "One API key, hundreds of models"},
      {"groq", "Fast inference on Groq hardware"},
      {"deepseek", "DeepSeek models via your API key"},
      {"mistral", "Mistral models via your API key"},
      {"xai", "Grok models via your xAI key"},
      {"gemini", "Gemini models via your Google AI key"},
      {"perplexity", "Perplexity models via your API key"},
      {"cerebras", "Fast inference on Cerebras hardware"},
      {"zai", "GLM models via your Z AI key"},
      {"minimax", "MiniMax models via your API key"},
      {"cohere", "Cohere models via your API key"},
      {"lmstudio", "Connect to your LM Studio server"},
      {"llamacpp", "Connect to a llama.cpp server"},
      {"mlx", "Connect to an MLX server you run"},
      {"mlx-managed", "On-device Apple-Silicon engine, managed for you"},
      {"azure", "OpenAI models through your Azure resource"},
      {"bedrock", "Anthropic, Nova & more via your AWS account"},
      {"claude_code_cli", "Your Claude subscription, via the official CLI"},
      {"codex_cli", "Your ChatGPT subscription, via the Codex CLI"},
      {"custom", "Point at any OpenAI-compatible URL"},
  }};
  for (const auto& [key, text] : table)
    if (key == id) return std::string(text);
  return std::nullopt;
}

// Adapters are ruled out in turn, so whatever passes the first two tests gets Bedrock wording. A
// region " eu-west-1 " is trimmed and shown after the dot; a missing or blank one gives the plain
// Bedrock text.
std::string savedServerSubtitle(const std::optional<CustomServer>& server) {
  if (!server || server->adapter == ConnectionAdapter::none) return "Your saved connection";
  if (server->adapter == ConnectionAdapter::azure) return "Your saved Azure connection";
  if (server->bedrock) {
    const std::string& region = server->bedrock->region;
    const auto first = region.find_first_not_of(" \t");
    if (first != std::string::npos)
      return "Your saved connection \u00B7 " + region.substr(first, region.find_last_not_of(" \t") - first + 1);
  }
  return "Your saved Bedrock connection";
}

std::optional<std::string> subtitle(const ConnectionEntry& entry, const std::vector<CustomServer>& customServers) {
  if (auto* p = std::get_if<ConnectionEntry::Preset>(&entry.source)) return presetSubtitle(p->id);
  if (std::holds_alternative<ConnectionEntry::ManagedLocal>(entry.source)) return "Open models \u2014 free, no API key";
  // The other two source kinds have returned above, so this std::get cannot throw.
  const auto& id = std::get<ConnectionEntry::Custom>(entry.source).id;
  for (const auto& s : customServers)
    if (s.id == id) return savedServerSubtitle(s);
  // A row whose server is no longer in the list still gets the general text for a saved
  // connection.
  return savedServerSubtitle(std::nullopt);
}

}  // namespace ConnectionRowCopy

}  // namespace korvex
