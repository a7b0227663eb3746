/*
 * Judges a model by its name alone. A name counts as embedding-only when a marker occurs anywhere
 * in it, or when its last path part, without the tag, starts with a short family prefix;
 * chatModels keeps what that test lets through.
 */
#include "LLM/Clients/OllamaModelCatalog.hpp"

#include <array>

#include "Platform/Text.hpp"

namespace korvex::OllamaModelCatalog {

namespace {
std::vector<std::string_view> pieces(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  while (true) {
    const auto at = s.find(separator);
    // Empty pieces are dropped, so a trailing separator cannot yield an empty last part.
    if (auto piece = s.substr(0, at); !piece.empty()) out.push_back(piece);
    if (at == std::string_view::npos) break;
    s.remove_prefix(at + 1);
  }
  return out;
}
}  // namespace

bool isEmbeddingOnly(std::string_view name) {
  static constexpr std::array<std::string_view, 6> markers = {
      "all-minilm", "nomic-embed", "mxbai-embed", "snowflake-arctic-embed", "granite-embedding", "embeddinggemma"};
  const std::string lower = text::lowercase(name);
  for (auto marker : markers)
    if (lower.find(marker) != std::string::npos) return true;
  // The short prefixes count only at the start of the bare name: "library/BGE-M3:latest" becomes
  // "bge-m3:latest", then "bge-m3".
  auto slashParts = pieces(lower, '/');
  std::string_view bare = slashParts.empty() ? std::string_view(lower) : slashParts.back();
  auto colonParts = pieces(bare, ':');
  if (!colonParts.empty()) bare = colonParts.front();
  return bare.substr(0, 4) == "bge-" || bare.substr(0, 4) == "gte-";
}

std::vector<std::string> chatModels(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (!isEmbeddingOnly(n)) out.push_back(n);
  return out;
}

}  // namespace korvex::OllamaModelCatalog
