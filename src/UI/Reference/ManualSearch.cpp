/*
 * Scores pages against a query and returns copies of the matching ones, best first. rank folds the
 * query once through normalized; score expects it in that form and folds only the page's fields,
 * on every call. A page's score is its best field, not a sum.
 */
#include "UI/Reference/ManualSearch.hpp"

#include <algorithm>
#include <numeric>

#include "Command/History/HistorySearch.hpp"
#include "Platform/Text.hpp"

namespace korvex::ManualSearch {

namespace {

std::string folded(std::string_view text) { return text::lowercase(text::nfc(text)); }

// The kind of match outweighs the field, since weights stay below the steps of 10: a prefix in the
// body gives 31, a substring in the title 24.
int fieldScore(std::string_view field, int weight, std::string_view query) {
  const std::string lower = folded(field);
  if (lower == query) return weight + 40;
  if (lower.starts_with(query)) return weight + 30;
  if (lower.find(query) != std::string::npos) return weight + 20;
  if (HistorySearch::isSubsequence(query, lower)) return weight + 10;
  return 0;
}

}  // namespace

std::string normalized(std::string_view query) { return folded(text::trimWhitespaceAndNewlines(query)); }

int score(const ManualPage& page, std::string_view query) {
  return std::max({fieldScore(page.title, 4, query), fieldScore(text::join(page.keywords, " "), 3, query),
                   fieldScore(page.category, 2, query), fieldScore(page.body, 1, query)});
}

std::vector<ManualPage> rank(const std::vector<ManualPage>& pages, std::string_view query) {
  const std::string needle = normalized(query);
  std::vector<ManualPage> out = pages;
  // An empty needle is a prefix of every field, so scoring it would order pages by weight instead
  // of catalogue order.
  if (needle.empty()) {
    ManualCatalog::sortInCatalogueOrder(out);
    return out;
  }
  struct Scored {
    int score;
    std::size_t index;
    std::string title;  // composed, for the tie on titles
  };
  std::vector<Scored> kept;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (const int s = score(pages[i], needle); s >= 1) kept.push_back({s, i, text::nfc(pages[i].title)});
  // Pages equal in score, order and title keep their input order.
  std::stable_sort(kept.begin(), kept.end(), [&](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    if (pages[a.index].order != pages[b.index].order) return pages[a.index].order < pages[b.index].order;
    return a.title < b.title;
  });
  out.clear();
  out.reserve(kept.size());
  for (const auto& k : kept) out.push_back(pages[k.index]);
  return out;
}

}  // namespace korvex::ManualSearch
