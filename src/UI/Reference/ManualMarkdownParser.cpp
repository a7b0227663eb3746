/*
 * Splits a page body into lines and feeds them one by one to a Reader, which gathers them into
 * blocks. Open paragraphs, lists and fences collect in separate buffers, and a flush turns each
 * into a finished block. At most one of the paragraph and list buffers is filled at a time, which
 * keeps blocks in reading order. finish must follow the last line, since text still in a buffer is
 * not yet a block.
 */
#include "UI/Reference/ManualMarkdownParser.hpp"

#include "Platform/Text.hpp"

namespace korvex::ManualMarkdownParser {

namespace {

using namespace manual_block;

std::string_view trimmedLine(std::string_view line) { return text::trim(line, text::TrimSet::whitespace); }

// Lines end at LF, CR, VT, FF, NEL, LS and PS, each on its own.
std::vector<std::string_view> lines(std::string_view body) {
  // The pieces are views into the body, without their line ends. A final break leaves an empty
  // last piece: "a\n" gives "a" and "".
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size();) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    std::size_t width = 0;
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      width = 1;
    } else if (c == 0xC2 && i + 1 < body.size() && static_cast<unsigned char>(body[i + 1]) == 0x85) {
      width = 2;
    } else if (c == 0xE2 && i + 2 < body.size() && static_cast<unsigned char>(body[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(body[i + 2]) == 0xA8 || static_cast<unsigned char>(body[i + 2]) == 0xA9)) {
      width = 3;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    out.push_back(body.substr(start, i - start));
    i += width;
    start = i;
  }
  out.push_back(body.substr(start));
  return out;
}

// Expects a trimmed line. "## Setup" gives level 2 and "Setup"; "#Setup", a bare "##" and seven
// hashes are no headings and fall through to the later checks.
std::optional<Heading> headingFrom(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && line[count] == '#') ++count;
  if (count < 1 || count > 6 || count >= line.size() || line[count] != ' ') return std::nullopt;
  const std::string_view text = trimmedLine(line.substr(count + 1));
  if (text.empty()) return std::nullopt;
  return Heading{static_cast<int>(count), std::string(text)};
}

std::optional<std::string> numberedListText(std::string_view line) {
  const std::size_t stop = line.find(". ");
  // Without the zero check, a line starting with ". " would have an empty prefix, which the loop
  // below would accept as a number. "e.g. this" stops at 3 and fails because "e.g" is not numeric.
  if (stop == std::string_view::npos || stop == 0) return std::nullopt;
  bool numeric = true;
  text::forEachScalar(line.substr(0, stop),
                      [&](char32_t c, std::size_t, std::size_t) { numeric = numeric && text::isNumber(c); });
  if (!numeric) return std::nullopt;
  // The number itself is dropped: "3. Open" yields only "Open".
  const std::string_view item = trimmedLine(line.substr(stop + 2));
  if (item.empty()) return std::nullopt;
  return std::string(item);
}

bool startsWithWhiteSpace(std::string_view line) {
  if (line.empty()) return false;
  return text::trimStart(line, text::TrimSet::whiteSpaceProperty).size() != line.size();
}

