// The engine fed in random chunks with random resizes, resets and input
// events. After every call the cursor must be on the screen; every call must
// return (the fuzzer's timeout), and nothing may read or write out of bounds.

#include <cstdint>
#include <cstdlib>

#include "FuzzInput.hpp"
#include "Terminal/Terminal.hpp"

namespace {

// KORVEX_FUZZ_TRACE=1 prints every step, to read a crash input by.
const bool kTrace = std::getenv("KORVEX_FUZZ_TRACE") != nullptr;

// Printable ASCII goes out as it is; other bytes, and the backslash itself, go out as \xNN, so a
// printed stream can be turned back into bytes without doubt. ESC prints as \x1b and a backslash
// as \x5c.
void trace(const char* what, std::string_view bytes = {}) {
  if (!kTrace) return;
  std::fprintf(stderr, "%s", what);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '\\')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02x", c);
  }
  std::fputc('\n', stderr);
}

// Runs after each step and also from the OSC 133 handler, so these rules must hold in the middle
// of a feed too, not just between calls.
void checkTerminal(const korvex::Terminal& t) {
  using korvex::fuzz::check;
  const auto cursor = t.cursor();
  check(cursor.row >= 0 && cursor.row < t.rows(), "cursor row on the screen");
  check(cursor.col >= 0 && cursor.col < t.cols(), "cursor column on the screen");
  const korvex::TerminalGrid& g = t.grid();
  check(g.rows() == t.rows() && g.cols() == t.cols(), "grid size is the terminal's");
  check(g.screenTopLine() >= g.oldestLine(), "screen below the history");
  // Line numbers run on from the history into the screen, so screen row r is line screenTopLine()
  // + r.
  for (int r = 0; r < g.rows(); ++r) check(g.line(g.screenTopLine() + r) != nullptr, "every screen row held");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int rows = in.ConsumeIntegralInRange(1, 40);
  const int cols = in.ConsumeIntegralInRange(1, 120);
  const bool fastPaths = in.ConsumeBool();
  korvex::Terminal t(rows, cols, 32);
  t.setFastPaths(fastPaths);
  if (kTrace) std::fprintf(stderr, "terminal %d x %d, fast paths %d\n", rows, cols, fastPaths ? 1 : 0);
  std::size_t answered = 0;
  t.onOutput = [&answered](std::string_view bytes) { answered += bytes.size(); };
  // Called while feed() is still parsing. The reference to t stays good because t holds the
  // handler itself.
  t.registerOscHandler(133, [&t](std::string_view) { checkTerminal(t); });
  while (in.remaining_bytes() > 0) {
    const auto op = in.ConsumeIntegral<std::uint8_t>();
    // One byte picks the step: 0 to 11 resize, 12 resets, 13 is the mouse, 14 pastes and 15 to 255
    // feed, so 241 of the 256 values feed.
    if (op < 12) {
      const int r = in.ConsumeIntegralInRange(1, 60);
      const int c = in.ConsumeIntegralInRange(1, 150);
      t.resize(r, c);
      if (kTrace) std::fprintf(stderr, "resize %d x %d\n", r, c);
    } else if (op == 12) {
      t.reset();
      trace("reset");
    } else if (op == 13) {
      // The ranges reach past the largest screen, 60 x 150, and below zero, so positions off the
      // screen are tried as well.
      t.mouseMove(in.ConsumeIntegralInRange(-5, 70), in.ConsumeIntegralInRange(-5, 160), VTERM_MOD_NONE);
      t.mouseButton(in.ConsumeIntegralInRange(1, 5), in.ConsumeBool(), VTERM_MOD_NONE);
    } else if (op == 14) {
      t.paste(in.ConsumeRandomLengthString(64));
    } else {
      const auto length = in.ConsumeIntegralInRange<std::size_t>(1, 1024);
      const korvex::fuzz::ExactBuffer chunk(in.ConsumeBytes<char>(length));
      trace("feed ", chunk.view());
      t.feed(chunk.view());
      t.grid().takeDamage();
    }
    if (kTrace) std::fprintf(stderr, "  cursor %d,%d\n", t.cursor().row, t.cursor().col);
    checkTerminal(t);
  }
  return 0;
}
