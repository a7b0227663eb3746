/*
 * Scans one block text from left to right and turns code, strong, emphasis and link spans into Qt
 * rich text, or into bare text without the marks. Both entry points build a Renderer for a single
 * run and differ in one flag. render passes unmarked stretches to literal, writes tags through tag
 * and calls itself for the inside of a span, except for code, whose content stays literal. All
 * depths append to the same out_, so pieces must be written in reading order.
 */
#include "UI/Reference/ManualInlineMarkup.hpp"

#include <algorithm>
#include <array>

namespace korvex::ManualInlineMarkup {

namespace {

// Bytes from 0x80 up count as word bytes, so a character outside ASCII beside an underscore acts
// like a letter and no UTF-8 decoding is needed.
bool isWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// Schemes are matched case-sensitively, and a page link needs something after its scheme:
// "manual:intro" passes, "manual:" alone does not.
bool allowedTarget(std::string_view target) {
  if (target.empty() || target.find_first_of(" \t\"'<>") != std::string_view::npos) return false;
  return (target.starts_with(kPageScheme) && target.size() > kPageScheme.size()) || target.starts_with("https://") ||
         target.starts_with("http://");
}

// One renderer for both outputs: `rich` escapes and tags, plain drops the
// markup. A closer that is not found is not searched for again after the
// same point, which keeps unclosed openers linear.
class Renderer {
 public:
  explicit Renderer(bool rich) : rich_(rich) {}

  std::string run(std::string_view text) {
    render(text, 0);
    return std::move(out_);
  }

 private:
  // The values index missedFrom_, and markerCount must stay last because it sizes that array.
  enum Marker { backtick, strong, star, underscore, bracket, paren, markerCount };

  void literal(std::string_view s) {
    if (!rich_) {
      out_ += s;
      return;
    }
    for (char c : s) {
      switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"': out_ += "&quot;"; break;
        default: out_ += c;
      }
    }
  }
  void tag(std::string_view s) {
    if (rich_) out_ += s;
  }

  // The closer's offset in `text` from `from`, remembering a miss.
  std::size_t closer(std::string_view text, std::size_t from, std::string_view mark, Marker which,
                     std::size_t absolute) {
    // Offsets here are absolute, so they compare across nesting depths: after a miss stored at 10,
    // an opener at 25 returns without a search.
    if (missedFrom_[which] <= absolute) return std::string_view::npos;
    const std::size_t found = text.find(mark, from);
    if (found == std::string_view::npos) missedFrom_[which] = absolute;
    return found;
  }

  void render(std::string_view text, std::size_t base) {
    // Nested spans start misses afresh: their text is a part of the whole.
    const auto saved = missedFrom_;
    if (base != 0) missedFrom_.fill(std::string_view::npos);
    std::size_t plainStart = 0;
    std::size_t i = 0;
    const auto flush = [&](std::size_t end) { literal(text.substr(plainStart, end - plainStart)); };
    // The text before `at`, then `from`..`to` rendered inside the tags; the
    // length consumed from `at` to `after`.
    const auto span = [&](std::size_t at, std::string_view open, std::size_t from, std::size_t to,
                          std::string_view close, std::size_t after) {
      flush(at);
      tag(open);
      render(text.substr(from, to - from), base + from);
      tag(close);
      return after - at;
    };
    while (i < text.size()) {
      const char c = text[i];
      std::size_t consumed = 0;
      if (c == '`') {
        const std::size_t end = closer(text, i + 1, "`", backtick, base + i);
        if (end != std::string_view::npos && end > i + 1) {
          flush(i);
          tag("<code>");
          literal(text.substr(i + 1, end - i - 1));
          tag("</code>");
          consumed = end + 1 - i;
        }
      } else if (c == '*' && text.substr(i).starts_with("**")) {
        const std::size_t end = closer(text, i + 2, "**", strong, base + i);
        if (end != std::string_view::npos && end > i + 2) consumed = span(i, "<b>", i + 2, end, "</b>", end + 2);
      } else if (c == '*' || (c == '_' && (i == 0 || !isWordByte(text[i - 1])))) {
        const Marker which = c == '*' ? star : underscore;
        // In "_a_b_" the first candidate, at 2, is followed by "b", so the loop moves on to the
        // one at 4 and the emphasis covers "a_b".
        std::size_t end = closer(text, i + 1, std::string_view(&text[i], 1), which, base + i);
        // An underscore closes only before a word boundary.
        while (c == '_' && end != std::string_view::npos && end + 1 < text.size() && isWordByte(text[end + 1]))
          end = text.find('_', end + 1);
        // closer() records only a plain miss. This also records the case where underscores exist
        // but none stands before a boundary; min keeps an earlier miss.
        if (end == std::string_view::npos) missedFrom_[which] = std::min(missedFrom_[which], base + i);
        if (end != std::string_view::npos && end > i + 1) consumed = span(i, "<i>", i + 1, end, "</i>", end + 1);
      } else if (c == '[') {
        const std::size_t close = closer(text, i + 1, "](", bracket, base + i);
        if (close != std::string_view::npos && close > i + 1) {
          const std::size_t end = closer(text, close + 2, ")", paren, base + i);
          const std::string_view label = text.substr(i + 1, close - i - 1);
          // A "]" inside the label means that the "](" belongs to a later link. In "[note] and
          // [a](manual:b)" the first bracket stays text and the second one opens the link.
          if (end != std::string_view::npos && label.find(']') == std::string_view::npos) {
            const std::string_view target = text.substr(close + 2, end - close - 2);
            if (allowedTarget(target)) {
              std::string open;
              if (rich_) {
                // literal() writes only to out_, so out_ is swapped for an empty string while the
                // escaped opening tag is built. The second swap must come before span(), which
                // flushes the preceding text to the real output.
                std::swap(open, out_);
                out_ += "<a href=\"";
                literal(target);
                out_ += "\">";
                std::swap(open, out_);
              }
              consumed = span(i, open, i + 1, close, "</a>", end + 1);
            }
          }
        }
      }
      // plainStart does not move, so the unmatched character stays in the pending plain run.
      // "****" has nothing between its pairs and is passed over in two steps of two.
      if (consumed == 0) {
        // "**" that is not strong is two literal stars, never one emphasis opener.
        i += (c == '*' && text.substr(i).starts_with("**")) ? 2 : 1;
        continue;
      }
      i += consumed;
      plainStart = i;
    }
    flush(text.size());
    // A miss inside a span holds only for that slice. In "*a _b* c _d_" the first underscore finds
    // no closer within the span, yet the later pair must still match.
    missedFrom_ = saved;
  }

  bool rich_;
  std::string out_;
  std::array<std::size_t, markerCount> missedFrom_ = [] {
    std::array<std::size_t, markerCount> a{};
    a.fill(std::string_view::npos);
    return a;
  }();
};

}  // namespace

std::string toRichText(std::string_view text) { return Renderer(true).run(text); }
std::string toPlainText(std::string_view text) { return Renderer(false).run(text); }

}  // namespace korvex::ManualInlineMarkup
