#pragma once
// The inline markup of the manual's block texts as Qt rich text: **strong**,
// *emphasis* (or _emphasis_ between word boundaries), `code` and
// [text](target) links. Every other character is escaped and shown as
// written, so nothing becomes markup or a link that the page did not spell;
// a link's target must be another page ("manual:slug") or a web address, or
// the whole link is shown as text. An opener without its closer is text.
// Linear in the input.

#include <string>
#include <string_view>

namespace korvex::ManualInlineMarkup {

inline constexpr std::string_view kPageScheme = "manual:";

std::string toRichText(std::string_view text);
// Markup removed: what the reader sees.
std::string toPlainText(std::string_view text);

}  // namespace korvex::ManualInlineMarkup
