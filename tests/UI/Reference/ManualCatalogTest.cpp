// The manual's pages: the front-matter rules (delimiters, fields, order and
// keyword forms), loading a real folder (catalogue order, a bad page left
// out), and the pages this binary ships: every one parses, titles and slugs
// are unique, every link between pages resolves, every key a page names is
// in the shortcut table or the reference's gestures.
#include "UI/Reference/ManualCatalog.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <set>
#include <variant>

#include "App/Menus/Shortcuts.hpp"
#include "UI/Reference/KeyboardShortcutsCatalog.hpp"
#include "UI/Reference/ManualMarkdownParser.hpp"
#include "support/TestSupport.hpp"

namespace korvex {
namespace {

using E = ManualCatalogError::Case;

// Puts the fields between two "---" lines and the body after them. The fields must not end in a
// line feed, as one is added here.
std::string page(std::string_view frontmatter, std::string_view body = "Body.") {
  return "---\n" + std::string(frontmatter) + "\n---\n" + std::string(body);
}
// The smallest complete set of fields. Cases below reuse it so that the delimiters are the one
// thing wrong.
const std::string kFields = "title: T\nslug: s\ncategory: C\norder: 1\nkeywords: [k]";

TEST(ManualCatalog, ParsesTheFrontMatterAndTrimsTheBody) {
  // Values split at the first colon, so "Notes: advanced" survives unquoted. Spaces around keys
  // and values go, as do enclosing quotes, and the line without a colon and the unknown key are
  // skipped. In the keywords, ' tabs' is trimmed again inside its quotes, while the blank entry
  // and the one holding just a quote mark come out empty and are dropped. Both title lines give
  // the same value, so this case does not settle which one wins.
  const ManualPage p = ManualCatalog::parsePage(
      "---\ntitle: \"Notes: advanced\"\nslug: 'notes'\n  category  :\tBasics \nignored line\n\norder: +10\n"
      "keywords: [terminal, \"split pane\" , ' tabs', , '\"']\nunknown: x\ntitle: Notes: advanced\n---\n\n  # Notes\n\nText\n\n",
      "notes.md");
  EXPECT_EQ(
      p, (ManualPage{"Notes: advanced", "notes", "Basics", 10, {"terminal", "split pane", "tabs"}, "# Notes\n\nText"}));
}

TEST(ManualCatalog, OrderAndKeywordForms) {
  // A value that is not a whole number in the signed 64-bit range gives 0 instead of an error.
  // Both limits of the range are kept exactly, while twenty nines overflow to 0. One sign is
  // allowed, so "+10" is 10 but "++5" is 0, and digits must be ASCII.
  const std::vector<std::pair<std::string, std::int64_t>> orders{{"10", 10},
                                                                 {"+10", 10},
                                                                 {"-3", -3},
                                                                 {"ten", 0},
                                                                 {"2.5", 0},
                                                                 {"99999999999999999999", 0},
                                                                 {"9223372036854775807", INT64_MAX},
                                                                 {"-9223372036854775808", INT64_MIN},
                                                                 {"+-5", 0},
                                                                 {"++5", 0},
                                                                 {"\u0663", 0},
                                                                 {"1 2", 0},
                                                                 {"-", 0}};
  for (const auto& [value, expected] : orders)
    EXPECT_EQ(
        ManualCatalog::parsePage(page("title: T\nslug: s\ncategory: C\nkeywords: []\norder: " + value), "p.md").order,
        expected)
        << value;
  // The list needs both brackets, otherwise it is empty without being an error. Just the outer
  // pair is removed, so "[[x], y]" gives "[x]" and "y". Nested quotes come off together, Unicode
  // spaces are trimmed and blank entries vanish, so a trailing comma adds nothing.
  const std::vector<std::pair<std::string, std::vector<std::string>>> keywords{
      {"none", {}},
      {"[]", {}},
      {"[a, , b]", {"a", "b"}},
      {"[a", {}},
      {"a]", {}},
      {"[[x], y]", {"[x]", "y"}},
      {"[ \"\u00e9t\u00e9\" ,\u2003'\"b\"']", {"\u00e9t\u00e9", "b"}},
      {"[a,b,]", {"a", "b"}}};
  for (const auto& [value, expected] : keywords)
    EXPECT_EQ(
        ManualCatalog::parsePage(page("title: T\nslug: s\ncategory: C\norder: 1\nkeywords: " + value), "p.md").keywords,
        expected)
        << value;
}

TEST(ManualCatalog, MalformedFilesFailWithTheirCase) {
  struct Case {
    const char* name;
    std::string text;
    E expected;
    // The file name for a front-matter error, or the name of the missing field.
    std::string payload;
  };
  // The text must open with "---" and a line feed from its very first byte, and the closing line
  // needs its line feed too. A field with an empty value, or nothing but quotes, counts as
  // missing. When several are absent only one is reported: with just a title or just keywords
  // present, that is "order".
  const std::vector<Case> cases{
      {"blank line first", "\n" + page(kFields), E::missingFrontmatter, "f.md"},
      {"byte-order mark", "\xEF\xBB\xBF" + page(kFields), E::missingFrontmatter, "f.md"},
      {"carriage return", "---\r\n" + kFields + "\n---\nBody", E::missingFrontmatter, "f.md"},
      {"empty text", "", E::missingFrontmatter, "f.md"},
      {"never closed", "---\n" + kFields + "\nBody", E::invalidFrontmatter, "f.md"},
      {"closing line last without line feed", "---\n" + kFields + "\n---", E::invalidFrontmatter, "f.md"},
      {"closing line last with line feed", "---\ntitle: T\n---\n", E::missingField, "order"},
      {"empty front matter", "---\n---\nBody", E::invalidFrontmatter, "f.md"},
      {"no keywords", page("title: T\nslug: s\ncategory: C\norder: 1"), E::missingField, "keywords"},
      {"empty order", page("title: T\nslug: s\ncategory: C\norder:\nkeywords: []"), E::missingField, "order"},
      {"quotes only", page("title: T\nslug: \"\"\ncategory: C\norder: 1\nkeywords: []"), E::missingField, "slug"},
      {"keys are case-sensitive", page("Title: T\nslug: s\ncategory: C\norder: 1\nkeywords: []"), E::missingField,
       "title"},
      {"first missing key in check order", page("keywords: []"), E::missingField, "order"},
  };
  for (const auto& c : cases) {
    try {
      ManualCatalog::parsePage(c.text, "f.md");
      // Reached only when nothing was thrown, so a malformed text that parses is reported by its
      // case name.
      ADD_FAILURE() << c.name << ": parsed";
    } catch (const ManualCatalogError& error) {
      EXPECT_EQ(error.which(), c.expected) << c.name;
      EXPECT_EQ(error.payload(), c.payload) << c.name;
    }
  }
  // An empty front matter closes on a later "---" line of the body.
  EXPECT_EQ(ManualCatalog::parsePage("---\n---\n" + kFields + "\n---\nBody", "f.md").body, "Body");
}

TEST(ManualCatalog, LoadsAFolderInCatalogueOrderAndLeavesOutABadPage) {
  testing::TempDir dir;
  // Sorting goes by order, then by title code points with accents composed. Among the order 1
  // pages, "B" (U+0042) comes before "b" (U+0062), then "É" (U+00C9) and "Éz". Compared as
  // written, the decomposed "E" (U+0045) would land between "B" and "b". "A" comes last because
  // its order is 2.
  testing::writeFile(dir / "one.md", page("title: b\nslug: b\ncategory: C\norder: 1\nkeywords: []"));
  testing::writeFile(dir / "two.md", page("title: B\nslug: B\ncategory: C\norder: 1\nkeywords: []"));
  testing::writeFile(dir / "three.md", page("title: A\nslug: a\ncategory: C\norder: 2\nkeywords: []"));
  testing::writeFile(dir / "four.md", page("title: \u00c9\nslug: e\ncategory: C\norder: 1\nkeywords: []"));
  testing::writeFile(dir / "five.md", page("title: E\u0301z\nslug: ez\ncategory: C\norder: 1\nkeywords: []"));
  testing::writeFile(dir / "broken.md", "no front matter");
  // A lone E9 byte is not valid UTF-8, so the page is reported as a failure and left out.
  testing::writeFile(dir / "latin1.md", page("title: caf\xE9\nslug: x\ncategory: C\norder: 1\nkeywords: []"));
  // Without the .md extension the file is passed over and does not count as a failure either.
  testing::writeFile(dir / "notes.txt", "ignored");
  const auto loaded = ManualCatalog::load(QString::fromStdString(dir.path().string()));
  std::vector<std::string> slugs;
  for (const auto& p : loaded.pages) slugs.push_back(p.slug);
  // Composed "É" sorts as one code point, whatever form the title was written in.
  EXPECT_EQ(slugs, (std::vector<std::string>{"B", "b", "e", "ez", "a"}));
  ASSERT_EQ(loaded.failures.size(), 2u);
  EXPECT_EQ(loaded.failures[0].rfind("broken.md: ", 0), 0u) << loaded.failures[0];
  EXPECT_EQ(loaded.failures[1].rfind("latin1.md: ", 0), 0u) << loaded.failures[1];

  // A folder with no pages is a valid, empty result, whereas a folder that does not exist throws.
  testing::TempDir empty;
  EXPECT_TRUE(ManualCatalog::load(QString::fromStdString(empty.path().string())).pages.empty());
  try {
    ManualCatalog::load(QString::fromStdString((empty / "missing").string()));
    ADD_FAILURE() << "a missing folder loaded";
  } catch (const ManualCatalogError& error) {
    EXPECT_EQ(error.which(), E::unreadableBundle);
  }
}

// Keys a page names: "Ctrl+…" and "Alt+…" runs, a trailing comma or full stop
// being the sentence's.
std::vector<std::string> namedKeys(std::string_view text) {
  std::vector<std::string> keys;
  const auto keyChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == ',' || c == '?';
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text.substr(i).starts_with("Ctrl+") || text.substr(i).starts_with("Alt+"))) continue;
    // Skips a match in the middle of a longer run, such as the "Ctrl+" in "Shift+Ctrl+X".
    if (i > 0 && keyChar(text[i - 1])) continue;
    std::size_t end = i;
    while (end < text.size() && keyChar(text[end])) ++end;
    std::string key(text.substr(i, end - i));
    // "Ctrl+K," loses its comma, but in "Ctrl+," the comma is the key itself. A full stop is not a
    // key character, so it has already ended the run.
    if (key != "Ctrl+," && key.ends_with(',')) key.pop_back();
    keys.push_back(key);
    // The character at the end is not a key character, so the loop's own increment can step over
    // it without losing a key.
    i = end;
  }
  return keys;
}

