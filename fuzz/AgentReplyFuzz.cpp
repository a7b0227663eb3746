// A model's agent reply and plan reply. Whatever the bytes, the reply reads
// into one outcome: a write whose path holds no line separator, control,
// invisible or format character and whose contents are whole lines of valid
// UTF-8; a command that is not empty and holds no invisible or format
// character; or a refusal. A plan holds at most the limit of items, each
// non-empty and within 200 characters.

#include <cstdint>

#include "FuzzInput.hpp"
#include "KorvexCore/AgentPlan.hpp"
#include "KorvexCore/AgentReply.hpp"
#include "Platform/Text.hpp"

namespace {

using korvex::fuzz::check;
namespace text = korvex::text;

bool hasInvisible(std::string_view s) {
  return text::containsScalar(s, text::isDefaultIgnorable) || text::containsScalar(s, text::isFormat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvex::fuzz::ExactBuffer reply(std::vector<char>(data, data + size));
  const auto result = korvex::AgentReply::parse(reply.view());
  if (const auto* w = std::get_if<korvex::AgentReply::Write>(&result)) {
    const auto& path = w->write.path;
    check(!path.empty() && text::isValidUtf8(path), "a path");
    check(!hasInvisible(path) && !text::containsScalar(path, text::isControl) &&
              !text::containsScalar(path, text::isNewline),
          "a bare path");
    const auto& contents = w->write.contents;
    check(text::isValidUtf8(contents), "UTF-8 contents");
    check(contents.empty() || contents.back() == '\n', "whole lines");
  } else if (const auto* c = std::get_if<korvex::AgentReply::Command>(&result)) {
    check(!c->text.empty() && text::isValidUtf8(c->text), "a command");
    check(!hasInvisible(c->text), "a visible command");
    check(c->text.find('\n') == std::string::npos, "one line");
  }
  const auto plan = korvex::AgentPlan::parse(reply.view(), 15);
  check(plan.count() <= 15, "within the limit");
  for (const auto& item : plan.items()) {
    check(!item.text.empty() && text::isValidUtf8(item.text), "an item");
    check(text::graphemeCount(item.text) <= korvex::AgentPlan::maxItemCharacters, "a short item");
  }
  return 0;
}
