// The paste encoder. With bracketed paste on, a paste arrives as
// ESC [200~ text ESC [201~ where the text holds no ESC and no C1 CSI
// (U+009B, or a 0x9B byte outside a valid UTF-8 character): nothing pasted
// can end the bracket, however it is nested or split across pastes.

#include <cstdint>

#include "FuzzInput.hpp"
#include "Platform/Utf8.hpp"
#include "Terminal/Terminal.hpp"

namespace {

using korvex::fuzz::check;

void checkBody(std::string_view body) {
  check(body.find('\x1b') == std::string_view::npos, "no ESC inside the bracket");
  for (std::size_t i = 0; i < body.size();) {
    const auto d = korvex::text::decodeUtf8At(body, i);
    if (d.valid) {
      check(d.scalar != 0x9B, "no C1 CSI inside the bracket");
    } else {
      for (std::size_t k = i; k < i + d.length; ++k) check(body[k] != '\x9b', "no 0x9B byte inside the bracket");
    }
    i += d.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool bracketed = in.ConsumeBool();
  korvex::Terminal t(4, 20, 0);
  std::string out;
  t.onOutput = [&out](std::string_view bytes) { out.append(bytes); };
  if (bracketed) t.feed("\x1b[?2004h");
  while (in.remaining_bytes() > 0) {
    out.clear();
    const korvex::fuzz::ExactBuffer text(in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(0, 4096)));
    t.paste(text.view());
    if (!bracketed) continue;  // typed as it is, as a keyboard would
    const std::string_view open = "\x1b[200~", close = "\x1b[201~";
    const std::string_view got = out;
    check(got.starts_with(open) && got.ends_with(close) && got.size() >= open.size() + close.size(), "one bracket");
    checkBody(got.substr(open.size(), got.size() - open.size() - close.size()));
  }
  return 0;
}