// Takes the text between "](" and the next ")". For "[a](manual:x)" the marker is at 2 and the
// bracket at 12, so 8 characters from position 4 give "manual:x". A link that is never closed adds
// nothing.
std::vector<std::string> manualLinks(std::string_view text) {
  std::vector<std::string> targets;
  for (std::size_t at = text.find("]("); at != std::string_view::npos; at = text.find("](", at + 2)) {
    const std::size_t close = text.find(')', at);
    if (close != std::string_view::npos) targets.emplace_back(text.substr(at + 2, close - at - 2));
  }
  return targets;
}

TEST(ManualCatalog, TheShippedPagesAllLoadAndHoldTogether) {
  // Counts the page files in the source folder, to be compared with what was loaded from the
  // compiled-in resources. A page added to the folder but not to the resources makes the two
  // differ.
  std::size_t files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(KORVEX_SOURCE_DIR) / "resources/manual"))
    if (entry.path().extension() == ".md") ++files;
  const auto loaded = ManualCatalog::load(ManualCatalog::kResourceFolder);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(loaded.failures.empty()) << loaded.failures.front();
  ASSERT_EQ(loaded.pages.size(), files) << "every page file is compiled in";
  EXPECT_EQ(ManualCatalog::bundled(), loaded.pages);

  // Rows with commands are left out because their keys come from the table; rows without commands
  // supply the remaining gestures.
  std::set<std::string> known;
  for (const auto& s : shortcuts::table()) known.insert(std::string(s.keys));
  for (const auto& group : KeyboardShortcutsCatalog::groups())
    for (const auto& item : group.items)
      if (item.commands.empty()) known.insert(item.keys);
  std::set<std::string> slugs, titles;
  for (const auto& p : loaded.pages) {
    EXPECT_TRUE(slugs.insert(p.slug).second) << "slug twice: " << p.slug;
    EXPECT_TRUE(titles.insert(p.title).second) << "title twice: " << p.title;
    EXPECT_FALSE(p.keywords.empty()) << p.slug;
    // The title is passed along so that a matching first heading is dropped; a page with nothing
    // beyond that heading fails here.
    EXPECT_FALSE(ManualMarkdownParser::parse(p.body, p.title).empty()) << p.slug;
    for (const auto& key : namedKeys(p.body)) EXPECT_TRUE(known.contains(key)) << p.slug << " names " << key;
  }
  EXPECT_TRUE(slugs.contains("getting-started"));
  // A second pass, because a page may link to one that comes later and the set of slugs must be
  // complete first.
  for (const auto& p : loaded.pages)
    for (const auto& target : manualLinks(p.body)) {
      if (target.starts_with("manual:"))
        EXPECT_TRUE(slugs.contains(target.substr(7))) << p.slug << " links to " << target;
      else
        EXPECT_TRUE(target.starts_with("https://")) << p.slug << " links to " << target;
    }
}

}  // namespace
}  // namespace korvex
