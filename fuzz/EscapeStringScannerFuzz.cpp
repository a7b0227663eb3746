// The stream layer's escape-string scanner. Whatever the reads split:
// - it hands on the same strings and the same bytes as when fed whole;
// - the bytes it passes through never let libvterm start a string of its own
//   (ESC, then any bytes libvterm executes or ignores, then ] P _ ^ or X; or
//   ] or P after intermediates);
// - every string is within the size limit.

#include <cstdint>

#include "FuzzInput.hpp"
#include "Terminal/EscapeStringScanner.hpp"

namespace {

using korvex::EscapeStringScanner;
using korvex::fuzz::check;

// Follows the passed-through bytes as libvterm's parser treats an ESC.
class Recorder final : public EscapeStringScanner::Sink {
 public:
  std::string passed;
  std::vector<std::pair<std::size_t, std::string>> strings;  // where in `passed`, kind and body

  void passThrough(std::string_view bytes) override {
    check(!bytes.empty(), "no empty pass-through");
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      const bool skipped = (c < 0x20 || c >= 0x7f) && c != 0x18 && c != 0x1a && c != 0x1b;
      if (escape_ == Escape::none) {
        if (c == 0x1b) escape_ = Escape::started;
      } else if (escape_ == Escape::started) {
        check(!(c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'), "an escape string passed to libvterm");
        if (c >= 0x20 && c <= 0x2f)
          escape_ = Escape::intermediates;
        else if (!skipped)
          escape_ = c == 0x1b ? Escape::started : Escape::none;
      } else {
        check(!(c == ']' || c == 'P'), "an OSC or DCS after intermediates passed to libvterm");
        if (c >= 0x20 && c <= 0x2f) continue;
        if (!skipped) escape_ = c == 0x1b ? Escape::started : Escape::none;
      }
    }
    passed.append(bytes);
  }
  void escapeString(EscapeStringScanner::Kind kind, std::string_view body) override {
    check(body.size() <= EscapeStringScanner::kMaxStringBytes, "string within the limit");
    // The engine cancels whatever sequence was open before a string.
    escape_ = Escape::none;
    std::string entry(1, static_cast<char>('0' + static_cast<int>(kind)));
    entry.append(body);
    strings.emplace_back(passed.size(), std::move(entry));
  }

 private:
  enum class Escape { none, started, intermediates };
  Escape escape_ = Escape::none;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<korvex::fuzz::ExactBuffer> chunks;
  std::string whole;
  while (in.remaining_bytes() > 0) {
    const auto length = in.ConsumeIntegralInRange<std::size_t>(1, 512);
    chunks.emplace_back(in.ConsumeBytes<char>(length));
    whole.append(chunks.back().view());
  }
  Recorder split, once;
  EscapeStringScanner a, b;
  for (const auto& chunk : chunks) a.feed(chunk.view(), split);
  const korvex::fuzz::ExactBuffer all(std::vector<char>(whole.begin(), whole.end()));
  b.feed(all.view(), once);
  check(a.pending() == b.pending(), "the same pending state");
  check(split.passed == once.passed, "the same bytes passed through");
  check(split.strings == once.strings, "the same strings in the same places");
  return 0;
}
