/*
 * Splits a model reference into checked path parts, builds the manifest path from them, and
 * compares the digest in that manifest with an expected one. parse() does the checking, so
 * manifestURL() joins the parts without looking at them again; parts filled in by hand bypass that
 * check. Malformed input gives an empty result or a verdict instead of an exception.
 */
#include "LLM/Engines/OllamaModelRef.hpp"

#include <vector>

#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// The explicit length of 3 keeps the NUL in the search set; as a plain C string the set would end
// before it.
bool safePiece(std::string_view piece) {
  return !piece.empty() && piece != "." && piece != ".." &&
         piece.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::optional<OllamaModelRef> OllamaModelRef::parse(std::string_view reference) {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(reference);
  if (trimmed.empty()) return std::nullopt;
  const auto colon = trimmed.find(':');
  const std::string_view path = trimmed.substr(0, colon);
  std::string tag = "latest";
  // A trailing colon, as in "qwen3:", still means "latest".
  if (colon != std::string_view::npos && colon + 1 < trimmed.size()) tag = std::string(trimmed.substr(colon + 1));
  const auto pieces = text::split(path, '/');
  for (auto piece : pieces)
    if (!safePiece(piece)) return std::nullopt;
  // The split is at the first colon, so "host:5000/a/b" gives the tag "5000/a/b", which is refused
  // for its slashes.
  if (!safePiece(tag)) return std::nullopt;
  OllamaModelRef ref;
  ref.tag = std::move(tag);
  if (pieces.size() == 1) {
    ref = {defaultRegistry, "library", std::string(pieces[0]), ref.tag};
  } else if (pieces.size() == 2) {
    ref = {defaultRegistry, std::string(pieces[0]), std::string(pieces[1]), ref.tag};
  } else {
    // The rest is joined again: "r/o/g/m:q4" gives host "r", namespace "o", name "g/m" and tag
    // "q4".
    std::string name;
    for (std::size_t i = 2; i < pieces.size(); ++i) {
      if (i > 2) name += '/';
      name += pieces[i];
    }
    ref = {std::string(pieces[0]), std::string(pieces[1]), std::move(name), ref.tag};
  }
  return ref;
}

std::filesystem::path OllamaModelRef::manifestURL(const std::filesystem::path& modelsDir) const {
  // "qwen3" leads to manifests/registry.ollama.ai/library/qwen3/latest. A name with slashes
  // becomes nested folders.
  return modelsDir / "manifests" / host / ns / name / tag;
}

namespace OllamaModelManifest {

std::optional<std::string> modelLayerDigest(std::string_view bytes) {
  // A manifest is small; anything past the cap is not one the server wrote.
  auto document = json::tryParse(bytes, {1'000'000, 64});
  if (!document || !document->is_object()) return std::nullopt;
  const auto layers = document->find("layers");
  if (layers == document->end() || !layers->is_array()) return std::nullopt;
  // Checked for the whole list first: one entry that is not an object voids the manifest, even
  // when a model layer comes before it.
  for (const auto& layer : *layers)
    if (!layer.is_object()) return std::nullopt;
  for (const auto& layer : *layers) {
    const auto type = layer.find("mediaType");
    const auto digest = layer.find("digest");
    if (type != layer.end() && type->is_string() && *type == modelMediaType && digest != layer.end() &&
        digest->is_string())
      return digest->get<std::string>();
  }
  return std::nullopt;
}

DigestVerdict verify(std::string_view expected, std::string_view manifestJSON) {
  if (expected.empty()) return DigestVerdicts::Skipped{};
  const auto digest = modelLayerDigest(manifestJSON);
  if (!digest) return DigestVerdicts::NoModelLayer{};
  // An exact text comparison, so letter case and any prefix must agree too.
  if (*digest == expected) return DigestVerdicts::Match{};
  return DigestVerdicts::Drift{*digest};
}

}  // namespace OllamaModelManifest

}  // namespace korvex
