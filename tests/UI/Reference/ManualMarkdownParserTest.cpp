// The manual's Markdown subset: every construct, what the subset does not
// know (ordinary text), malformed and unterminated input, and 1 MiB bodies.
#include "UI/Reference/ManualMarkdownParser.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace manual_block;
using Blocks = std::vector<ManualMarkdownBlock>;

struct Case {
  const char* name;
  std::string body;
  Blocks blocks;
};

TEST(ManualMarkdownParser, EveryConstructOfTheSubsetAndEverythingElseAsText) {
  // Lines of a paragraph or list item are joined by one space, while code keeps its line feeds but
  // not the last: "  ls -la" and an empty line give "  ls -la\n". A blank line or a fence ends the
  // open paragraph or list, but a comment does not, so "text" and "more" stay together. CR and LF
  // are separate breaks, so CR LF leaves an empty line that splits the paragraph. A marker needs
  // an ordinary space after it, so a hyphen followed by U+2003 is text.
  const std::vector<Case> cases{
      {"empty", "", {}},
      {"blank lines and comments only", "\n \n<!-- x -->\n\t\n", {}},
      {"paragraph joins lines", "alpha\nbeta", {Paragraph{"alpha beta"}}},
      {"headings 1 and 6, indented 2",
       "# One\n###### Six\n   ## Two",
       {Heading{1, "One"}, Heading{6, "Six"}, Heading{2, "Two"}}},
      {"closing hashes stay", "## Title ##", {Heading{2, "Title ##"}}},
      {"not headings", "####### seven\n#word\n#\n#\ttab\n-", {Paragraph{"####### seven #word # #\ttab -"}}},
      {"hyphen list with continuation", "- a\n  more\n- b", {UnorderedList{{"a more", "b"}}}},
      {"blank line splits lists", "- a\n\n- b", {UnorderedList{{"a"}}, UnorderedList{{"b"}}}},
      {"unordered then ordered", "- a\n1. b", {UnorderedList{{"a"}}, OrderedList{{"b"}}}},
      {"unindented text ends a list", "- a\nnext", {UnorderedList{{"a"}}, Paragraph{"next"}}},
      {"numbers are not kept", "3. three\n7. seven\n2024. year", {OrderedList{{"three", "seven", "year"}}}},
      {"numerals of any kind", "\u2163. four\n\u00bd. half\n\u0663. arabic", {OrderedList{{"four", "half", "arabic"}}}},
      {"not numbered items", "1) paren\nstep 1. word\n1.\n1. ", {Paragraph{"1) paren step 1. word 1. 1."}}},
      {"unknown constructs are text",
       "* star\n+ plus\n> quote\n| a | b |\n---\n    indented",
       {Paragraph{"* star + plus > quote | a | b | --- indented"}}},
      {"indented hyphen is the same list", "- a\n  - b", {UnorderedList{{"a", "b"}}}},
      {"comment inside a paragraph", "text\n<!-- note -->\nmore", {Paragraph{"text more"}}},
      {"multi-line comment swallows its lines", "<!--\nhidden\n--> dropped too\nshown", {Paragraph{"shown"}}},
      {"unclosed comment swallows the rest", "before\n\n<!-- open\n# Not a heading", {Paragraph{"before"}}},
      {"fence with language keeps lines verbatim", "```bash\n  ls -la\n\n```", {Code{"bash", "  ls -la\n"}}},
      {"unclosed fence", "```\necho", {Code{std::nullopt, "echo"}}},
      {"a fence line closes the fence whatever follows",
       "```\nx\n```zsh\nafter",
       {Code{std::nullopt, "x"}, Paragraph{"after"}}},
      {"comment and heading inside a fence are code", "```\n<!-- c\n# h\n```", {Code{std::nullopt, "<!-- c\n# h"}}},
      {"fence inside a comment is skipped", "<!--\n```\n-->\ntext", {Paragraph{"text"}}},
      {"fence flushes the paragraph and list",
       "p\n- i\n```\nc\n```",
       {Paragraph{"p"}, UnorderedList{{"i"}}, Code{std::nullopt, "c"}}},
      {"links and inline markup stay as written",
       "See [the page](http://x) and **bold** `code` <b>",
       {Paragraph{"See [the page](http://x) and **bold** `code` <b>"}}},
      {"CR LF gives an empty line between", "a\r\nb", {Paragraph{"a"}, Paragraph{"b"}}},
      {"every line break", "a\vb\fc\u0085d\u2028e\u2029f\rg", {Paragraph{"a b c d e f g"}}},
      {"every line break ends a heading",
       "# a\u2028b\u0085- c",
       {Heading{1, "a"}, Paragraph{"b"}, UnorderedList{{"c"}}}},
      {"Unicode spaces trim", "\u3000# Wide\u00a0\n-\u2003x", {Heading{1, "Wide"}, Paragraph{"-\u2003x"}}},
      {"invalid UTF-8 is text", "\xff\xfe\n# \xc3", {Paragraph{"\xff\xfe"}, Heading{1, "\xc3"}}},
  };
  // Whole block lists are compared, so an extra, missing or reordered block fails, and the
  // remaining cases still run.
  for (const auto& c : cases) EXPECT_EQ(ManualMarkdownParser::parse(c.body), c.blocks) << c.name;
}

