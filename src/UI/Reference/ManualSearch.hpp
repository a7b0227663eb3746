#pragma once
// The manual's search: every page scored by its best field (title 4,
// keywords 3, category 2, body 1, plus 40 for an equal field, 30 for a prefix,
// 20 for a substring, 10 for a subsequence), best first, then catalogue
// order. Both sides are compared lower-cased in their composed form, so case
// and the way an accent was typed do not matter. Stateless; any thread.

#include <string_view>
#include <vector>

#include "UI/Reference/ManualCatalog.hpp"

namespace korvex::ManualSearch {

// An empty or blank query gives every page in catalogue order.
std::vector<ManualPage> rank(const std::vector<ManualPage>& pages, std::string_view query);
// The page's score for a query already normalised as `rank` does; 0 when it does not match.
int score(const ManualPage& page, std::string_view normalizedQuery);
std::string normalized(std::string_view query);

}  // namespace korvex::ManualSearch
