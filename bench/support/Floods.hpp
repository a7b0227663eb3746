#pragma once
// Text that programs print in floods, for the engine's and the window's
// benchmarks alike: lines of a given width in columns, each ended as asked
// ("\r\n" as the engine reads it after the pty, "\n" in a file for `cat`),
// until at least `bytes` are written.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace korvex::bench {

// Dense ASCII: every column printed.
inline std::string denseText(std::size_t bytes, int cols, std::string_view eol) {
  std::string out;
  out.reserve(bytes + 512);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    for (int c = 0; c < cols; ++c) out.push_back(static_cast<char>('!' + (i * 7 + static_cast<std::size_t>(c)) % 94));
    out += eol;
  }
  return out;
}

// Words in the eight colours, bright and plain, bold and underlined here and
// there, each reset after it: `ls --color`, grep, a test runner's verdicts.
inline std::string plainSgrText(std::size_t bytes, int cols, std::string_view eol) {
  std::string out;
  out.reserve(bytes + 512);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    for (int col = 0, w = 0; col < cols - 10; ++w) {
      const std::size_t n = i * 7 + static_cast<std::size_t>(w) * 3;
      out += "\x1b[";
      if (n % 4 == 0) out += "1;";
      if (n % 9 == 4) out += "4;";
      out += (n % 3 == 0 ? "9" : "3") + std::to_string(n % 8) + "m";
      const std::string word = "file" + std::to_string(n % 997);
      out += word;
      out += "\x1b[0m ";
      col += static_cast<int>(word.size()) + 1;
    }
    out += eol;
  }
  return out;
}

// Words in the 256 colours, foreground and now and then background, bold
// here and there: a coloured listing or a build log.
inline std::string colour256Text(std::size_t bytes, int cols, std::string_view eol) {
  std::string out;
  out.reserve(bytes + 512);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    for (int col = 0, w = 0; col < cols - 8; ++w) {
      const std::size_t n = (i * 37 + static_cast<std::size_t>(w) * 11) % 256;
      out += "\x1b[";
      if (w % 5 == 0) out += "1;";
      out += "38;5;" + std::to_string(n);
      if (w % 7 == 3) out += ";48;5;" + std::to_string(255 - n);
      out += "m";
      const std::string word = "item" + std::to_string((i * 13 + static_cast<std::size_t>(w)) % 10007);
      out += word;
      out += "\x1b[0m ";
      col += static_cast<int>(word.size()) + 1;
    }
    out += eol;
  }
  return out;
}

// Text as people write it: accented Latin, Greek, Cyrillic, CJK two
// columns wide, emoji, and combining marks, between plain ASCII words.
inline std::string mixedUtf8Text(std::size_t bytes, int cols, std::string_view eol) {
  // NOLINTBEGIN(bugprone-suspicious-missing-comma): the splits end hex escapes, as in "\xc3\xbc" "ber"
  static const char* const words[] = {"na\xc3\xafve",
                                      "caf\xc3\xa9",
                                      "\xc3\xbc"
                                      "ber",
                                      "stra\xc3\x9f"
                                      "e",
                                      "\xe4\xb8\xad\xe6\x96\x87",
                                      "the",
                                      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                      "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                      "text",
                                      "\xce\xb5\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac",
                                      "\xf0\x9f\x98\x80",
                                      "quick",
                                      "e\xcc\x81t\xc3\xa9",
                                      "r\xc3\xa9sum\xc3\xa9",
                                      "a\xcc\x88",
                                      "\xea\xb0\x80\xeb\x82\x98",
                                      "brown",
                                      "fox"};
  // NOLINTEND(bugprone-suspicious-missing-comma)
  constexpr int widths[] = {5, 4, 4, 6, 4, 3, 6, 6, 4, 8, 2, 5, 3, 6, 1, 4, 5, 3};
  std::string out;
  out.reserve(bytes + 512);
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    int col = 0;
    for (std::size_t w = i % 7; col < cols - 10; w = (w * 5 + 3) % std::size(words)) {
      out += words[w];
      out += ' ';
      col += widths[w] + 1;
    }
    out += eol;
  }
  return out;
}

}  // namespace korvex::bench
