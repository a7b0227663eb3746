#pragma once
// The AWS event-stream framing of a ConverseStream answer: length-prefixed
// binary frames with a CRC-32 over the prelude and over the whole frame. The
// caller owns the buffer and passes the undecoded rest back with the next
// bytes; `FrameBuffer` does that without copying, so decoding stays linear in
// the bytes received however they are split (a call on a buffer without a
// whole frame reads only its length). A damaged frame becomes an exception event, never a silent end or
// an endless wait: a frame whose checksum fails is consumed and reported, and
// one whose lengths cannot be right (below the 16-byte minimum, headers past
// the payload, above the cap) ends the stream, as nothing after it can be
// trusted to be a frame boundary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex {

struct BedrockStreamEvent {
  struct ContentBlockDelta {
    std::string text;
    friend bool operator==(const ContentBlockDelta&, const ContentBlockDelta&) = default;
  };
  struct MessageStop {
    std::optional<std::string> stopReason;
    friend bool operator==(const MessageStop&, const MessageStop&) = default;
  };
  struct Exception {
    std::string type;
    std::optional<std::string> message;
    friend bool operator==(const Exception&, const Exception&) = default;
  };
  struct Other {
    std::string eventType;
    friend bool operator==(const Other&, const Other&) = default;
  };
  struct Metadata {
    friend bool operator==(const Metadata&, const Metadata&) = default;
  };
  std::variant<ContentBlockDelta, MessageStop, Exception, Other, Metadata> value;
  friend bool operator==(const BedrockStreamEvent&, const BedrockStreamEvent&) = default;
};

namespace BedrockEventStream {

inline constexpr std::uint32_t maxFrameLength = 16'777'216;
inline constexpr std::uint32_t minFrameLength = 16;

struct Decoded {
  std::vector<BedrockStreamEvent> events;
  std::string_view rest;  // a view into the buffer passed in
};

Decoded decode(std::string_view buffer);
std::uint32_t crc32(std::string_view bytes);

// True when a frame event ends the stream as a failure.
inline bool isFailure(const BedrockStreamEvent& event) {
  return std::holds_alternative<BedrockStreamEvent::Exception>(event.value);
}

// The bytes of one answer as they arrive: `feed` appends them and hands back
// the events of the frames they complete.
class FrameBuffer {
 public:
  std::vector<BedrockStreamEvent> feed(std::string_view bytes);
  // No partial frame is waiting.
  bool empty() const { return start_ == buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // where the undecoded bytes begin
};

// One frame with string headers, for tests and the loopback server.
std::string encodeFrame(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view payload);

}  // namespace BedrockEventStream

}  // namespace korvex
