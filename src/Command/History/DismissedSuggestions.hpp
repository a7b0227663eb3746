#pragma once
// The save-as-runbook suggestions the user already answered, kept in the user
// defaults as a list of keys (the suggested commands joined by line feeds),
// oldest answer first and at most `maxKeys` long.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace korvex {

class AppDefaults;

struct DismissedSuggestions {
  static constexpr const char* defaultStorageKey = "korvex.runbookSuggestion.dismissed";
  static constexpr std::int64_t defaultMaxKeys = 500;

  std::string storageKey = defaultStorageKey;
  std::int64_t maxKeys = defaultMaxKeys;
  AppDefaults* defaults = nullptr;

  // Moves an already stored key to the end instead of adding it twice.
  void insert(const std::string& key) const;
  // An absent or mistyped value reads as empty.
  std::set<std::string> keys() const;

  static std::string key(const std::vector<std::string>& commands);
};

}  // namespace korvex
