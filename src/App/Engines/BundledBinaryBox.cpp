/*
 * Answers where the server binary is through a replaceable resolver function. At first it looks
 * for the installed copy and then the bundled one on each call; after repoint it returns one fixed
 * path, and resolve and repoint share a lock.
 */
#include "App/Engines/BundledBinaryBox.hpp"

#include "LLM/Engines/EngineFileSystem.hpp"
#include "LLM/Engines/OllamaManager.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"
#include "Platform/KorvexResources.hpp"

namespace korvex {

BundledBinaryBox::BundledBinaryBox(const std::filesystem::path& appData)
    : BundledBinaryBox(appData, RecommendedEngine::effective().version) {}

BundledBinaryBox::BundledBinaryBox(const std::filesystem::path& appData, std::string version)
    : appData_(appData), version_(std::move(version)) {
  // Runs while resolve() holds the lock, so it must not lock again: the mutex is not recursive.
  // installed() takes no lock for that reason.
  resolve_ = [this]() -> std::optional<std::filesystem::path> {
    if (auto binary = installed()) return binary;
    if (const auto& bundle = KorvexResources::bundle()) return bundle->url("ollama", "", "ollama");
    return std::nullopt;
  };
}

std::optional<std::filesystem::path> BundledBinaryBox::installed() const {
  return OllamaManager::installedEngineURL(appData_, version_, SystemFileSystem());
}

std::optional<std::filesystem::path> BundledBinaryBox::resolve() const {
  std::lock_guard guard(lock_);
  return resolve_();
}

void BundledBinaryBox::repoint(std::filesystem::path url) {
  std::lock_guard guard(lock_);
  resolve_ = [url = std::move(url)]() -> std::optional<std::filesystem::path> { return url; };
}

}  // namespace korvex
