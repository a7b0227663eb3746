#pragma once
// The gate judges a line stage by stage, and its safer alternative is the
// safer form of one stage. Offered as it is for a line of several stages, it
// would drop the others (a `cd` before it, a pipe after it) and run in the
// wrong place. This puts it back in its stage's place, or gives nothing when
// the stage cannot be told for sure.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::safer_alternative_line {

// The byte ranges [begin, end) of the line's stages, cut at the unquoted
// operators ; & && || | |& and line breaks, blanks trimmed. Nothing when
// the line groups commands (parentheses, braces, back quotes) or holds a
// here-document: its stages do not stand alone.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> stages(std::string_view line);

// `line` with `alternative` in place of the one stage whose own alternative
// it is; `alternative` itself for a line of one stage; nothing otherwise.
std::optional<std::string> place(
    std::string_view line, const std::string& alternative,
    const std::function<std::optional<std::string>(const std::string& stage)>& stageAlternative);

}  // namespace korvex::safer_alternative_line
