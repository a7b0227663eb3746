/*
 * Turns a dry run's path list into a short headline, a capped list of lines and a note on what was
 * left out. A separate function words the warning for targets that could not be expanded. Counts
 * come from the collected paths, so a truncated list is marked with a plus sign as a lower bound.
 */
#include "UI/InputBar/BlastRadiusDisplay.hpp"

#include <algorithm>

#include "Platform/Text.hpp"

namespace korvex {

BlastRadiusDisplay BlastRadiusDisplay::resolve(const DryRunPreview::BlastRadius& radius, int cap) {
  const std::string verb = radius.verb == "mv" ? "move" : radius.verb == "chmod" ? "change permissions on" : "delete";
  BlastRadiusDisplay d;
  // A negative cap counts as 0 before the cast, which would otherwise make it huge. shown never
  // exceeds the number of paths, so the subtraction below cannot wrap.
  const std::size_t shown = std::min(radius.paths.size(), static_cast<std::size_t>(std::max(cap, 0)));
  d.lines.assign(radius.paths.begin(), radius.paths.begin() + static_cast<std::ptrdiff_t>(shown));
  const std::size_t count = radius.paths.size();
  d.headline = "Would " + verb + " " + std::to_string(count) + (radius.truncated ? "+" : "") + " item" +
               (count == 1 ? "" : "s");
  if (radius.destination) d.headline += " \u2192 " + *radius.destination;
  // The colon introduces the lines; with no paths or a cap of 0 there are none, and the headline
  // ends as a sentence.
  d.headline += d.lines.empty() ? "." : ":";
  const std::size_t remaining = count - shown;
  // Twelve paths with a cap of 8 give "…and 4 more."; if the list was truncated, the note reads
  // "…and 4+ more (list truncated)." instead.
  if (!radius.truncated && remaining > 0) d.overflowNote = "\u2026and " + std::to_string(remaining) + " more.";
  if (radius.truncated)
    d.overflowNote = remaining > 0 ? "\u2026and " + std::to_string(remaining) + "+ more (list truncated)."
                                   : "\u2026and more (list truncated).";
  return d;
}

std::optional<std::string> BlastRadiusDisplay::unenumerableNote(const std::vector<std::string>& unexpanded) {
  if (unexpanded.empty()) return std::nullopt;
  const auto globs = static_cast<std::size_t>(std::count_if(
      unexpanded.begin(), unexpanded.end(), [](const std::string& s) { return DryRunPreview::hasGlobMeta(s); }));
  const bool one = unexpanded.size() == 1;
  // The list is not empty here, so equal counts mean that every target is a glob. One glob among
  // two targets gives the mixed wording, and none gives the folder wording.
  const std::string label = globs == unexpanded.size() ? std::string("Couldn't expand ") + (one ? "glob" : "globs")
                            : globs > 0                ? std::string("Couldn't expand globs or symlinked folders")
                                                       : std::string("Couldn't look inside ") +
                                              (one ? "symlinked folder" : "symlinked folders");
  return "\u26A0\uFE0E " + label + " " + text::join(unexpanded, ", ") + " \u2014 the real blast radius may be larger.";
}

}  // namespace korvex
