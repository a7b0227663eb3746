#pragma once
// The manual's pages: Markdown files with a small front matter (title, slug,
// category, order, keywords) compiled into the binary as Qt resources under
// ":/manual". Loading reads every page, leaves out and logs the ones that do
// not parse, and returns the rest in catalogue order (order, then title by
// code point). Nothing is cached: every call reads the files again.

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct ManualPage {
  std::string title;
  std::string slug;
  std::string category;
  std::int64_t order = 0;
  std::vector<std::string> keywords;
  std::string body;  // front matter removed, trimmed
  const std::string& id() const { return slug; }
  friend bool operator==(const ManualPage&, const ManualPage&) = default;
};

// Why one page, or the whole folder, could not be read. Never shown to the
// user; the payload is the file name (or the missing key).
class ManualCatalogError : public std::runtime_error {
 public:
  enum class Case { missingFrontmatter, invalidFrontmatter, missingField, unreadableBundle, unreadableFile };
  ManualCatalogError(Case which, std::string payload);
  Case which() const { return which_; }
  const std::string& payload() const { return payload_; }

 private:
  Case which_;
  std::string payload_;
};

namespace ManualCatalog {

// Where the binary's own pages are.
inline constexpr const char* kResourceFolder = ":/manual";
// A page larger than this is not a page of ours.
inline constexpr std::int64_t kMaxPageBytes = std::int64_t{4} * 1024 * 1024;

// One page file's text; `source` names it in errors.
ManualPage parsePage(std::string_view text, const std::string& source);

struct Loaded {
  std::vector<ManualPage> pages;      // catalogue order
  std::vector<std::string> failures;  // "file: why", one per page left out
};
// Every ".md" file of `folder` (a resource path or a real folder), in
// name order before sorting. Throws `unreadableBundle` when the folder
// cannot be listed.
Loaded load(const QString& folder);
// The binary's pages; a page that fails is logged and left out.
std::vector<ManualPage> bundled();

// Order ascending, then title by code point after NFC; stable.
void sortInCatalogueOrder(std::vector<ManualPage>& pages);

}  // namespace ManualCatalog

}  // namespace korvex
