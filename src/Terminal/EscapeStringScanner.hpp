#pragma once
// The stream layer in front of libvterm. libvterm 0.1 keeps at most a short
// buffer of an OSC string and loses one that a read splits in two, and it
// does not know APC, PM or SOS at all; so every such string is cut out of
// the byte stream here, kept whole across reads, and handed on complete.
// Everything else passes through untouched, in order, in as few spans as
// the reads allow.
//
// Strings start with ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM) or
// ESC X (SOS) and end with ESC \ or, for OSC, BEL; CAN and SUB abandon them
// (and pass on, to cancel what libvterm holds), any other ESC ends them. Control bytes inside are dropped. Between the
// ESC and the introducer libvterm executes C0 controls and ignores NUL, DEL and bytes above 0x7F, so those do not hide
// a string from the scan: the controls pass through on their own, the rest is dropped. It also starts an OSC or a DCS
// on ] or P after intermediates (ESC SP ]): those are cut out and dropped. Eight-bit C1 introducers are not recognised:
// in UTF-8 those bytes are continuation bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

class EscapeStringScanner {
 public:
  enum class Kind { osc, dcs, apc, pm, sos };

  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void passThrough(std::string_view bytes) = 0;
    // A complete string without its introducer and terminator.
    virtual void escapeString(Kind kind, std::string_view body) = 0;
    // Asked after each string: true ends the feed there.
    virtual bool stopsAfterString() { return false; }
  };

  // Strings longer than this are dropped whole (an inline image is the
  // longest anyone sends).
  static constexpr std::size_t kMaxStringBytes = 16u << 20;

  // Answers how many bytes were read: all of them, unless the sink stopped
  // the feed after a string.
  std::size_t feed(std::string_view bytes, Sink& sink);
  // True while a string or an ESC waits for the rest of it.
  bool pending() const { return state_ != State::ground; }

 private:
  enum class State { ground, escape, escapeIntermediate, string, stringEscape };
  void finish(Sink& sink);

  State state_ = State::ground;
  Kind kind_ = Kind::osc;
  std::string buffer_;
  bool overflow_ = false;
  std::string pending_;  // ESC and intermediates, until the final byte
};

}  // namespace korvex
