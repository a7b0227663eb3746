#pragma once
// References to an earlier step's output, "{{stepN.output}}" (N counted from
// 1), filled in just before the step runs with the last non-blank line that
// step printed. That line is another program's output: it goes in as one
// single-quoted shell word, so it can never become syntax of the next
// command. Pure functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace korvex::RunbookStepOutputs {

using Outputs = std::map<std::int64_t, std::string>;

std::string resolve(const std::string& command, const Outputs& outputs);
bool referencesStepOutput(const std::string& command);
// The last line of `output` that is not blank (blanks, tabs and carriage
// returns trimmed), or none.
std::optional<std::string> lastNonBlankLine(const std::string& output);

}  // namespace korvex::RunbookStepOutputs
