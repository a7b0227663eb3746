// Coloured text: runs of printable ASCII between plain SGR sequences, the
// shape of a coloured listing, a log or a compiler's diagnostics. After a
// plain SGR the feed loop hands the rest of the read here, which does step
// for step what the loop's SGR and text branches do, without the dispatch
// between them: it stops at anything else (controls, other sequences,
// UTF-8, a run that reaches the end of the read or the last column), and the
// loop carries on from there with the same state it would have reached.

#include "Terminal/Terminal.hpp"

namespace korvex {

std::size_t Terminal::colouredText(const char* p, std::size_t i, std::size_t n, std::size_t& flushed) {
  // Plain SGR and ASCII text change none of the modes this depends on.
  if (!fastPathAllowed() || flushed != i) return i;
  SgrEffect sgr;
  while (i < n) {
    if (p[i] == '\x1b') {
      const std::size_t length = readWholeSgr(p + i, p + n, sgr);
      if (length == 0) break;
      applySgr(sgr);
      flushed = i += length;
      textLast_ = false;
      continue;
    }
    std::size_t j = i;
    while (j < n && static_cast<unsigned char>(p[j]) - 0x20u < 0x5Fu) ++j;
    // The loop decides what a run's last character is when more may follow
    // it (the end of the read, a possible combining mark).
    if (j == i || j == n || static_cast<unsigned char>(p[j]) >= 0x80) break;
    singleShift_ = false;
    flushed = i + writeRun(p + i, j - i, false);
    textLast_ = true;
    i = j;
    if (flushed < i) break;  // the rest of the run is libvterm's
  }
  return i;
}

}  // namespace korvex