TEST(ManualMarkdownParser, ALeadingTitleHeadingIsDroppedOnlyWhenItMatchesExactly) {
  // The title appears at both ends to show that just the leading heading is dropped. The result is
  // two blocks with the exact title, and all three when the case differs or no title is given.
  const std::string body = "# Guide\n\nSome text\n\n# Guide";
  EXPECT_EQ(ManualMarkdownParser::parse(body, std::string("Guide")),
            (Blocks{Paragraph{"Some text"}, Heading{1, "Guide"}}));
  EXPECT_EQ(ManualMarkdownParser::parse(body, std::string("guide")).size(), 3u);
  EXPECT_EQ(ManualMarkdownParser::parse(body, std::nullopt).size(), 3u);
  // A level 2 heading stays even when its text equals the title.
  EXPECT_EQ(ManualMarkdownParser::parse("## Guide", std::string("Guide")), (Blocks{Heading{2, "Guide"}}));
  EXPECT_TRUE(ManualMarkdownParser::parse("", std::string("Guide")).empty());
}

// Large bodies of each shape parse whole, in one pass.
TEST(ManualMarkdownParser, OneMebibyteBodiesOfEachShape) {
  constexpr std::size_t mib = 1 << 20;
  const std::string oneLine(mib, 'a');
  auto blocks = ManualMarkdownParser::parse(oneLine);
  // Stops here on a wrong count, because the next line reads the first block.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(std::get<Paragraph>(blocks[0]).text.size(), mib);

  // The loop stops at the first size of at least 1,048,576 bytes, always after a whole item.
  std::string items;
  while (items.size() < mib) items += "- item\n  more\n";
  blocks = ManualMarkdownParser::parse(items);
  ASSERT_EQ(blocks.size(), 1u);
  // Each item takes 14 bytes, 7 for "- item" and 7 for "  more" with their line feeds, so the
  // division gives the exact number of items. The continuation lines must not count as items.
  EXPECT_EQ(std::get<UnorderedList>(blocks[0]).items.size(), items.size() / 14);

  // The fence is never closed and its lines look like comment openings. They must stay code,
  // giving one block that runs to the end of the text.
  std::string fence = "```\n";
  while (fence.size() < mib) fence += "<!-- x\n";
  blocks = ManualMarkdownParser::parse(fence);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Code>(blocks[0]));

  // An unclosed comment followed by one long line of hyphens, which keeps resembling the start of
  // "-->" without completing it. The whole text is swallowed.
  const std::string comment = "<!--\n" + std::string(mib, '-');
  EXPECT_TRUE(ManualMarkdownParser::parse(comment).empty());
  // Blank lines alone produce no blocks, however many there are.
  const std::string breaks(mib, '\n');
  EXPECT_TRUE(ManualMarkdownParser::parse(breaks).empty());
  // A heading has at most six hashes, so this line is ordinary text and gives a single block.
  std::string hashes(mib, '#');
  EXPECT_EQ(ManualMarkdownParser::parse(hashes).size(), 1u);
}

}  // namespace
}  // namespace korvex
