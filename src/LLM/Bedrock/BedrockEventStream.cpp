/*
 * Splits a byte buffer into checksummed frames, turns them into BedrockStreamEvent values, and
 * builds such frames for the other direction. decode finds a frame by its leading length and hands
 * it to interpret, which checks both checksums before parseHeaders and mapEvent read the contents.
 * FrameBuffer::feed keeps the unfinished tail between calls. Damage comes out as an Exception
 * event in the same list as the good events, so a caller has to look at the events to learn of a
 * failure.
 */
#include "LLM/Bedrock/BedrockEventStream.hpp"

#include <zlib.h>

#include <map>
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex::BedrockEventStream {

namespace {

using Event = BedrockStreamEvent;

// Big-endian; the caller must have checked that at + 4 is within b. The casts to unsigned char
// keep a byte such as 0x80 from being sign-extended into the higher bits.
std::uint32_t readU32(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

void writeU32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

Event exception(std::string type, std::optional<std::string> message) {
  return Event{Event::Exception{std::move(type), std::move(message)}};
}

// A header is a name length byte, the name, a type byte, a two-byte big-endian value length and
// the value, so ":message-type" with the value "event" takes 1 + 13 + 1 + 2 + 5 = 22 bytes. A
// non-string or cut-off header ends the loop, since the start of the next one is not worked out;
// the headers read before it are kept. A repeated name keeps its last value.
std::map<std::string, std::string> parseHeaders(std::string_view h) {
  std::map<std::string, std::string> headers;
  std::size_t at = 0;
  while (at < h.size()) {
    const std::size_t nameLength = static_cast<unsigned char>(h[at]);
    if (at + 1 + nameLength > h.size()) break;
    std::string name = text::repairUtf8(h.substr(at + 1, nameLength));
    at += 1 + nameLength;
    if (at >= h.size() || h[at] != 7) break;  // only string values are read
    if (at + 3 > h.size()) break;
    const std::size_t valueLength = (std::size_t(static_cast<unsigned char>(h[at + 1])) << 8) |
                                    static_cast<unsigned char>(h[at + 2]);
    at += 3;
    if (at + valueLength > h.size()) break;
    headers[std::move(name)] = text::repairUtf8(h.substr(at, valueLength));
    at += valueLength;
  }
  return headers;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Returns nothing for a delta without text, which decode then skips; an unknown event type still
// comes back as Other, under its own name.
std::optional<Event> mapEvent(const std::map<std::string, std::string>& headers, std::string_view payload) {
  // A payload may fill its frame: the frame's cap bounds it, not the default
  // document size, which would drop a large delta's text without a word.
  nlohmann::json body = json::tryParse(payload, json::Limits{maxFrameLength, 64}).value_or(nullptr);
  // Anything but an object becomes null, so stringMember finds no message in it and the delta
  // branch gives up early.
  if (!body.is_object()) body = nlohmann::json();
  const auto header = [&](const char* name) -> std::optional<std::string> {
    const auto it = headers.find(name);
    return it == headers.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const std::optional<std::string> messageType = header(":message-type");
  // An "error" frame is the service's failure too (":error-code" and
  // ":error-message" carry it), never a normal end.
  if (messageType == "exception")
    return exception(header(":exception-type").value_or("unknownException"), stringMember(body, "message"));
  if (messageType == "error")
    return exception(header(":error-code").value_or("unknownError"),
                     header(":error-message") ? header(":error-message") : stringMember(body, "message"));
  const std::string eventType = header(":event-type").value_or("");
  if (eventType == "contentBlockDelta") {
    if (!body.is_object()) return std::nullopt;
    const auto delta = body.find("delta");
    if (delta == body.end()) return std::nullopt;
    std::optional<std::string> text = stringMember(*delta, "text");
    if (!text) return std::nullopt;
    return Event{Event::ContentBlockDelta{std::move(*text)}};
  }
  if (eventType == "messageStop") return Event{Event::MessageStop{stringMember(body, "stopReason")}};
  if (eventType == "metadata") return Event{Event::Metadata{}};
  return Event{Event::Other{eventType}};
}

// Nothing when the frame's lengths contradict each other.
std::optional<std::optional<Event>> interpret(std::string_view frame) {
  // An empty inner optional means a sound frame with nothing to report. The caller passes exactly
  // one whole frame of at least 16 bytes, which the fixed offsets below rely on.
  const std::uint32_t total = static_cast<std::uint32_t>(frame.size());
  const std::uint32_t headersLength = readU32(frame, 4);
  if (crc32(frame.substr(0, 8)) != readU32(frame, 8)) return std::optional<Event>(exception("crcMismatch", "prelude"));
  if (crc32(frame.substr(0, total - 4)) != readU32(frame, total - 4))
    return std::optional<Event>(exception("crcMismatch", "message"));
  // Added in 64 bits, so a huge headersLength cannot wrap around and pass. A 48-byte frame with 22
  // header bytes passes as 34 <= 44, and its payload is the 48 - 4 - 12 - 22 = 10 bytes from
  // offset 34.
  if (std::uint64_t(12) + headersLength > std::uint64_t(total) - 4) return std::nullopt;
  const auto headers = parseHeaders(frame.substr(12, headersLength));
  return mapEvent(headers, frame.substr(12 + headersLength, total - 4 - 12 - headersLength));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes a 32-bit length; feed larger runs in pieces.
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < (1u << 30) ? bytes.size() : (1u << 30);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

Decoded decode(std::string_view buffer) {
  Decoded out;
  std::size_t at = 0;
  while (buffer.size() - at >= 12) {
    const std::uint32_t total = readU32(buffer, at);
    // Both limits are tested before waiting for the rest of the frame, as a wrong length could ask
    // for bytes that never come. These early returns leave rest empty, which gives up whatever
    // follows the bad frame.
    if (total < minFrameLength) {
      out.events.push_back(
          exception("malformedFrame", "frame length " + std::to_string(total) + " is below the 16-byte minimum"));
      return out;
    }
    if (total > maxFrameLength) {
      out.events.push_back(exception("frameTooLarge", "frame length " + std::to_string(total) + " exceeds the " +
                                                          std::to_string(maxFrameLength) + "-byte cap"));
      return out;
    }
    if (buffer.size() - at < total) break;
    const auto event = interpret(buffer.substr(at, total));
    if (!event) {
      out.events.push_back(exception("malformedFrame", "headers length runs past the frame"));
      return out;
    }
    if (*event) out.events.push_back(**event);
    at += total;
  }
  out.rest = buffer.substr(at);
  return out;
}

std::vector<BedrockStreamEvent> FrameBuffer::feed(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() - start_ < 12) return {};
  auto decoded = decode(std::string_view(buffer_).substr(start_));
  // rest is a view into buffer_, so its size is taken before anything is erased. After a length
  // failure it is empty and the whole buffer is dropped; the caller must stop there, because later
  // bytes would be read as the start of a new frame.
  start_ = buffer_.size() - decoded.rest.size();
  // Consumed bytes are dropped once they outweigh what is left, so each byte
  // moves a bounded number of times.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ >= 65'536 && start_ > buffer_.size() / 2) {
    // With 100,000 bytes buffered and 70,000 consumed, the 30,000 left move to the front; with
    // 200,000 buffered, nothing moves yet.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return std::move(decoded.events);
}

// Names must fit a one-byte length (255) and values a two-byte one (65,535). The 16 in the total
// is the 12-byte prelude plus the closing checksum.
std::string encodeFrame(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view payload) {
  std::string h;
  for (const auto& [name, value] : headers) {
    h.push_back(static_cast<char>(name.size()));
    h += name;
    h.push_back(7);
    h.push_back(static_cast<char>(value.size() >> 8));
    h.push_back(static_cast<char>(value.size()));
    h += value;
  }
  std::string frame;
  writeU32(frame, static_cast<std::uint32_t>(16 + h.size() + payload.size()));
  writeU32(frame, static_cast<std::uint32_t>(h.size()));
  // At this point frame holds just the two lengths, which is what the prelude checksum covers; the
  // last checksum covers everything written before it, this one included.
  writeU32(frame, crc32(frame));
  frame += h;
  frame += payload;
  writeU32(frame, crc32(frame));
  return frame;
}

}  // namespace korvex::BedrockEventStream
