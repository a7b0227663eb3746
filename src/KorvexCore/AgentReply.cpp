#include "KorvexCore/AgentReply.hpp"

#include "Platform/Text.hpp"

namespace korvex {

namespace {

bool beginsWithTag(std::string_view line, std::string_view tag) {
  return line.size() >= tag.size() && text::asciiLowercase(line.substr(0, tag.size())) == text::asciiLowercase(tag);
}

// The text after a tag of `count` characters, trimmed; invisible and format
// characters never reach a command line or a summary.
std::string payload(std::string_view line, std::size_t count) {
  const std::string cleaned = AgentTool::withoutInvisibles(line.substr(text::graphemeOffset(line, count)));
  return std::string(text::trimWhitespace(cleaned));
}

}  // namespace

AgentReply::Result AgentReply::parseCommandOrDone(std::string_view reply) {
  std::string storage;
  for (const std::string_view raw : AgentTool::splitLines(storage, reply)) {
    const std::string_view line = text::trimWhitespace(raw);
    if (line.empty()) continue;
    if (beginsWithTag(line, "COMMAND:")) {
      std::string command = payload(line, 8);
      if (command.empty()) return Untagged{};
      return Command{std::move(command)};
    }
    if (beginsWithTag(line, "DONE:")) return Done{payload(line, 5)};
    return Untagged{};
  }
  return Untagged{};
}

AgentReply::Result AgentReply::parse(std::string_view reply) {
  auto tool = AgentTool::parseWriteFile(reply);
  if (auto* w = std::get_if<AgentTool::Write>(&tool)) return Write{std::move(w->write)};
  if (auto* invalid = std::get_if<AgentTool::InvalidTool>(&tool)) return std::move(*invalid);
  // parseWriteFile refused anything over the bound, so this reply fits it.
  const std::string repaired = text::isValidUtf8(reply) ? std::string(reply) : text::repairUtf8(reply);
  return parseCommandOrDone(repaired);
}

}  // namespace korvex
