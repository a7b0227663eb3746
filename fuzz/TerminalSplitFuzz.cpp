// Differential: the screen must not depend on where reads split, and the
// fast paths must draw what libvterm alone draws. The reference is the engine
// with its fast paths off, fed the whole stream in one read; against it, the
// engine fed in the fuzzer's reads with the fast paths off, with them on, and
// byte by byte with them on. Everything a person or the program can see is
// compared at the end: the screen and the scroll-back (characters, marks,
// pens, links, soft wraps), the cursor, the title and the replies.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.hpp"
#include "Platform/Utf8.hpp"
#include "Terminal/Terminal.hpp"

namespace {

// KORVEX_FUZZ_TRACE=1 prints the stream, the reads and the first difference.
const bool kTrace = std::getenv("KORVEX_FUZZ_TRACE") != nullptr;

void escaped(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
}

struct Engine {
  korvex::Terminal t;
  std::string replies;
  std::string titles;
  Engine(int rows, int cols, bool fast) : t(rows, cols, 40) {
    t.setFastPaths(fast);
    t.onOutput = [this](std::string_view b) { replies.append(b); };
    t.onTitleChanged = [this](const std::string& title) { titles += title + '\n'; };
  }
};

// One line of text per held row, with each cell's pen and link, then the
// cursor, its shape and the modes a person sees.
std::string snapshot(Engine& e) {
  const korvex::Terminal& t = e.t;
  const korvex::TerminalGrid& g = t.grid();
  std::string out;
  for (std::int64_t line = g.oldestLine(); line < g.screenTopLine() + g.rows(); ++line) {
    const korvex::TerminalRow* row = g.line(line);
    if (!row) continue;
    out += row->wrapped ? "~" : "|";
    for (int c = 0; c < g.cols(); ++c) {
      const korvex::TerminalCell cell = c < static_cast<int>(row->cells.size())
                                            ? row->cells[static_cast<std::size_t>(c)]
                                            : korvex::TerminalCell{};
      const char32_t ch = cell.ch == 0 ? U' ' : cell.ch;
      if (!cell.has(korvex::cellattr::wideTail)) korvex::text::appendUtf8(out, ch);
      if (cell.has(korvex::cellattr::combining))
        if (const std::u32string* marks = row->marksAt(c))
          for (const char32_t m : *marks) korvex::text::appendUtf8(out, m);
      const korvex::TerminalLink* link = g.link(cell.link);
      if (cell.attrs != 0 || !cell.fg.isDefault() || !cell.bg.isDefault() || link) {
        char pen[96];
        std::snprintf(pen, sizeof pen, "{%x,%d:%d.%d.%d,%d:%d.%d.%d}", cell.attrs, static_cast<int>(cell.fg.kind),
                      cell.fg.r, cell.fg.g, cell.fg.b, static_cast<int>(cell.bg.kind), cell.bg.r, cell.bg.g, cell.bg.b);
        out += pen;
        if (link) out += "<" + link->id + ";" + link->uri + ">";
      }
    }
    out += '\n';
  }
  const auto cursor = e.t.cursor();
  out += "cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.col) +
         (e.t.cursorVisible() ? " shown" : " hidden") + " shape " +
         std::to_string(static_cast<int>(e.t.cursorShape())) + (e.t.alternateScreen() ? " alternate" : "") +
         (e.t.reverseVideo() ? " reverse" : "") + "\n";
  out += "title " + e.t.title() + "\ntitles " + e.titles + "\nreplies ";
  escaped(out, e.replies);
  return out;
}

void compare(const std::string& reference, Engine& e, const char* what, const std::string& stream) {
  const std::string got = snapshot(e);
  if (got == reference) return;
  if (kTrace) {
    std::string text;
    escaped(text, stream);
    std::fprintf(stderr, "stream %s\n--- libvterm alone, whole:\n%s\n--- %s:\n%s\n", text.c_str(), reference.c_str(),
                 what, got.c_str());
  }
  korvex::fuzz::fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int rows = in.ConsumeIntegralInRange(1, 12);
  const int cols = in.ConsumeIntegralInRange(2, 40);
  std::vector<korvex::fuzz::ExactBuffer> reads;
  std::string whole;
  while (in.remaining_bytes() > 0) {
    const auto length = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    reads.emplace_back(in.ConsumeBytes<char>(length));
    whole.append(reads.back().view());
  }
  if (kTrace) {
    std::fprintf(stderr, "terminal %d x %d, %zu reads:", rows, cols, reads.size());
    for (const auto& r : reads) std::fprintf(stderr, " %zu", r.size);
    std::fputc('\n', stderr);
  }

  Engine reference(rows, cols, false);
  reference.t.feed(whole);
  const std::string expected = snapshot(reference);

  Engine slowReads(rows, cols, false);
  for (const auto& r : reads) slowReads.t.feed(r.view());
  compare(expected, slowReads, "libvterm alone in these reads", whole);

  Engine fastReads(rows, cols, true);
  for (const auto& r : reads) fastReads.t.feed(r.view());
  compare(expected, fastReads, "the fast paths in these reads", whole);

  Engine bytes(rows, cols, true);
  for (const char b : whole) {
    const korvex::fuzz::ExactBuffer one(std::vector<char>{b});
    bytes.t.feed(one.view());
  }
  compare(expected, bytes, "the fast paths byte by byte", whole);
  return 0;
}
