#include "Terminal/EscapeStringScanner.hpp"

#include <cstring>

namespace korvex {

namespace {
constexpr char kEsc = '\x1b';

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
}  // namespace

void EscapeStringScanner::finish(Sink& sink) {
  if (!overflow_) sink.escapeString(kind_, buffer_);
  buffer_.clear();
  overflow_ = false;
}

void EscapeStringScanner::feed(std::string_view bytes, Sink& sink) {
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
              return;
            }
            esc = static_cast<const char*>(hit);
          }
          if (esc + 1 == end) {
            // Hold the ESC until the next read says what it starts.
            if (esc > span) sink.passThrough({span, static_cast<std::size_t>(esc - span)});
            state_ = State::escape;
            return;
          }
          if (introducer(esc[1], kind_)) {
            if (esc > span) sink.passThrough({span, static_cast<std::size_t>(esc - span)});
            buffer_.clear();
            overflow_ = false;
            state_ = State::string;
            p = esc + 2;
            break;
          }
          p = esc + 1;  // an ordinary sequence: libvterm keeps its state
        }
        break;
      }
      case State::escape: {
        if (introducer(*p, kind_)) {
          buffer_.clear();
          overflow_ = false;
          state_ = State::string;
          ++p;
        } else {
          sink.passThrough(std::string_view(&kEsc, 1));
          state_ = State::ground;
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
            break;
          }
          if (c == 0x1b) {
            state_ = State::stringEscape;
            break;
          }
          if (c == 0x18 || c == 0x1a) {
            buffer_.clear();
            overflow_ = false;
            state_ = State::ground;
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
        break;
      }
    }
  }
}

}  // namespace korvex