class Reader {
 public:
  // The order of the checks matters. An open fence comes first, so comments, headings and list
  // marks inside code stay code; an open comment comes next and swallows even fence marks.
  void line(std::string_view raw) {
    const std::string_view line = trimmedLine(raw);
    if (fenceOpen_) {
      if (line.starts_with("```")) {
        closeFence();
      } else {
        // The raw line is kept, not the trimmed one, so code keeps its indentation.
        fenceLines_.push_back(raw);
      }
      return;
    }
    if (commentOpen_) {
      if (line.find("-->") != std::string_view::npos) commentOpen_ = false;
      return;
    }
    if (line.starts_with("<!--")) {
      // The search starts after the four opening characters, so "<!-->" does not close itself.
      // Nothing is flushed here, so a paragraph continues across a comment: "a", a comment line
      // and "b" become "a b".
      commentOpen_ = line.substr(4).find("-->") == std::string_view::npos;
      return;
    }
    if (line.starts_with("```")) {
      // Pending text must become a block before the fence does, or it would end up after the code
      // that follows it.
      flushParagraph();
      flushList();
      fenceOpen_ = true;
      const std::string_view language = trimmedLine(line.substr(3));
      language_ = language.empty() ? std::nullopt : std::optional<std::string>(language);
      return;
    }
    if (line.empty()) {
      // A blank line also ends a list, so two hyphen items with a blank line between them form two
      // lists.
      flushParagraph();
      flushList();
      return;
    }
    if (auto heading = headingFrom(line)) {
      flushParagraph();
      flushList();
      blocks_.push_back(std::move(*heading));
      return;
    }
    if (line.starts_with("- ")) {
      flushParagraph();
      // A change of marker starts a new list; items of the same kind keep adding to the open one.
      if (kind_ == Kind::ordered) flushList();
      items_.emplace_back(trimmedLine(line.substr(2)));
      kind_ = Kind::unordered;
      return;
    }
    if (auto item = numberedListText(line)) {
      flushParagraph();
      if (kind_ == Kind::unordered) flushList();
      items_.push_back(std::move(*item));
      kind_ = Kind::ordered;
      return;
    }
    if (kind_ == Kind::none) {
      paragraph_.push_back(line);
    } else if (startsWithWhiteSpace(raw)) {
      // An indented line continues the last item. items_ cannot be empty here, because kind_
      // leaves none only after an item has been added.
      items_.back().append(" ").append(line);
    } else {
      flushList();
      paragraph_.push_back(line);
    }
  }

  std::vector<ManualMarkdownBlock> finish() {
    flushParagraph();
    flushList();
    // A fence that is still open at the end becomes a code block with the lines read so far.
    // Opening it flushed the other buffers, so it is the last block.
    if (fenceOpen_) closeFence();
    return std::move(blocks_);
  }

 private:
  enum class Kind { none, unordered, ordered };

  void flushParagraph() {
    if (paragraph_.empty()) return;
    std::string text;
    for (std::size_t i = 0; i < paragraph_.size(); ++i) {
      if (i) text += ' ';
      text += paragraph_[i];
    }
    blocks_.push_back(Paragraph{std::move(text)});
    paragraph_.clear();
  }
  void flushList() {
    if (kind_ == Kind::ordered) blocks_.push_back(OrderedList{std::move(items_)});
    if (kind_ == Kind::unordered) blocks_.push_back(UnorderedList{std::move(items_)});
    // The items were moved out, so clear() brings the vector back to a known empty state before
    // the next list.
    items_.clear();
    kind_ = Kind::none;
  }
  void closeFence() {
    std::string text;
    for (std::size_t i = 0; i < fenceLines_.size(); ++i) {
      if (i) text += '\n';
      text += fenceLines_[i];
    }
    blocks_.push_back(Code{std::move(language_), std::move(text)});
    fenceLines_.clear();
    language_.reset();
    fenceOpen_ = false;
  }

  std::vector<ManualMarkdownBlock> blocks_;
  // Views into the body, as in fenceLines_, so the body must outlive the Reader. The finished
  // blocks own their strings.
  std::vector<std::string_view> paragraph_;
  std::vector<std::string> items_;
  Kind kind_ = Kind::none;
  bool fenceOpen_ = false;
  std::optional<std::string> language_;
  std::vector<std::string_view> fenceLines_;
  bool commentOpen_ = false;
};

}  // namespace

std::vector<ManualMarkdownBlock> parse(std::string_view body) {
  Reader reader;
  for (std::string_view line : lines(body)) reader.line(line);
  return reader.finish();
}

std::vector<ManualMarkdownBlock> parse(std::string_view body, const std::optional<std::string>& droppingTitle) {
  // Only the first block is compared. A comment before the heading leaves no block and does not
  // prevent the match, but a paragraph before it does.
  auto blocks = parse(body);
  if (droppingTitle && !blocks.empty())
    if (const auto* h = std::get_if<Heading>(&blocks.front()); h && h->level == 1 && h->text == *droppingTitle)
      blocks.erase(blocks.begin());
  return blocks;
}

}  // namespace korvex::ManualMarkdownParser
