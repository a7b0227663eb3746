#pragma once
// The forms of a tool's command that change nothing: help, a dry run, a
// template printed, a listing.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::destroying_subcommands {

// `helpWord`: the word "help" among the subcommands asks for help too (aws).
// Only the words before "--" count: what follows belongs to another program.
bool readOnlyForm(std::string_view tool, const std::vector<std::string>& args, bool helpWord = true);

}  // namespace korvex::destroying_subcommands
