/*
 * Reads the stored list afresh on each call and writes it back whole, keeping no copy; with no
 * defaults set, an insert does nothing and the keys read as empty.
 */
#include "Command/History/DismissedSuggestions.hpp"

#include <algorithm>

#include "Configuration/AppDefaults.hpp"
#include "Platform/Text.hpp"

namespace korvex {

void DismissedSuggestions::insert(const std::string& key) const {
  if (!defaults) return;
  std::vector<std::string> list = defaults->stringArray(storageKey).value_or(std::vector<std::string>{});
  list.erase(std::remove(list.begin(), list.end(), key), list.end());
  list.push_back(key);
  const std::size_t cap = static_cast<std::size_t>(std::max<std::int64_t>(maxKeys, 0));
  // The oldest answers go first: 501 keys under a cap of 500 lose the front one. A cap of zero or
  // below empties the list.
  if (list.size() > cap) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(cap));
  defaults->set(storageKey, list);
}

std::set<std::string> DismissedSuggestions::keys() const {
  if (!defaults) return {};
  const auto list = defaults->stringArray(storageKey);
  return list ? std::set<std::string>(list->begin(), list->end()) : std::set<std::string>{};
}

std::string DismissedSuggestions::key(const std::vector<std::string>& commands) { return text::join(commands, "\n"); }

}  // namespace korvex
