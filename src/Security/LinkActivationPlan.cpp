#include "Security/LinkActivationPlan.hpp"

#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"

namespace korvex::LinkActivationPlan {

namespace {

constexpr std::size_t kNoticeCharacters = 80;
constexpr std::size_t kLogCharacters = 200;

std::string endKept(std::string_view s) {
  if (text::graphemeCount(s) <= kNoticeCharacters) return std::string(s);
  return "\u2026" + std::string(text::graphemeSuffix(s, kNoticeCharacters));
}

std::string startKept(std::string_view s, std::size_t count) {
  if (text::graphemeCount(s) <= count) return std::string(s);
  return std::string(text::graphemePrefix(s, count)) + "\u2026";
}

}  // namespace

std::string reason(const LinkPolicy::Block& block) {
  using B = LinkPolicy::Block;
  return std::visit(
      Overload{
          [](const B::Scheme& b) { return b.scheme + ": links are never opened from the terminal"; },
          [](const B::NoHost& b) { return "the " + b.scheme + " address has no destination"; },
          [](const B::NumericHost& b) {
            return "a browser would read \u201c" + b.host + "\u201d as a numeric address, not the name it looks like";
          },
          [](const B::RemoteFile& b) { return "it points at another machine (" + b.host + ")"; },
          [](const B::EmptyOrMalformed&) { return std::string("it is not a valid address"); },
          [](const B::TooLong&) { return std::string("it is far too long to be genuine"); },
          [](const B::InvisibleCharacters&) { return std::string("it contains spaces or hidden characters"); },
          [](const B::NoScheme&) { return std::string("it is not a web address"); },
      },
      block.value);
}

std::string code(const LinkPolicy::Block& block) {
  using B = LinkPolicy::Block;
  return std::visit(Overload{
                        [](const B::Scheme& b) { return "scheme " + b.scheme; },
                        [](const B::NoHost&) { return std::string("no host"); },
                        [](const B::NumericHost&) { return std::string("numeric host"); },
                        [](const B::RemoteFile&) { return std::string("remote file"); },
                        [](const B::EmptyOrMalformed&) { return std::string("malformed"); },
                        [](const B::TooLong&) { return std::string("too long"); },
                        [](const B::InvisibleCharacters&) { return std::string("hidden characters"); },
                        [](const B::NoScheme&) { return std::string("no scheme"); },
                    },
                    block.value);
}

Effects effects(std::string_view raw, const LinkPolicy::Verdict& verdict) {
  using V = LinkPolicy::Verdict;
  Effects out;
  std::visit(Overload{
                 [&](const V::ConfirmOpen& v) { out.confirm = v.plan; },
                 [&](const V::RevealInFileManager& v) {
                   out.revealPath = v.path;
                   out.notice = Notice{NoticeKind::info, "Revealed in file manager: " + endKept(v.path)};
                   out.log = LogEntry{"link: revealed in file manager \u2014 " + startKept(v.path, kLogCharacters),
                                      SecurityLog::Decision::ran, RiskAssessment::Tier::safe};
                 },
                 [&](const V::Blocked& v) {
                   out.notice = Notice{NoticeKind::warning, "Blocked a link \u2014 " + reason(v.block) + ". " +
                                                                startKept(raw, kNoticeCharacters)};
                   out.log = LogEntry{"link: blocked (" + code(v.block) + ") " + startKept(raw, kLogCharacters),
                                      SecurityLog::Decision::blocked, RiskAssessment::Tier::caution};
                 },
             },
             verdict.value);
  return out;
}

Effects missingFile(std::string_view path) {
  Effects out;
  out.notice = Notice{NoticeKind::warning, "Nothing to show \u2014 that file is not there: " + endKept(path)};
  return out;
}

LogEntry log(const LinkPolicy::OpenPlan& plan) {
  return {"link: opened " + startKept(plan.absoluteString(), kLogCharacters), SecurityLog::Decision::confirmed,
          RiskAssessment::Tier::safe};
}

}  // namespace korvex::LinkActivationPlan
