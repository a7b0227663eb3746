#include "Security/LinkConfirmPlan.hpp"

#include <vector>

#include "Platform/Text.hpp"

namespace korvex::LinkConfirmPlan {

std::string message(const LinkPolicy::OpenPlan& plan) {
  const std::string address = plan.absoluteString();
  std::vector<std::string> lines;
  lines.push_back(plan.host);
  lines.push_back(text::graphemeCount(address) > maxAddressCharacters
                      ? std::string(text::graphemePrefix(address, maxAddressCharacters)) + "\u2026"
                      : address);
  lines.emplace_back();
  lines.emplace_back("A program in the terminal chose both the link text and this address.");
  for (const auto& w : plan.warnings) {
    if (std::holds_alternative<LinkPolicy::Warning::PunycodeHost>(w.value))
      lines.emplace_back(
          "This address uses a punycode host (xn--\u2026), which can look like a familiar name it is not.");
    else
      lines.push_back("\u201c" + std::get<LinkPolicy::Warning::Userinfo>(w.value).name +
                      "@\u201d is not where this goes \u2014 it opens " + plan.host + ".");
  }
  return text::join(lines, "\n");
}

}  // namespace korvex::LinkConfirmPlan
