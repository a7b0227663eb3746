#pragma once
// Tells models that can only compute embeddings from chat models, by fixed
// markers in their lower-cased names.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::OllamaModelCatalog {

bool isEmbeddingOnly(std::string_view name);
// The names that can chat, order kept.
std::vector<std::string> chatModels(const std::vector<std::string>& names);

}  // namespace korvex::OllamaModelCatalog
