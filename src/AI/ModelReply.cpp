/*
 * Cuts an oversized reply back to its last whole line; one with no line feed within the bound
 * becomes empty.
 */
#include "AI/ModelReply.hpp"

#include "Platform/Text.hpp"

namespace korvex::model_reply {

std::string bounded(std::string_view reply) {
  if (reply.size() <= maxBytes) return text::repairUtf8(reply);
  const std::string_view head = reply.substr(0, maxBytes);
  const std::size_t lastLineFeed = head.rfind('\n');
  if (lastLineFeed == std::string_view::npos) return {};
  return text::repairUtf8(head.substr(0, lastLineFeed));
}

}  // namespace korvex::model_reply
