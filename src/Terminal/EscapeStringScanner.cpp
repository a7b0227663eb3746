#include "Terminal/EscapeStringScanner.hpp"

#include <cstring>

namespace korvex {

namespace {
constexpr char kEsc = '\x1b';
constexpr char kCancel = '\x18';

bool introducer(char c, EscapeStringScanner::Kind& kind) {
  switch (c) {
    case ']': kind = EscapeStringScanner::Kind::osc; return true;
    case 'P': kind = EscapeStringScanner::Kind::dcs; return true;
    case '_': kind = EscapeStringScanner::Kind::apc; return true;
    case '^': kind = EscapeStringScanner::Kind::pm; return true;
    case 'X': kind = EscapeStringScanner::Kind::sos; return true;
    default: return false;
  }
}

// Bytes that libvterm executes (C0 controls) or ignores (NUL, DEL, anything
// above 0x7F) between an ESC and the byte that says what it starts; CAN, SUB
// and ESC end the escape instead.
bool skippedAfterEscape(unsigned char c) {
  if (c == 0x18 || c == 0x1a || c == 0x1b) return false;
  return c < 0x20 || c >= 0x7f;
}

bool intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }

// libvterm 0.1 starts an OSC or a DCS on ] or P even after intermediates.
constexpr std::size_t kMaxIntermediates = 16;
}  // namespace

// A string dropped for its size still ended whatever sequence was open
// before it: libvterm is told with a CAN.
void EscapeStringScanner::finish(Sink& sink) {
  if (overflow_)
    sink.passThrough(std::string_view(&kCancel, 1));
  else
    sink.escapeString(kind_, buffer_);
  buffer_.clear();
  overflow_ = false;
}

std::size_t EscapeStringScanner::feed(std::string_view bytes, Sink& sink) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    switch (state_) {
      case State::ground: {
        const char* span = p;
        for (;;) {
          // Coloured output has an ESC every few bytes: look near first,
          // and hand long stretches to memchr.
          const char* esc = p;
          const char* const near = end - p > 32 ? p + 32 : end;
          while (esc < near && *esc != kEsc) ++esc;
          if (esc == near) {
            const void* hit = near < end ? std::memchr(near, kEsc, static_cast<std::size_t>(end - near)) : nullptr;
            if (!hit) {
              sink.passThrough({span, static_cast<std::size_t>(end - span)});
              return bytes.size();
            }
            esc = static_cast<const char*>(hit);
          }
          if (esc + 1 == end) {
            // Hold the ESC until the next read says what it starts.
            if (esc > span) sink.passThrough({span, static_cast<std::size_t>(esc - span)});
            state_ = State::escape;
            return bytes.size();
          }
          if (introducer(esc[1], kind_)) {
            if (esc > span) sink.passThrough({span, static_cast<std::size_t>(esc - span)});
            buffer_.clear();
            overflow_ = false;
            state_ = State::string;
            p = esc + 2;
            break;
          }
          if (skippedAfterEscape(static_cast<unsigned char>(esc[1])) ||
              intermediate(static_cast<unsigned char>(esc[1]))) {
            // What decides comes later: read it byte by byte.
            if (esc > span) sink.passThrough({span, static_cast<std::size_t>(esc - span)});
            state_ = State::escape;
            p = esc + 1;
            break;
          }
          p = esc + 1;  // an ordinary sequence: libvterm keeps its state
        }
        break;
      }
      case State::escape: {
        const auto c = static_cast<unsigned char>(*p);
        if (introducer(*p, kind_)) {
          buffer_.clear();
          overflow_ = false;
          state_ = State::string;
          ++p;
        } else if (c == 0x1b) {
          sink.passThrough(std::string_view(&kEsc, 1));  // it meant nothing
          ++p;
        } else if (c == 0x18 || c == 0x1a) {
          const char cancel[2] = {kEsc, static_cast<char>(c)};
          sink.passThrough({cancel, 2});
          state_ = State::ground;
          ++p;
        } else if (skippedAfterEscape(c)) {
          // Controls are executed as if the ESC were not there; NUL, DEL and
          // bytes above 0x7F are ignored. The ESC waits for what decides.
          if (c < 0x20) sink.passThrough({p, 1});
          ++p;
        } else if (intermediate(c)) {
          pending_.assign(1, kEsc);
          pending_.push_back(static_cast<char>(c));
          state_ = State::escapeIntermediate;
          ++p;
        } else {
          sink.passThrough(std::string_view(&kEsc, 1));
          state_ = State::ground;
        }
        break;
      }
      case State::escapeIntermediate: {
        const auto c = static_cast<unsigned char>(*p);
        if (c == ']' || c == 'P') {
          // Not a string anyone means: taken out, and dropped.
          buffer_.clear();
          overflow_ = true;
          state_ = State::string;
          kind_ = c == ']' ? Kind::osc : Kind::dcs;
          ++p;
        } else if (intermediate(c)) {
          if (pending_.size() > kMaxIntermediates) {
            // A run of garbage: its ESC is dropped, and libvterm leaves any
            // ESC it holds.
            pending_.clear();
            sink.passThrough(std::string_view(&kCancel, 1));
            state_ = State::ground;
            break;
          }
          pending_.push_back(static_cast<char>(c));
          ++p;
        } else if (skippedAfterEscape(c)) {
          if (c < 0x20) sink.passThrough({p, 1});
          ++p;
        } else {
          // The final byte (or ESC, CAN, SUB) follows what was held.
          sink.passThrough(pending_);
          pending_.clear();
          state_ = c == 0x1b ? State::escape : State::ground;
          if (c == 0x1b) ++p;
        }
        break;
      }
      case State::string: {
        while (p < end) {
          const unsigned char c = static_cast<unsigned char>(*p);
          if (c >= 0x20) {
            // Copy the run of printable bytes at once.
            const char* run = p;
            while (p < end && static_cast<unsigned char>(*p) >= 0x20) ++p;
            const auto n = static_cast<std::size_t>(p - run);
            if (!overflow_) {
              if (buffer_.size() + n > kMaxStringBytes) {
                overflow_ = true;
                buffer_.clear();
                buffer_.shrink_to_fit();
              } else {
                buffer_.append(run, n);
              }
            }
            continue;
          }
          ++p;
          if (c == 0x07 && kind_ == Kind::osc) {
            finish(sink);
            state_ = State::ground;
            if (sink.stopsAfterString()) return static_cast<std::size_t>(p - bytes.data());
            break;
          }
          if (c == 0x1b) {
            state_ = State::stringEscape;
            break;
          }
          if (c == 0x18 || c == 0x1a) {
            // Abandoned: the CAN or SUB goes on, so that libvterm also
            // leaves whatever sequence was open before the string.
            buffer_.clear();
            overflow_ = false;
            state_ = State::ground;
            sink.passThrough({p - 1, 1});
            break;
          }
          // Other control bytes inside a string are dropped.
        }
        break;
      }
      case State::stringEscape: {
        finish(sink);
        if (*p == '\\') {
          ++p;
          state_ = State::ground;
        } else {
          // Another ESC ends the string and starts a sequence of its own.
          state_ = State::escape;
        }
        if (sink.stopsAfterString()) return static_cast<std::size_t>(p - bytes.data());
        break;
      }
    }
  }
  return bytes.size();
}

}  // namespace korvex
